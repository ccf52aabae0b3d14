#pragma once

#include "screens/session.h"

namespace modemenu {

// The step that ends every change of an entry (an edit, a deletion, a save anyway): writes
// entry editedEntry of loadedSubmenu to the area file of editedSubmenu and takes the area
// as written into loadedSubmenu. A failed save goes to saveFailureScreen; otherwise the
// route in force before it stays.
void saveLoadedSubmenu(Session& session);

}  // namespace modemenu
