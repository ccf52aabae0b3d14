Demo mode LOOP: Inside loop from 5000 feet.
