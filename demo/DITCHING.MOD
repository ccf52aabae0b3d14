Demo mode DITCHING: Ditching close to a fishing boat.
