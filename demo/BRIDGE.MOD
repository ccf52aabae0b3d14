Demo mode BRIDGE: Low pass along the old suspension bridge.
