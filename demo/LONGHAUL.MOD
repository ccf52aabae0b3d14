Demo mode LONGHAUL: The long way home - three hours and two weather fronts.
