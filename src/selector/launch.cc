#include "selector/launch.h"

#include "menufiles/host.h"
#include "menufiles/mode_file.h"

namespace modemenu {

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
  testModeFile(s.disk, w.selectedMode);
  w.selectedMode = blankFilled(w.selectedMode);

  // The selection file is opened before the loading screen and written after it.
  s.route = Screen{selectionFileFailureScreen};
  const WriteTarget selection = s.disk.targetForWriting(selectionFileName(s.settings.simulatorVersion));
  showLoadingScreen(s);
  s.disk.replace(selection, selectionLine(w.selectedMode));
  // The mode file is there: a host that cannot be started is no missing mode.
  s.route = Screen{generalErrorRoute};
  return startHost(s);
}

}  // namespace modemenu
