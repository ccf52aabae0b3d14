#pragma once

#include "screens/session.h"

namespace modemenu {

// The double-line border around the whole screen with a divider under the title row,
// drawn in frameFg on frameBg, which it leaves in force.
void drawScreenFrame(Session& session);

}  // namespace modemenu
