Demo mode NIGHTCCT: Night circuit under a full moon.
