Demo mode CUBAN8: Cuban eight over the airfield.
