#pragma once

#include <string_view>

namespace modemenu {

// Typed text as a menu file can hold it.

// A comma ends a field of a menu file, so a field holding one would not read back.
bool holdsComma(std::string_view text);

// A field whose first character after blanks is a double quote reads back as a quoted field
// that runs on to the next quote, across line ends.
bool startsWithQuote(std::string_view text);

}  // namespace modemenu
