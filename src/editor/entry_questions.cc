/*
 * Puts a yes/no question between a change to an entry and its save. Both screens work on entry
 * editedEntry of loadedSubmenu, so that number must be set first; they wait in answeredYes and
 * pass a Y on to saveLoadedSubmenu. Deletion alters the entry only after Y, while the save-anyway
 * screen finds the new name already in memory.
 */
#include "console/text.h"
#include "editor/entry_editor.h"
#include "screens/screens.h"

namespace modemenu {
namespace {

// Waits for Y or N in either case; true for Y.
bool answeredYes(Session& s) {
  for (;;) {
    s.working.lastKey = s.console.waitKey();
    const KeyName answer = upperCased(s.working.lastKey);
    if (answer == "Y") return true;
    if (answer == "N") return false;
  }
}

}  // namespace

Screen deleteConfirmation(Session& s) {
  Console& c = s.console;
  WorkingVariables& w = s.working;
  const DisplayProfile& p = w.profile;
  c.moveCursor(23, 5);
  c.printText(std::string(73, ' '));
  c.moveCursor(24, 5);
  c.setColour(p.red, p.black);
  c.printText(std::string(73, ' '));
  c.moveCursor(23, 24);
  c.printText("DO YOU WANT TO DELETE F");
  c.printText(std::to_string(w.editedEntry));
  c.printText(" ? (Y/N)");
  if (!answeredYes(s)) return Screen{entryEditor};
  // Entries count from 1 and the array from 0, so F3 marks entries[2]. This comes before the save
  // because saveLoadedSubmenu takes the entry from here.
  w.loadedSubmenu.entries[w.editedEntry - 1] = {std::string(DELETED_MARKER), ""};
  saveLoadedSubmenu(s);
  return Screen{entryEditor};
}

Screen saveAnywayRoute(Session& s) {
  Console& c = s.console;
  WorkingVariables& w = s.working;
  const DisplayProfile& p = w.profile;
  c.clearScreen();
  c.setColour(p.red, p.black);
  c.moveCursor(10, 9);
  c.printText("THE MODE FILE ");
  c.setColour(p.white, p.black);
  c.printText(w.loadedSubmenu.entries[w.editedEntry - 1].modeFileName);
  c.setColour(p.red, p.black);
  c.printLine(" WAS NOT FOUND IN THE FLIGHT SIMULATOR");
  c.moveCursor(12, 9);
  c.printText("SUBDIRECTORY.  YOU MUST CREATE THE MODE FROM WITHIN FLIGHT");
  c.moveCursor(14, 9);
  c.printLine("SIMULATOR.  DO YOU WANT TO SAVE THE MODIFIED MENU ANYWAY AND");
  c.moveCursor(16, 9);
  c.printText("CREATE THE MODE LATER ? (Y/N)");
  c.setColour(p.textFg, p.textBg);
  // On N the area file keeps its old entry, though loadedSubmenu already holds the new one.
  if (!answeredYes(s)) return returnToMainMenu(s);
  saveLoadedSubmenu(s);
  return Screen{entryEditor};
}

}  // namespace modemenu
