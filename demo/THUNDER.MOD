Demo mode THUNDER: Thunderstorms building along the ridge line.
