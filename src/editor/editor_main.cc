#include <utility>

#include "screens/frame.h"
#include "screens/screens.h"

namespace modemenu {
namespace {

void drawEditorMainScreen(Session& s) {
  Console& c = s.console;
  DisplayProfile& p = s.working.profile;
  setColourSlots(p, FramedScreen::EditorMain);
  c.clearScreen();
  drawScreenFrame(s);
  c.setColour(p.textFg, p.textBg);
  c.moveCursor(2, 26);
  c.printLine("FLIGHT SIMULATOR MENU EDITOR");
  // The titles are those the main menu read when it last started.
  drawAreaTitles(s, "F8:   EDIT A MENU TITLE", "F9:   LIST MODES", "F10:  RETURN TO MAIN MENU");
}

}  // namespace

Screen editorMainScreen(Session& s) {
  WorkingVariables& w = s.working;
  // The area the entry editor had and the overview's table were theirs alone: let go as
  // they are left, so that a huge title is held once here, among the titles shown.
  std::exchange(w.loadedSubmenu, Submenu{});
  w.loadedTitleShared = false;
  std::exchange(w.overview, {});
  drawEditorMainScreen(s);
  // The hidden cursor rests at the first choice, where a screen reader starts reading.
  s.console.moveCursor(5, 25);
  const int fkey = waitForFunctionKey(s);
  if (fkey <= kAreaCount) {
    w.editedSubmenu = fkey;
    w.loadedSubmenu = readSubmenu(s.disk, submenuFileName(w.editedSubmenu));
    shareLoadedTitle(w);
    return Screen{entryEditor};
  }
  if (fkey == 8) return Screen{titleEditing};
  if (fkey == 9) return Screen{modeOverview};
  return returnToMainMenu(s);
}

}  // namespace modemenu
