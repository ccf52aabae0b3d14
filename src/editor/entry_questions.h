#pragma once

#include "startup/session.h"

namespace modemenu {

// The entry editor's two yes/no questions about entry editedEntry. Y and N count in either
// case; every other key is ignored.

// Over rows 23 and 24 of the entry editor: Y deletes the entry and saves the area, N goes
// back to the entry editor with nothing changed.
Screen deleteConfirmation(Session& session);

// The failure route of the entry editor's mode-file test: the mode file was not found. Y
// saves the changed area anyway; N drops the change and goes back to the main menu.
Screen saveAnywayRoute(Session& session);

}  // namespace modemenu
