/*
 * Draws the main menu from freshly read titles, waits for a function key and turns it into the
 * next screen, a start of the host or the end of the program.
 */
#include <string>

#include "menufiles/submenu_file.h"
#include "screens/frame.h"
#include "screens/screens.h"
#include "selector/launch.h"

namespace modemenu {

Screen mainMenu(Session& s) {
  Console& c = s.console;
  WorkingVariables& w = s.working;
  c.clearScreen();
  // Installed before the titles are read, since that read can fail.
  s.route = Screen{missingSubmenuRoute};
  readMenuTitles(s.disk, w.menuTitles);
  DisplayProfile& p = w.profile;
  setColourSlots(p, FramedScreen::MainMenu);
  drawScreenFrame(s);
  c.setColour(p.textFg, p.textBg);
  c.moveCursor(2, 25);
  c.printLine("FLIGHT SIMULATOR MODE SELECTOR");
  drawAreaTitles(s, "F8:   FLY THE LAST SELECTED MODE", "F9:   EDIT MENUS", "F10:  EXIT TO DOS");
  // The hidden cursor rests at the first choice, where a screen reader starts reading.
  c.moveCursor(5, 25);
  const int fkey = waitForFunctionKey(s);
  if (fkey <= kAreaCount) {
    w.selectedArea = fkey;
    return Screen{submenuScreen};
  }
  if (fkey == 8) {
    // Replaces the missing-file route, so that a failed start gets its own report.
    s.route = Screen{generalErrorRoute};
    showLoadingScreen(s);
    return startHost(s);
  }
  if (fkey == 9) return Screen{editorMainScreen};
  c.clearScreen();
  return endProgram(s);
}

}  // namespace modemenu
