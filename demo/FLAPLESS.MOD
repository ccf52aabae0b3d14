Demo mode FLAPLESS: Flapless approach and landing.
