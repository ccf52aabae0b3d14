Demo mode CIRCUIT: Circuit practice at meadow field - runway 09 - calm wind.
