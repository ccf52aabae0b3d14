Demo mode DOOROPEN: A door pops open on the climb-out.
