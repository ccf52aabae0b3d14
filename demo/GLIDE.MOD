Demo mode GLIDE: Out of fuel - glide to the nearest field.
