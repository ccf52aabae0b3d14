#pragma once

#include "startup/session.h"

namespace modemenu {

// The hub of the menu editor: the seven area titles, F1..F7 to edit an area's entries,
// F8 to rename an area, F9 for the overview of all areas, F10 back to the main menu.
Screen editorMainScreen(Session& session);

}  // namespace modemenu
