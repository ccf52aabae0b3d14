Demo mode TURBULNC: Mountain wave turbulence downwind of the peaks.
