Demo mode WATERFAL: The twin waterfalls of the north gorge.
