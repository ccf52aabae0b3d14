#pragma once

#include "startup/session.h"

namespace modemenu {

// Renames an area: F1..F7 choose it, the new title is typed over the lower rows of the
// editor main screen, the area file is rewritten with its entries as they stand, and the main
// menu follows. F10 at the area prompt goes back to the editor main screen.
Screen titleEditing(Session& session);

}  // namespace modemenu
