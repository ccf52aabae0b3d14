#pragma once

#include "startup/session.h"

namespace modemenu {

// The first screen, and the one every way back leads to: the seven area titles against
// F1..F7, F8 to fly the last selected mode, F9 to edit the menus, F10 to leave.
Screen mainMenu(Session& session);

// The loading screen, and the start of the host, after which the main menu comes back.
void showLoadingScreen(Session& session);
Screen startHost(Session& session);

}  // namespace modemenu
