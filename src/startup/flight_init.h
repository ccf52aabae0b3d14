#pragma once

// modemenu --init: a flight directory from nothing.

#include <string>

namespace modemenu {

// Writes the seven area files into `directory` (made first when it is not there): titles
// "MENU AREA 1" to "MENU AREA 7", every entry deleted, each file 19 lines ending in CR LF,
// as the editor writes them. Refuses where any area file is there already, in any case of
// its name, and writes nothing then; where one cannot be written, none stays. Says in
// `out` what it made and what to do next, in `err` why it did not. 0 when made, 1 if not.
int initFlightDirectory(const std::string& directory, std::string& out, std::string& err);

}  // namespace modemenu
