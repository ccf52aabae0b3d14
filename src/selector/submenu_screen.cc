#include "selector/submenu_screen.h"

#include <algorithm>
#include <string>

#include "menufiles/host.h"
#include "menufiles/selection_file.h"
#include "selector/failure_screens.h"
#include "selector/main_menu.h"
#include "startup/frame.h"

namespace modemenu {
namespace {

// Opens the selection file, shows the loading screen, writes the chosen mode's line and
// closes the file; false when the file could not be opened, written or closed.
bool writeSelectionFile(Session& s) {
  Console& c = s.console;
  try {
    c.openForWriting(selectionFileName(s.settings.simulatorVersion));
    showLoadingScreen(s);
    c.writeLine(s.working.selectedMode + ".");
    c.closeAll();
    return true;
  } catch (const Failure&) {
    return false;
  }
}

// Tests the chosen mode file, writes the selection file and starts the host. A missing mode
// file, or a host that cannot be started, goes to the mode-missing route; a selection file
// that cannot be written has a report of its own.
Screen launch(Session& s) {
  Working& w = s.working;
  s.route = Screen{modeMissingRoute};
  testModeFile(s.console, w.selectedMode);
  w.selectedMode = blankFilled(w.selectedMode);
  if (!writeSelectionFile(s)) return Screen{selectionFileFailureScreen};
  return startHost(s);
}

}  // namespace

Screen submenuScreen(Session& s) {
  Console& c = s.console;
  Working& w = s.working;
  c.clearScreen();
  w.loadedSubmenu = readSubmenu(c, w.selectedArea + ".DAT");
  DisplayProfile& p = w.profile;
  p.textFg = p.GREEN, p.textBg = p.BLACK, p.frameFg = p.CYAN, p.frameBg = p.BLACK;
  drawScreenFrame(s);
  c.setColour(p.textFg, p.textBg);

  const std::string& title = w.loadedSubmenu.title;
  // A title too long to centre (only a hand-edited file holds one) starts in column 1.
  c.moveCursor(2, std::max(1, roundToWhole(40 - title.size() / 2.0)));
  c.printLine(title);
  for (int k = 1; k <= 9; ++k) {
    c.moveCursor(3 + 2 * k, 5);
    c.printKeyLabel(k, "F" + std::to_string(k) + ":   ");
    c.printLine(w.loadedSubmenu.entries[k - 1].description);
  }
  c.moveCursor(23, 5);
  c.printKeyLabelLine(10, "F10:  RETURN TO MAIN MENU");

  for (;;) {
    w.lastKey = c.waitMenuKey();
    int fkey = functionKeyNumber(w.lastKey);
    if (fkey >= 1 && fkey <= 9) {
      w.selectedMode = w.loadedSubmenu.entries[fkey - 1].modeFileName;
      return launch(s);
    }
    if (fkey == 10) return returnToMainMenu(s);
  }
}

}  // namespace modemenu
