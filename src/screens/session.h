#pragma once

#include <array>
#include <optional>
#include <string>

#include "console/console.h"
#include "console/disk/disk.h"
#include "console/failure.h"
#include "menufiles/submenu_file.h"

namespace modemenu {

struct Session;

// A screen runs until it knows what comes next and returns that; run == nullptr ends the
// program. Nothing calls a screen from inside another.
struct Screen {
  Screen (*run)(Session&) = nullptr;
};

enum class DisplayMode { Colour, Monochrome };

// The two settings fixed at start-up from the command-line word, kept for the whole run.
struct StartupSettings {
  DisplayMode displayMode = DisplayMode::Colour;
  int simulatorVersion = 4;  // 3 or 4
};

// The eight colour roles (palette numbers) and the four colour slots.
struct DisplayProfile {
  int black = 0, blue = 0, green = 0, cyan = 0, red = 0, white = 0, lightBlue = 0, yellow = 0;
  int textFg = 0, textBg = 0, frameFg = 0, frameBg = 0;
};

// Every working variable, each starting empty or zero; resetSession assigns a fresh value,
// so none can be forgotten.
struct WorkingVariables {
  DisplayProfile profile;
  std::array<std::string, kAreaCount> menuTitles;
  Submenu loadedSubmenu;
  int selectedArea = 0;   // the area chosen on the main menu, 1..7
  std::string selectedMode;
  int editedSubmenu = 0;  // the area chosen in the editor, 1..7
  int editedEntry = 0;    // 1..9
  std::array<Submenu, kAreaCount> overview;
  KeyName lastKey;
  // The editor's loaded area has the very title its MenuTitle holds, and is not given a
  // copy of it: a huge title is held once (loadedTitle).
  bool loadedTitleShared = false;
};

// After the editor loads or saves `loadedSubmenu`: its title is let go where it equals the
// MenuTitle of `editedSubmenu`, which then stands for it.
void shareLoadedTitle(WorkingVariables& w);
// The editor's loaded area's title.
const std::string& loadedTitle(const WorkingVariables& w);

// The waits for other copies' locks on the console's clock. A save's wait drops the keys
// typed meanwhile, and after half a second hides the cursor, so that the field no longer
// seems to take them.
class ConsoleLockWaits final : public LockWaits {
 public:
  explicit ConsoleLockWaits(Console& console) : console_(console) {}
  Clock::time_point now() override { return console_.now(); }
  void rest(Clock::time_point until, Clock::duration waited, For purpose) override;

 private:
  Console& console_;
};

struct Session {
  Session(Console& c, StartupSettings s) : console(c), settings(std::move(s)), lockWaits(c) {
    disk.waitWith(lockWaits);
  }
  Console& console;
  Disk disk;
  StartupSettings settings;
  ConsoleLockWaits lockWaits;
  WorkingVariables working;
  Screen route;  // the failure route in force
  // The failure that the route in force was last handed: what failed, on which file, why.
  std::optional<Failure> failure;
  // How the program ends once a screen returns none: status 0 unless a screen says otherwise.
  ProgramEnd end;
};

// The command-line word: a last character "3" selects version 3, a first character "M"
// (either case) selects monochrome. `tail` is as commandTail gives it.
StartupSettings settingsFromCommandTail(const std::string& tail);

// Returns every working variable to its initial state. No file is ever left open between
// steps, so there is none to close.
void resetSession(Session& session);
// Fills the colour roles for the kept display mode; the next screen is the main menu.
Screen setUpProfile(Session& session);

// The framed screens that set the four colour slots of their own.
enum class FramedScreen { MainMenu, Submenu, EditorMain };
// Sets the colour slots to the roles that `screen` draws its text and frame in.
void setColourSlots(DisplayProfile& profile, FramedScreen screen);
// resetSession, then setUpProfile.
Screen returnToMainMenu(Session& session);

// Waits at a screen driven by function keys until F1..F`last` or F10 is pressed, and gives
// its number; every other key is passed over. Each key is kept in working.lastKey.
int waitForFunctionKey(Session& session, int last = kEntryCount);

// Ends the program after the screen that returns this: with `status` and `report` (the line
// for standard error), by returning rather than unwinding.
Screen endProgram(Session& session, int status = 0, std::string report = {});

// Runs screens from `first` until one ends the program, handing each failure to the route
// in force. Returns how the program ends (a screen that returns none, as `session.end`
// says, or the console's endProgram from inside line entry).
ProgramEnd runScreens(Session& session, Screen first);

}  // namespace modemenu
