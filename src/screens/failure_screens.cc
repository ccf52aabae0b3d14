#include "screens/failure_screens.h"

#include <string>
#include <utility>

#include "menufiles/host.h"
#include "menufiles/submenu_file.h"

namespace modemenu {
namespace {

// The shape every report shares: two lines in RED from row 10, column 9, a key prompt in
// WHITE at column 25 of `promptRow`, and any key to dismiss it.
void showReport(Session& s, std::string_view first, std::string_view second, int promptRow,
                std::string_view prompt) {
  Console& c = s.console;
  const DisplayProfile& p = s.working.profile;
  c.clearScreen();
  c.moveCursor(10, 9);
  c.setColour(p.red, p.black);
  c.printLine(first);
  c.moveCursor(12, 9);
  c.printLine(second);
  c.setColour(p.white, p.black);
  c.moveCursor(promptRow, 25);
  c.printLine(prompt);
  s.working.lastKey = c.waitKey();
}

// A report after which the program ends.
[[noreturn]] void reportThenEnd(Session& s, std::string_view first, std::string_view second,
                                int promptRow) {
  showReport(s, first, second, promptRow, "HIT ANY KEY TO RETURN TO DOS");
  s.console.clearScreen();
  s.console.endProgram();
}

}  // namespace

Screen modeMissingRoute(Session& s) {
  return reportThenMainMenu(
      s, "THE MODE FILE " + s.working.selectedMode + " DOES NOT EXIST.  EITHER CREATE ONE FROM",
      "WITHIN FLIGHT SIMULATOR OR CORRECT YOUR MENU FILENAME.");
}

Screen reportThenMainMenu(Session& s, std::string_view first, std::string_view second) {
  showReport(s, first, second, 16, "HIT ANY KEY TO RETURN TO MENU");
  return returnToMainMenu(s);
}

Screen reportUnwrittenFile(Session& s, std::string_view what) {
  return reportThenMainMenu(s, what,
                            "CHECK THAT THE DISK HAS ROOM AND THAT THE FILE MAY BE WRITTEN.");
}

Screen missingSubmenuRoute(Session& s) {
  reportThenEnd(s, "YOU ARE MISSING A SUBMENUx.DAT FILE.  CHECK YOUR FLIGHT",
                "SIMULATOR SUBDIRECTORY.", 17);
}

Screen generalErrorRoute(Session& s) {
  reportThenEnd(s, "THERE IS AN ERROR SOMEWHERE.  MAKE SURE THIS PROGRAM IS LOCATED",
                "IN THE SAME SUBDIRECTORY WITH THE FLIGHT SIMULATOR FILES.", 15);
}

Screen selectionFileFailureScreen(Session& s) {
  const std::string name = selectionFileName(s.settings.simulatorVersion);
  return reportUnwrittenFile(s, "THE SELECTION FILE " + name + " COULD NOT BE WRITTEN.");
}

Screen saveFailureScreen(Session& s) {
  return reportUnwrittenFile(s, "THE MENU FILE " + submenuFileName(s.working.editedSubmenu) +
                                    " COULD NOT BE SAVED.  IT IS UNCHANGED.");
}

Screen installSaveFailureRoute(Session& s) {
  return std::exchange(s.route, Screen{saveFailureScreen});
}

}  // namespace modemenu
