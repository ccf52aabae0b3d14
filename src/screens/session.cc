#include "screens/session.h"

#include <utility>

#include "console/text.h"
#include "screens/screens.h"

namespace modemenu {

StartupSettings settingsFromCommandTail(const std::string& tail) {
  StartupSettings settings;
  settings.simulatorVersion = (!tail.empty() && tail.back() == '3') ? 3 : 4;
  const std::string first = upperCased(tail.substr(0, 1));
  if (first == "M") settings.displayMode = DisplayMode::Monochrome;
  return settings;
}

void resetSession(Session& session) {
  // Swapped rather than assigned: assigning an empty string keeps the old one's buffer, and
  // a huge title's would then stay held beside the one read next.
  WorkingVariables fresh;
  std::swap(session.working, fresh);
}

Screen setUpProfile(Session& session) {
  DisplayProfile& p = session.working.profile;
  p.black = 0;
  if (session.settings.displayMode == DisplayMode::Colour) {
    p.blue = 1, p.green = 2, p.cyan = 3, p.red = 4, p.white = 7, p.lightBlue = 9, p.yellow = 14;
  } else {
    p.blue = p.green = p.cyan = p.red = p.white = p.lightBlue = p.yellow = 7;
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

ProgramEnd runScreens(Session& session, Screen first) {
  try {
    for (Screen next = first; next.run;) {
      try {
        next = next.run(session);
      } catch (const Failure& failure) {
        session.failure = failure;
        next = session.route;
      }
    }
  } catch (ProgramEnd& end) {
    return std::move(end);
  }
  return {};
}

}  // namespace modemenu
