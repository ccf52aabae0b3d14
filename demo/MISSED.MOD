Demo mode MISSED: Missed approach and diversion to the alternate.
