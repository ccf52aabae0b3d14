Demo mode CAVOK: A perfect day - no cloud and 50 kilometres visibility.
