Demo mode RIVER: Follow the river upstream to the dam.
