Demo mode GLACIER: Along the glacier to the ice field.
