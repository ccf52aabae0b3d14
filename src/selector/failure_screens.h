#pragma once

#include "startup/session.h"

namespace modemenu {

// The three failure routes of the selector. Each shows what went wrong and waits for a key.
Screen modeMissingRoute(Session& session);      // then back to the main menu
Screen missingSubmenuRoute(Session& session);   // then the program ends
Screen generalErrorRoute(Session& session);     // then the program ends

}  // namespace modemenu
