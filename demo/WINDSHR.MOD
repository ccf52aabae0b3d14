Demo mode WINDSHR: Wind shear on the approach to runway 18.
