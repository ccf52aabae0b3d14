#include "editor/save_failure.h"

namespace modemenu {

bool writeAreaFile(Session& s, const std::string& fileName, const Submenu& submenu) {
  try {
    writeSubmenu(s.console, fileName, submenu);
    return true;
  } catch (const Failure&) {
    s.working.unsavedFile = fileName;
    return false;
  }
}

Screen saveFailureScreen(Session& s) {
  Console& c = s.console;
  const DisplayProfile& p = s.working.profile;
  c.clearScreen();
  c.moveCursor(10, 9);
  c.setColour(p.RED, p.BLACK);
  c.printText("THE MENU FILE ");
  c.printText(s.working.unsavedFile);
  c.printLine(" COULD NOT BE SAVED.  IT IS UNCHANGED.");
  c.moveCursor(12, 9);
  c.printLine("CHECK THAT THE DISK HAS ROOM AND THAT THE FILE MAY BE WRITTEN.");
  c.setColour(p.WHITE, p.BLACK);
  c.moveCursor(16, 25);
  c.printLine("HIT ANY KEY TO RETURN TO MENU");
  s.working.lastKey = c.waitKey();
  return returnToMainMenu(s);
}

}  // namespace modemenu
