Demo mode INVERTED: Inverted flight - one minute upside down.
