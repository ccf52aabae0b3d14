Demo mode ICING: Light icing in cloud at 6000 feet.
