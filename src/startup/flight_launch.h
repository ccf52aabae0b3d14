#pragma once

// `modemenu --fly`: a flight on one mode from the command line, as a choice on the screens
// makes it (the mode-file test, the selection file, the host through the shell), with the
// terminal left as it is and no screen drawn.

#include <string>

namespace modemenu {

// The mode to fly: entry `key` (1..9) of area `area` (1..7), or, with area 0, the mode file
// name `modeFileName` as given.
struct FlightChoice {
  int area = 0;
  int key = 0;
  std::string modeFileName;
};

// Flies `choice` under `simulatorVersion` in the current directory and gives the host's
// exit status. Where the area does not read, the entry is unused, the mode file is missing
// or the selection file cannot be written, no host starts: the reason goes to `err` as one
// line and the status is 1. A host that cannot be found or executed has the shell's line
// in `err` and the status 127 or 126, as a shell gives them.
int flyFromCommandLine(const FlightChoice& choice, int simulatorVersion, std::string& err);

}  // namespace modemenu
