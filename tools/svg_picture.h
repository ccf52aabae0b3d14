#pragma once

#include <string>
#include <string_view>

#include "console/screen.h"

namespace modemenu {

// The screen model as an SVG picture of the PC text display: 80 x 25 cells in the PC
// palette, each byte drawn as its code page 437 glyph in a monospace font. Blinking text is
// drawn steady. `title` names the picture for readers that cannot see it.
std::string svgPicture(const ScreenModel& screen, std::string_view title);

}  // namespace modemenu
