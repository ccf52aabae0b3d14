/*
 * Runs the cycle of prompt, typed line and refusal. askUntilAccepted calls ask, lets refusalOf
 * judge the answer and goes round through showRefusal until the refusal is empty. Both helpers
 * leave textFg on textBg in force, which a repeated prompt inherits.
 */
#include "editor/questions.h"

namespace modemenu {

std::string readInBar(Session& s, int row, int column, std::size_t width, bool echoInBar) {
  Console& c = s.console;
  const DisplayProfile& p = s.working.profile;
  c.moveCursor(row, column);
  c.setColour(p.black, p.white);
  c.printText(std::string(width, ' '));
  if (!echoInBar) c.setColour(p.textFg, p.textBg);
  // Printing the blanks moved the cursor, so it returns to the bar's first column for typing.
  c.moveCursor(row, column);
  std::string line = c.readLine();
  c.setColour(p.textFg, p.textBg);
  return line;
}

std::string askUntilAccepted(Session& s, int row, int column,
                             const std::function<std::string()>& ask,
                             const std::function<std::string_view(std::string&)>& refusalOf) {
  for (;;) {
    std::string answer = ask();
    // The answer is passed by reference, so a cut made here is in the string returned.
    const std::string_view refusal = refusalOf(answer);
    if (refusal.empty()) return answer;
    showRefusal(s, row, column, refusal);
  }
}

void showRefusal(Session& s, int row, int column, std::string_view message) {
  Console& c = s.console;
  const DisplayProfile& p = s.working.profile;
  c.moveCursor(row, 5);
  c.printText(std::string(73, ' '));
  c.setColour(p.red, p.black);
  c.moveCursor(row, column);
  c.printText(message);
  c.setColour(p.textFg, p.textBg);
  c.pause(2);
}

}  // namespace modemenu
