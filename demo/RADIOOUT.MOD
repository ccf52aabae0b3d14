Demo mode RADIOOUT: Radio failure in controlled airspace.
