Demo mode DEADRECK: Dead reckoning over the sea with no radio aids.
