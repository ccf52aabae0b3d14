Demo mode CANYON: Down the canyon below the rim.
