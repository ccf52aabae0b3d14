#include "editor/input_rules.h"

namespace modemenu {

bool holdsComma(std::string_view text) { return text.find(',') != std::string_view::npos; }

bool startsWithQuote(std::string_view text) {
  // Reading drops leading tabs as well as blanks, so neither may hide the quote.
  std::size_t first = text.find_first_not_of(" \t");
  return first != std::string_view::npos && text[first] == '"';
}

}  // namespace modemenu
