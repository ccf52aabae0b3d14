Demo mode GEARUP: Landing gear will not come down.
