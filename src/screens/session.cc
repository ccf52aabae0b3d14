#include "screens/session.h"

#include "console/text.h"
#include "screens/screens.h"

namespace modemenu {

StartupSettings settingsFromCommandTail(const std::string& tail) {
  StartupSettings settings;
  settings.simulatorVersion = (!tail.empty() && tail.back() == '3') ? 3 : 4;
  const std::string first = upperCased(tail.substr(0, 1));
  if (first == "M") settings.displayMode.clear();  // monochrome; colour otherwise
  return settings;
}

void resetSession(Session& session) {
  session.console.discardFiles();
  session.working = Working{};
}

Screen setUpProfile(Session& session) {
  DisplayProfile& p = session.working.profile;
  p.BLACK = 0;
  if (session.settings.displayMode == "C") {
    p.BLUE = 1, p.GREEN = 2, p.CYAN = 3, p.RED = 4, p.WHITE = 7, p.LIGHTBLUE = 9, p.YELLOW = 14;
  } else {
    p.BLUE = p.GREEN = p.CYAN = p.RED = p.WHITE = p.LIGHTBLUE = p.YELLOW = 7;
  }
  return Screen{mainMenu};
}

Screen returnToMainMenu(Session& session) {
  resetSession(session);
  return setUpProfile(session);
}

int waitForFunctionKey(Session& session, int last) {
  for (;;) {
    session.working.lastKey = session.console.waitMenuKey();
    const int fkey = functionKeyNumber(session.working.lastKey);
    if ((fkey >= 1 && fkey <= last) || fkey == 10) return fkey;
  }
}

void runScreens(Session& session, Screen first) {
  try {
    for (Screen next = first; next.run;) {
      try {
        next = next.run(session);
      } catch (const Failure&) {
        next = session.route;
      }
    }
  } catch (const ProgramEnd&) {
  }
}

}  // namespace modemenu
