Demo mode STALLS: Power-off stalls and recovery at 4000 feet.
