#include "console/terminal/terminal_features.h"

#include <cstdlib>

namespace modemenu {
namespace {

// What each family does whatever its terminfo entry says.
struct FamilyRow {
  TerminalFamily family;
  bool brightBySgr;         // SGR 90-97 and 100-107 draw the bright colours
  bool cursorShapes;        // CSI Ps SP q sets the cursor's shape
  bool ownShapeByZero;      // CSI 0 SP q gives back the user's own shape, not a fixed one
  bool resizesWindow;       // CSI 8 ; rows ; columns t resizes the window it shows
};

using enum TerminalFamily;
// konsole takes the window request for its rows but keeps its window's height; urxvt and
// mlterm take CSI 0 SP q for a blinking block, which may not be the user's cursor.
constexpr FamilyRow kFamilies[] = {
    //  family   bright  shapes  own by 0  resizes
    {Other,      false,  false,  false,    false},
    {Xterm,      true,   true,   true,     true},
    {Vte,        true,   true,   true,     true},
    {Konsole,    true,   true,   true,     false},
    {Rxvt,       true,   true,   false,    false},
    {Mlterm,     true,   true,   false,    true},
    {St,         true,   true,   true,     false},
    {Putty,      true,   false,  false,    false},
    {Tmux,       true,   true,   true,     false},
    {Screen,     true,   false,  false,    false},
    {Linux,      false,  false,  false,    false},
};

// Versions of a multiplexer whose rep repeats the wrong character.
struct BrokenRepeat {
  TerminalFamily family;
  std::string_view version;
};
constexpr BrokenRepeat kBrokenRepeats[] = {{Tmux, "3.3a"}};

const FamilyRow& rowOf(TerminalFamily family) {
  for (const FamilyRow& row : kFamilies) {
    if (row.family == family) return row;
  }
  return kFamilies[0];
}

// xterm's own mouse report mode 1000, for an entry that has a mouse key but no XM.
constexpr std::string_view kXtermMouse = "\033[?1000%?%p1%{1}%=%th%el%;";
constexpr std::string_view kCursorShape = "\033[%p1%d q";
constexpr std::string_view kOwnCursorShape = "\033[0 q";

// The family of an emulator that calls itself xterm, by the variable it sets: xterm's own
// comes first, since an xterm started from another emulator inherits that one's too.
TerminalFamily xtermLike(const TerminalIdentity& id) {
  if (id.xtermVersion) return Xterm;
  if (id.mlterm) return Mlterm;
  if (id.konsoleVersion) return Konsole;
  if (id.vteVersion) return Vte;
  return Xterm;
}

bool variableSet(const char* name) {
  const char* value = std::getenv(name);
  return value && *value;
}

std::string variable(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

int colourCount(const TerminalFamily family, const terminfo::Capabilities& caps) {
  const bool settable = (!caps.setaf.empty() && !caps.setab.empty()) ||
                        (!caps.setf.empty() && !caps.setb.empty());
  if (!settable || caps.colors < 8) return 0;
  return caps.colors >= 16 || rowOf(family).brightBySgr ? 16 : 8;
}

// Inside tmux its rep is tmux's whatever TERM says: "═" and rep then show one "═" though the
// entry is xterm's.
bool repeatWorks(const TerminalIdentity& id, TerminalFamily family) {
  for (const BrokenRepeat& broken : kBrokenRepeats) {
    const bool inside = broken.family == family || (broken.family == Tmux && id.tmux);
    if (inside && broken.version == id.termProgramVersion) return false;
  }
  return true;
}

void chooseCursorShape(TerminalFeatures& f, const terminfo::Capabilities& caps) {
  const FamilyRow& row = rowOf(f.family);
  if (!caps.Ss.empty() && !caps.Se.empty()) {
    f.cursorShape = caps.Ss;
    f.cursorShapeReset = caps.Se;
  } else if (row.cursorShapes && row.ownShapeByZero) {
    f.cursorShape = caps.Ss.empty() ? std::string(kCursorShape) : caps.Ss;
    f.cursorShapeReset = kOwnCursorShape;
  }
}

}  // namespace

TerminalIdentity TerminalIdentity::fromEnvironment() {
  TerminalIdentity id;
  id.term = variable("TERM");
  id.xtermVersion = variableSet("XTERM_VERSION");
  id.konsoleVersion = variableSet("KONSOLE_VERSION");
  id.vteVersion = variableSet("VTE_VERSION");
  id.mlterm = variableSet("MLTERM");
  id.tmux = variableSet("TMUX");
  id.termProgramVersion = variable("TERM_PROGRAM_VERSION");
  return id;
}

// TERM names the terminal the program talks to (a multiplexer inside an emulator is the
// multiplexer); the emulators' variables only tell apart those that all call themselves
// xterm.
TerminalFamily familyOf(const TerminalIdentity& id) {
  const std::string_view term = id.term;
  const std::string_view base = term.substr(0, term.find_first_of("-."));
  if (base == "tmux" || (base == "screen" && id.tmux)) return Tmux;
  if (base == "screen") return Screen;
  if (base == "xterm") return xtermLike(id);
  struct Name {
    std::string_view base;
    TerminalFamily family;
  };
  for (const Name name : {Name{"rxvt", Rxvt}, {"urxvt", Rxvt}, {"mlterm", Mlterm},
                          {"konsole", Konsole}, {"vte", Vte}, {"gnome", Vte}, {"st", St},
                          {"putty", Putty}, {"linux", Linux}}) {
    if (base == name.base) return name.family;
  }
  return Other;
}

TerminalFeatures featuresOf(const TerminalIdentity& id, const terminfo::Capabilities& caps) {
  TerminalFeatures f;
  f.family = familyOf(id);
  const FamilyRow& row = rowOf(f.family);
  f.colours = colourCount(f.family, caps);
  f.brightBySgr = f.colours == 16 && caps.colors < 16;
  chooseCursorShape(f, caps);
  f.resizesWindow = row.resizesWindow;
  f.erasesInColour = caps.bce;
  f.ecma48Modes = caps.cup.starts_with("\x1b[");
  if (!caps.kmous.empty()) f.mouseReporting = caps.XM.empty() ? std::string(kXtermMouse) : caps.XM;
  f.repeatWorks = repeatWorks(id, f.family);
  return f;
}

}  // namespace modemenu
