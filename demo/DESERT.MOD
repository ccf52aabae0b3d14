Demo mode DESERT: Desert crossing with one fuel stop.
