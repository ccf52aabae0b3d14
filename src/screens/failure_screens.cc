#include "screens/failure_screens.h"

#include <string>

#include "menufiles/host.h"

namespace modemenu {
namespace {

// Every key dismisses a failure screen.
void waitForAnyKey(Session& s) { s.working.lastKey = s.console.waitKey(); }

}  // namespace

Screen modeMissingRoute(Session& s) {
  return reportThenMainMenu(
      s, "THE MODE FILE " + s.working.selectedMode + " DOES NOT EXIST.  EITHER CREATE ONE FROM",
      "WITHIN FLIGHT SIMULATOR OR CORRECT YOUR MENU FILENAME.");
}

Screen reportThenMainMenu(Session& s, std::string_view first, std::string_view second) {
  Console& c = s.console;
  const DisplayProfile& p = s.working.profile;
  c.clearScreen();
  c.moveCursor(10, 9);
  c.setColour(p.RED, p.BLACK);
  c.printLine(first);
  c.moveCursor(12, 9);
  c.printLine(second);
  c.setColour(p.WHITE, p.BLACK);
  c.moveCursor(16, 25);
  c.printLine("HIT ANY KEY TO RETURN TO MENU");
  waitForAnyKey(s);
  return returnToMainMenu(s);
}

Screen reportUnwrittenFile(Session& s, std::string_view what) {
  return reportThenMainMenu(s, what,
                            "CHECK THAT THE DISK HAS ROOM AND THAT THE FILE MAY BE WRITTEN.");
}

Screen missingSubmenuRoute(Session& s) {
  Console& c = s.console;
  const DisplayProfile& p = s.working.profile;
  c.clearScreen();
  c.moveCursor(10, 9);
  c.setColour(p.RED, p.BLACK);
  c.printLine("YOU ARE MISSING A SUBMENUx.DAT FILE.  CHECK YOUR FLIGHT");
  c.moveCursor(12, 9);
  c.printLine("SIMULATOR SUBDIRECTORY.");
  c.moveCursor(17, 25);
  c.setColour(p.WHITE, p.BLACK);
  c.printLine("HIT ANY KEY TO RETURN TO DOS");
  waitForAnyKey(s);
  c.clearScreen();
  c.endProgram();
}

Screen generalErrorRoute(Session& s) {
  Console& c = s.console;
  const DisplayProfile& p = s.working.profile;
  c.clearScreen();
  c.moveCursor(10, 9);
  c.setColour(p.RED, p.BLACK);
  c.printLine("THERE IS AN ERROR SOMEWHERE.  MAKE SURE THIS PROGRAM IS LOCATED");
  c.moveCursor(12, 9);
  c.printLine("IN THE SAME SUBDIRECTORY WITH THE FLIGHT SIMULATOR FILES.");
  c.moveCursor(15, 25);
  c.setColour(p.WHITE, p.BLACK);
  c.printLine("HIT ANY KEY TO RETURN TO DOS");
  waitForAnyKey(s);
  c.clearScreen();
  c.endProgram();
}

Screen selectionFileFailureScreen(Session& s) {
  const std::string name = selectionFileName(s.settings.simulatorVersion);
  return reportUnwrittenFile(s, "THE SELECTION FILE " + name + " COULD NOT BE WRITTEN.");
}

}  // namespace modemenu
