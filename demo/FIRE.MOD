Demo mode FIRE: Engine fire in the cruise.
