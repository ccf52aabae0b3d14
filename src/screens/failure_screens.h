#pragma once

#include <string_view>

#include "screens/screens.h"

namespace modemenu {

// A report: `first` on row 10 and `second` on row 12 in RED, the key prompt on row 16 in
// WHITE; after any key, the main menu.
Screen reportThenMainMenu(Session& session, std::string_view first, std::string_view second);
// The report of a file that could not be written: `what` on row 10, the cause of the last
// failure on row 12, then any key and the main menu.
Screen reportUnwrittenFile(Session& session, std::string_view what);

// Installs saveFailureScreen as the route for one of the editor's saves of area
// editedSubmenu, and gives the route it replaces, which the caller puts back after the save.
Screen installSaveFailureRoute(Session& session);

}  // namespace modemenu
