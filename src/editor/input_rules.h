#pragma once

#include <string>
#include <string_view>

#include "console/text.h"
#include "screens/session.h"

namespace modemenu {

// Typed text as a menu file can hold it, and the refusal of text it cannot.

// A comma ends a field of a menu file, so a field holding one would not read back.
bool holdsComma(std::string_view text);

// A field whose first character after blanks is a double quote reads back as a quoted field
// that runs on to the next quote, across line ends.
bool startsWithQuote(std::string_view text);

// A refused entry: 73 blanks from column 5 of `row` in the colours in force, `message` at
// (row, column) in RED on BLACK for a 2-second pause, and textFg on textBg again. A key
// pressed during the pause ends it and stays waiting for the next entry.
void showRefusal(Session& session, int row, int column, std::string_view message);

}  // namespace modemenu
