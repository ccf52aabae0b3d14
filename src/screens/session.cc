/*
 * Drives the program as a loop over screens: each screen returns the next one, and a thrown
 * Failure is kept in the session while control passes to the route in force. Around that loop it
 * keeps the state the screens share. The working variables are dropped and rebuilt on the way back
 * to the main menu, while the start-up settings survive and refill the colours. Roles must be
 * filled before slots are set, because a slot is a copy of a role's value.
 */
#include "screens/session.h"

#include <utility>

#include "console/text.h"
#include "screens/screens.h"

namespace modemenu {

// An empty tail gives colour and version 4: back() is guarded, and substr(0, 1) of an empty string
// is empty. The tail "m3" gives monochrome and version 3.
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

namespace {

using Role = int DisplayProfile::*;

// The eight colour roles and their palette numbers in each display mode.
constexpr Role kRoles[] = {&DisplayProfile::black, &DisplayProfile::blue,
                           &DisplayProfile::green, &DisplayProfile::cyan,
                           &DisplayProfile::red,   &DisplayProfile::white,
                           &DisplayProfile::lightBlue, &DisplayProfile::yellow};
// Both value tables pair with kRoles by position: red, at index 4, gets 4 in colour and 7 in
// monochrome.
constexpr int kColourValues[] = {0, 1, 2, 3, 4, 7, 9, 14};
constexpr int kMonochromeValues[] = {0, 7, 7, 7, 7, 7, 7, 7};

// The roles a framed screen puts in its slots textFg, textBg, frameFg and frameBg.
struct SlotRoles {
  Role textFg, textBg, frameFg, frameBg;
};
// Indexed by the value of FramedScreen, so the rows must keep the order of its enumerators.
constexpr SlotRoles kSlotRoles[] = {
    // FramedScreen::MainMenu
    {&DisplayProfile::yellow, &DisplayProfile::black, &DisplayProfile::lightBlue,
     &DisplayProfile::black},
    // FramedScreen::Submenu
    {&DisplayProfile::green, &DisplayProfile::black, &DisplayProfile::cyan,
     &DisplayProfile::black},
    // FramedScreen::EditorMain
    {&DisplayProfile::green, &DisplayProfile::black, &DisplayProfile::red,
     &DisplayProfile::black},
};

}  // namespace

Screen setUpProfile(Session& session) {
  DisplayProfile& p = session.working.profile;
  const bool colour = session.settings.displayMode == DisplayMode::Colour;
  const int* values = colour ? kColourValues : kMonochromeValues;
  for (std::size_t i = 0; i < std::size(kRoles); ++i) p.*kRoles[i] = values[i];
  return Screen{mainMenu};
}

void setColourSlots(DisplayProfile& p, FramedScreen screen) {
  const SlotRoles& roles = kSlotRoles[static_cast<std::size_t>(screen)];
  p.textFg = p.*roles.textFg;
  p.textBg = p.*roles.textBg;
  p.frameFg = p.*roles.frameFg;
  p.frameBg = p.*roles.frameBg;
}

// Needs editedSubmenu in 1..7, as it indexes menuTitles less one.
void shareLoadedTitle(WorkingVariables& w) {
  std::string& title = w.loadedSubmenu.title;
  w.loadedTitleShared = title == w.menuTitles[w.editedSubmenu - 1];
  // Swapping with a temporary frees the buffer, which clear() may keep.
  if (w.loadedTitleShared) std::string().swap(title);
}

const std::string& loadedTitle(const WorkingVariables& w) {
  return w.loadedTitleShared ? w.menuTitles[w.editedSubmenu - 1] : w.loadedSubmenu.title;
}

void ConsoleLockWaits::rest(Clock::time_point until, Clock::duration waited, For purpose) {
  constexpr auto kFieldLetGo = std::chrono::milliseconds(500);
  const bool saving = purpose == For::Save;
  console_.restWhileBusy(until, saving, saving && waited >= kFieldLetGo);
}

Screen returnToMainMenu(Session& session) {
  // The reset zeroes the profile too, so it must come before setUpProfile.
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

Screen endProgram(Session& session, int status, std::string report) {
  session.end = ProgramEnd{status, std::move(report)};
  return Screen{};
}

ProgramEnd runScreens(Session& session, Screen first) {
  try {
    for (Screen next = first; next.run;) {
      try {
        next = next.run(session);
      } catch (const Failure& failure) {
        session.failure = failure;
        // The route is read only now, so the last one the failing screen installed is taken.
        next = session.route;
      }
    }
  } catch (ProgramEnd& end) {
    return std::move(end);
  }
  return std::move(session.end);
}

}  // namespace modemenu
