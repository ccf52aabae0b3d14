Demo mode TAKEOFF: Normal take-off from a long paved runway.
