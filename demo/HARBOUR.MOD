Demo mode HARBOUR: The harbour at sunset.
