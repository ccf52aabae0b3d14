#include "screens/screens.h"

namespace modemenu {
namespace {

void drawArea(Session& s, int area) {
  Console& c = s.console;
  const DisplayProfile& p = s.working.profile;
  const Submenu& submenu = s.working.overview[area - 1];
  const int x = 12 * (area - 1) + 1;
  c.setColour(p.cyan, p.black);
  c.moveCursor(3, x);
  c.printLine(areaBaseName(area));
  c.moveCursor(5, x);
  c.setColour(p.yellow, p.black);
  c.printLine(submenu.title);
  c.moveCursor(6, x);
  c.printLine("--------");
  c.setColour(p.green, p.black);
  for (int k = 1; k <= kEntryCount; ++k) {
    c.moveCursor(2 * k + 5, x);
    c.printLine(submenu.entries[k - 1].modeFileName);
  }
}

// The shell's listing of the mode files, then a key bar over row 25 and any key.
Screen directoryListing(Session& s) {
  Console& c = s.console;
  const DisplayProfile& p = s.working.profile;
  c.clearScreen();
  c.runCommand("DIR/W/P *.MOD");
  c.setColour(p.black, p.white);
  c.moveCursor(25, 1);
  const std::string prompt = "ANY KEY TO RETURN TO FLIGHT SIMULATOR MENU";
  c.printText(std::string(18, ' ') + prompt + std::string(19, ' '));
  // The hidden cursor rests right after the prompt, as on a report.
  c.moveCursor(25, 19 + static_cast<int>(prompt.size()));
  s.working.lastKey = c.waitKey();
  c.setColour(p.white, p.black);
  return Screen{editorMainScreen};
}

}  // namespace

Screen modeOverview(Session& s) {
  Console& c = s.console;
  WorkingVariables& w = s.working;
  const DisplayProfile& p = w.profile;
  c.clearScreen();
  // All seven files are read before anything is drawn.
  readSubmenus(s.disk, w.overview);
  // Of each title only what the overview shows is kept.
  for (Submenu& area : w.overview) std::string(area.title.substr(0, 8)).swap(area.title);
  c.setColour(p.blue, p.black);
  c.moveCursor(1, 19);
  c.printText("SUBMENU PARTIAL TITLES AND INSTALLED MODES");
  for (int area = 1; area <= kAreaCount; ++area) drawArea(s, area);
  c.setColour(p.white, p.black);
  c.moveCursor(25, 1);
  // 79 characters: column 80 of row 25 stays as it was.
  c.printKeyLabel(1, " F1:  LIST DIRECTORY MODE FILES");
  c.printText(std::string(23, ' '));
  c.printKeyLabel(10, "F10:  RETURN TO EDIT MENU");
  // The hidden cursor rests at the start of the key line, where a screen reader reads it.
  c.moveCursor(25, 1);

  if (waitForFunctionKey(s, 1) == 1) return Screen{directoryListing};
  return Screen{editorMainScreen};
}

}  // namespace modemenu
