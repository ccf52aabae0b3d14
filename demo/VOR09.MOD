Demo mode VOR09: Vor approach runway 09 and circle to land.
