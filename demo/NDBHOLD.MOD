Demo mode NDBHOLD: Ndb hold at the kestrel beacon - teardrop entry.
