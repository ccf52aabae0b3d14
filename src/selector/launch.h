#pragma once

#include "screens/screens.h"

namespace modemenu {

// The two ways the selector starts the host: on a chosen entry (launch) and on the last
// selection (F8 of the main menu, which goes straight to startHost).

// The loading screen the host starts on.
void showLoadingScreen(Session& session);
// Runs the host; when it exits, the main menu comes back.
Screen startHost(Session& session);

// Tests the mode file of selectedMode, writes the selection file and starts the host. A
// missing mode file, or a host that cannot be started, goes to the mode-missing route; a
// selection file that cannot be written has a report of its own.
Screen launch(Session& session);

}  // namespace modemenu
