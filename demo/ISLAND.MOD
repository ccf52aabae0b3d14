Demo mode ISLAND: Island hopping - four landings in one hour.
