#include "editor/input_rules.h"

namespace modemenu {

bool holdsComma(std::string_view text) { return text.find(',') != std::string_view::npos; }

bool startsWithQuote(std::string_view text) {
  // Reading drops leading tabs as well as blanks, so neither may hide the quote.
  std::size_t first = text.find_first_not_of(" \t");
  return first != std::string_view::npos && text[first] == '"';
}

void showRefusal(Session& s, int row, int column, std::string_view message) {
  Console& c = s.console;
  const DisplayProfile& p = s.working.profile;
  c.moveCursor(row, 5);
  c.printText(std::string(73, ' '));
  c.setColour(p.RED, p.BLACK);
  c.moveCursor(row, column);
  c.printText(message);
  c.setColour(p.textFg, p.textBg);
  c.pause(2);
}

}  // namespace modemenu
