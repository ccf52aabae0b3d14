Demo mode CITYNITE: The city lights at night from 3000 feet.
