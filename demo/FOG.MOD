Demo mode FOG: Morning fog lifting over the estuary.
