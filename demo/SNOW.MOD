Demo mode SNOW: Snow showers and a contaminated runway.
