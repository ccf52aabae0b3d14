/*
 * Paints failure messages in red with a white key prompt and holds them until a key is pressed.
 * The route then hands back the main menu as the next screen or ends the program. Colours come
 * from the session's working profile, and the dismissing key is left in lastKey beside it.
 */
#include "selector/failure_screens.h"

namespace modemenu {
namespace {

// Every key dismisses a failure screen.
void waitForAnyKey(Session& s) { s.working.lastKey = s.console.waitKey(); }

}  // namespace

Screen modeMissingRoute(Session& s) {
  Console& c = s.console;
  const DisplayProfile& p = s.working.profile;
  c.clearScreen();
  c.moveCursor(10, 9);
  c.setColour(p.RED, p.BLACK);
  c.printText("THE MODE FILE ");
  // launch changes selectedMode to its blankFilled form once the mode file test has passed, so
  // after a failed host start this prints that form.
  c.printText(s.working.selectedMode);
  c.printLine(" DOES NOT EXIST.  EITHER CREATE ONE FROM");
  c.moveCursor(12, 9);
  c.printLine("WITHIN FLIGHT SIMULATOR OR CORRECT YOUR MENU FILENAME.");
  c.setColour(p.WHITE, p.BLACK);
  c.moveCursor(16, 25);
  c.printLine("HIT ANY KEY TO RETURN TO MENU");
  waitForAnyKey(s);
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
  c.moveCursor(17, 25);
  c.setColour(p.WHITE, p.BLACK);
  c.printLine("HIT ANY KEY TO RETURN TO DOS");
  waitForAnyKey(s);
  c.clearScreen();
  // No return follows, so endProgram must not come back: running off the end here would be
  // undefined behaviour.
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

}  // namespace modemenu
