Demo mode VOLCANO: Circling the smoking volcano on fire island.
