Demo mode IMMELMAN: Half loop with a half roll off the top.
