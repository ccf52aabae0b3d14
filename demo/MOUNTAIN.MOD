Demo mode MOUNTAIN: Through the high pass to the valley strip.
