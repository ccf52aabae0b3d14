#include <array>
#include <string>

#include "screens/frame.h"
#include "screens/screens.h"
#include "selector/launch.h"

namespace modemenu {

Screen submenuScreen(Session& s) {
  Console& c = s.console;
  WorkingVariables& w = s.working;
  c.clearScreen();
  // Every way on from here ends the program or passes through returnToMainMenu, which reads
  // the titles afresh, so they are let go before the area is read: a huge title is then
  // held once, not twice.
  std::array<std::string, kAreaCount>().swap(w.menuTitles);
  w.loadedSubmenu = readSubmenu(s.disk, submenuFileName(w.selectedArea));
  DisplayProfile& p = w.profile;
  setColourSlots(p, FramedScreen::Submenu);
  drawScreenFrame(s);
  c.setColour(p.textFg, p.textBg);

  const std::string& title = w.loadedSubmenu.title;
  c.moveCursor(2, centredColumn(40, title.size()));
  c.printLine(title);
  for (int k = 1; k <= kEntryCount; ++k) {
    c.moveCursor(3 + 2 * k, 5);
    c.printKeyLabel(k, "F" + std::to_string(k) + ":   ");
    c.printLine(w.loadedSubmenu.entries[k - 1].description);
  }
  c.moveCursor(23, 5);
  c.printKeyLabelLine(10, "F10:  RETURN TO MAIN MENU");
  // The hidden cursor rests at the first choice, where a screen reader starts reading.
  c.moveCursor(5, 5);
  const int fkey = waitForFunctionKey(s);
  if (fkey == 10) return returnToMainMenu(s);
  w.selectedMode = w.loadedSubmenu.entries[fkey - 1].modeFileName;
  return launch(s);
}

}  // namespace modemenu
