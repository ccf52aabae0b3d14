Demo mode GUSTS: Gusty wind on final - 20 knots gusting 35.
