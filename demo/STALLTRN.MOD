Demo mode STALLTRN: Stall turn at the top of a vertical climb.
