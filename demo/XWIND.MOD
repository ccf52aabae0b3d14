Demo mode XWIND: Crosswind landing with 15 knots from the left.
