#pragma once

#include <string_view>

#include "screens/session.h"

namespace modemenu {

// The double-line border around the whole screen with a divider under the title row,
// drawn in frameFg on frameBg, which it leaves in force.
void drawScreenFrame(Session& session);

// The seven area titles against F1..F7 from column 25, and below them the lines of F8, F9
// and F10, in the colours in force.
void drawAreaTitles(Session& session, std::string_view f8, std::string_view f9,
                    std::string_view f10);

}  // namespace modemenu
