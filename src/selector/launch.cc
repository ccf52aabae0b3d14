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
  s.route = Screen{modeMissingRoute};
  // The selection file is resolved before the loading screen and written after it. The
  // mode file is there by the host's step: a host that cannot be started is no missing mode.
  prepareFlight(s.disk, s.settings.simulatorVersion, s.working.selectedMode,
                {.selectionFileNext = [&s] { s.route = Screen{selectionFileFailureScreen}; },
                 .writingNext = [&s] { showLoadingScreen(s); },
                 .hostNext = [&s] { s.route = Screen{generalErrorRoute}; }});
  return startHost(s);
}

}  // namespace modemenu
