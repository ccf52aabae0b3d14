Demo mode SPIN: Three-turn spin and recovery.
