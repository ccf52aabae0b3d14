Demo mode ENGFAIL: Engine failure after take-off at 300 feet.
