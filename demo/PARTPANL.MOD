Demo mode PARTPANL: Partial panel approach after a vacuum failure.
