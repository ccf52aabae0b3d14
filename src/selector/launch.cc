#include "selector/launch.h"

#include "menufiles/host.h"
#include "menufiles/mode_file.h"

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

}  // namespace

void showLoadingScreen(Session& s) {
  Console& c = s.console;
  c.clearScreen();
  c.setColour(s.working.profile.white, s.working.profile.black);
  c.moveCursor(10, 28);
  c.printLine("Loading Flight Simulator");
}

Screen startHost(Session& s) {
  s.console.runCommand(hostCommand(s.settings.simulatorVersion));
  return returnToMainMenu(s);
}

Screen launch(Session& s) {
  WorkingVariables& w = s.working;
  s.route = Screen{modeMissingRoute};
  testModeFile(s.console, w.selectedMode);
  w.selectedMode = blankFilled(w.selectedMode);
  if (!writeSelectionFile(s)) return Screen{selectionFileFailureScreen};
  return startHost(s);
}

}  // namespace modemenu
