Demo mode ILS27: Ils runway 27 at port ellis - cloud base 400 feet.
