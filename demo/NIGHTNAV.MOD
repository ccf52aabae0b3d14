Demo mode NIGHTNAV: Night navigation by radio beacons only.
