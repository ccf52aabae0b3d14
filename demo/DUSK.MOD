Demo mode DUSK: Dusk with haze and the sun low in the west.
