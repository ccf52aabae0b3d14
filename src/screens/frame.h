#pragma once

#include <string_view>

#include "screens/session.h"

namespace modemenu {

// The double-line border around the whole screen with a divider under the title row,
// drawn in frameFg on frameBg, which it leaves in force.
void drawScreenFrame(Session& session);

// The column where a title of `length` characters starts when centred on column `centre`
// (the nearest whole column, a half going to the even one); 1 for a title too long to
// centre, which only a hand-edited file holds.
int centredColumn(double centre, std::size_t length);

// The seven area titles against F1..F7 from column 25, and below them the lines of F8, F9
// and F10, in the colours in force.
void drawAreaTitles(Session& session, std::string_view f8, std::string_view f9,
                    std::string_view f10);

}  // namespace modemenu
