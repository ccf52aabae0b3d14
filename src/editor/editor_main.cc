#include "screens/frame.h"
#include "screens/screens.h"

namespace modemenu {
namespace {

void drawEditorMainScreen(Session& s) {
  Console& c = s.console;
  DisplayProfile& p = s.working.profile;
  p.textFg = p.GREEN, p.textBg = p.BLACK, p.frameFg = p.RED, p.frameBg = p.BLACK;
  c.clearScreen();
  drawScreenFrame(s);
  c.setColour(p.textFg, p.textBg);
  c.moveCursor(2, 26);
  c.printLine("FLIGHT SIMULATOR MENU EDITOR");
  // The titles are those the main menu read when it last started.
  for (int area = 1; area <= 7; ++area) {
    c.moveCursor(3 + 2 * area, 25);
    c.printKeyLabel(area, "F" + std::to_string(area) + ":   ");
    c.printLine(s.working.menuTitles[area - 1]);
  }
  c.moveCursor(19, 25);
  c.printKeyLabelLine(8, "F8:   EDIT A MENU TITLE");
  c.moveCursor(21, 25);
  c.printKeyLabelLine(9, "F9:   LIST MODES");
  c.moveCursor(23, 25);
  c.printKeyLabelLine(10, "F10:  RETURN TO MAIN MENU");
}

}  // namespace

Screen editorMainScreen(Session& s) {
  Working& w = s.working;
  drawEditorMainScreen(s);
  for (;;) {
    w.lastKey = s.console.waitMenuKey();
    int fkey = functionKeyNumber(w.lastKey);
    if (fkey >= 1 && fkey <= 7) {
      w.editedSubmenu = areaBaseName(fkey);
      w.loadedSubmenu = readSubmenu(s.console, w.editedSubmenu + ".DAT");
      return Screen{entryEditor};
    }
    if (fkey == 8) return Screen{titleEditing};
    if (fkey == 9) return Screen{modeOverview};
    if (fkey == 10) return returnToMainMenu(s);
  }
}

}  // namespace modemenu
