#pragma once

#include <string_view>

#include "startup/session.h"

namespace modemenu {

// The three failure routes of the selector. Each shows what went wrong and waits for a key.
Screen modeMissingRoute(Session& session);      // then back to the main menu
Screen missingSubmenuRoute(Session& session);   // then the program ends
Screen generalErrorRoute(Session& session);     // then the program ends

// A report: `first` on row 10 and `second` on row 12 in RED, the key prompt on row 16 in
// WHITE; after any key, the main menu.
Screen reportThenMainMenu(Session& session, std::string_view first, std::string_view second);
// The report of a file that could not be written: `what` on row 10, the advice to check
// the disk and the file on row 12, then any key and the main menu.
Screen reportUnwrittenFile(Session& session, std::string_view what);
// The launch could not open, write or close the selection file; the host is not started.
Screen selectionFileFailureScreen(Session& session);

}  // namespace modemenu
