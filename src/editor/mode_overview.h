#pragma once

#include "startup/session.h"

namespace modemenu {

// The seven areas side by side: each area's name, the start of its title and the mode file
// names of its nine entries, read afresh from the seven files. F1 lists the mode files of
// the directory through the shell; F10 goes back to the editor main screen.
Screen modeOverview(Session& session);

}  // namespace modemenu
