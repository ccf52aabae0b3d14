#pragma once

#include "startup/session.h"

namespace modemenu {

// One area's title and the descriptions of its nine entries against F1..F9; a choice
// launches the host on that entry's mode, F10 goes back to the main menu.
Screen submenuScreen(Session& session);

}  // namespace modemenu
