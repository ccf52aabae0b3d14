Demo mode BARREL: Barrel roll around a point on the horizon.
