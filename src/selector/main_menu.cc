#include <string>

#include "menufiles/submenu_file.h"
#include "screens/frame.h"
#include "screens/screens.h"
#include "selector/launch.h"

namespace modemenu {

Screen mainMenu(Session& s) {
  Console& c = s.console;
  Working& w = s.working;
  c.clearScreen();
  s.route = Screen{missingSubmenuRoute};
  for (int area = 1; area <= 7; ++area) {
    w.menuTitles[area - 1] = readMenuTitle(c, submenuFileName(area));
  }
  DisplayProfile& p = w.profile;
  p.textFg = p.YELLOW, p.textBg = p.BLACK, p.frameFg = p.LIGHTBLUE, p.frameBg = p.BLACK;
  drawScreenFrame(s);
  c.setColour(p.textFg, p.textBg);
  c.moveCursor(2, 25);
  c.printLine("FLIGHT SIMULATOR MODE SELECTOR");
  for (int area = 1; area <= 7; ++area) {
    c.moveCursor(3 + 2 * area, 25);
    c.printKeyLabel(area, "F" + std::to_string(area) + ":   ");
    c.printLine(w.menuTitles[area - 1]);
  }
  c.moveCursor(19, 25);
  c.printKeyLabelLine(8, "F8:   FLY THE LAST SELECTED MODE");
  c.moveCursor(21, 25);
  c.printKeyLabelLine(9, "F9:   EDIT MENUS");
  c.moveCursor(23, 25);
  c.printKeyLabelLine(10, "F10:  EXIT TO DOS");

  for (;;) {
    w.lastKey = c.waitMenuKey();
    int fkey = functionKeyNumber(w.lastKey);
    if (fkey >= 1 && fkey <= 7) {
      w.selectedArea = areaBaseName(fkey);
      return Screen{submenuScreen};
    }
    if (fkey == 8) {
      s.route = Screen{generalErrorRoute};
      showLoadingScreen(s);
      return startHost(s);
    }
    if (fkey == 9) return Screen{editorMainScreen};
    if (fkey == 10) {
      c.clearScreen();
      c.endProgram();
    }
  }
}

}  // namespace modemenu
