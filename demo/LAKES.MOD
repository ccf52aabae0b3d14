Demo mode LAKES: Lake district sights at 2500 feet.
