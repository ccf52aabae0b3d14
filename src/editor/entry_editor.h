#pragma once

#include "startup/session.h"

namespace modemenu {

// The nine entries of the area in loadedSubmenu: F1..F9 ask for that entry's mode file name
// and description, test the mode file and save the area; an empty name asks whether to
// delete the entry. F10 goes back to the editor main screen.
Screen entryEditor(Session& session);

// Writes loadedSubmenu whole to its area file, then the entry editor from its top.
Screen saveLoadedSubmenu(Session& session);

}  // namespace modemenu
