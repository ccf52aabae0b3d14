#include "selector/failure_screens.h"

namespace modemenu {
namespace {

// The key prompt of every failure screen, in WHITE on BLACK.
void waitAtKeyPrompt(Session& s, int row, const char* prompt) {
  Console& c = s.console;
  c.setColour(s.working.profile.WHITE, s.working.profile.BLACK);
  c.moveCursor(row, 25);
  c.printLine(prompt);
  c.waitKey();
}

}  // namespace

Screen modeMissingRoute(Session& s) {
  Console& c = s.console;
  const DisplayProfile& p = s.working.profile;
  c.clearScreen();
  c.moveCursor(10, 9);
  c.setColour(p.RED, p.BLACK);
  c.printText("THE MODE FILE ");
  c.printText(s.working.selectedMode);
  c.printLine(" DOES NOT EXIST.  EITHER CREATE ONE FROM");
  c.moveCursor(12, 9);
  c.printLine("WITHIN FLIGHT SIMULATOR OR CORRECT YOUR MENU FILENAME.");
  waitAtKeyPrompt(s, 16, "HIT ANY KEY TO RETURN TO MENU");
  return returnToMainMenu(s);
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
  waitAtKeyPrompt(s, 17, "HIT ANY KEY TO RETURN TO DOS");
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
  waitAtKeyPrompt(s, 15, "HIT ANY KEY TO RETURN TO DOS");
  c.clearScreen();
  c.endProgram();
}

}  // namespace modemenu
