#pragma once

// The one table of what particular terminals do beyond, or against, their terminfo entry:
// a new terminal quirk belongs here, as a feature of the families that have it. The
// features are chosen once, at the start, from the entry, TERM and the variables that the
// emulators and multiplexers set for their programs.

#include <string>
#include <string_view>

#include "console/terminal/terminfo.h"

namespace modemenu {

enum class TerminalFamily {
  Other,
  Xterm,    // xterm, and any emulator that names itself xterm and tells nothing more
  Vte,      // GNOME Terminal, xfce4-terminal and the rest built on VTE
  Konsole,
  Rxvt,     // rxvt and urxvt
  Mlterm,
  St,
  Putty,
  Tmux,
  Screen,   // GNU screen
  Linux,    // the Linux console
};

// What tells one terminal from another: TERM and the variables the terminal itself sets.
struct TerminalIdentity {
  std::string term;                // TERM
  bool xtermVersion = false;       // XTERM_VERSION, set by xterm
  bool konsoleVersion = false;     // KONSOLE_VERSION
  bool vteVersion = false;         // VTE_VERSION
  bool mlterm = false;             // MLTERM
  bool tmux = false;               // TMUX
  std::string termProgramVersion;  // TERM_PROGRAM_VERSION

  // The identity that the process's environment gives.
  static TerminalIdentity fromEnvironment();
};

// What the program may rely on in the terminal at hand.
struct TerminalFeatures {
  TerminalFamily family = TerminalFamily::Other;
  // 0 (none), 8 or 16 colours to draw with.
  int colours = 0;
  // An entry of 8 colours whose terminal draws the bright eight without bold, by SGR 90-97
  // and 100-107.
  bool brightBySgr = false;
  // The cursor's shape by the entry's Ss or CSI Ps SP q (%p1: 1 a blinking block, 3 a
  // blinking underline), and the string that gives the user's own shape back; both empty
  // where the shape could not be given back, so that it is never changed.
  std::string cursorShape;
  std::string cursorShapeReset;
  // The window operation CSI 8 ; rows ; columns t really resizes the window.
  bool resizesWindow = false;
  // Erasing fills with the current background colour (bce).
  bool erasesInColour = false;
  // Addressed by ECMA-48 sequences, so that the modes terminfo has no string for (origin,
  // G0, reverse screen, newline mode, bracketed paste, automatic margins) can be reset.
  bool ecma48Modes = false;
  // The format that turns mouse reporting on (%p1 1) and off (0); empty without a mouse.
  std::string mouseReporting;
  // The entry's rep (the character before it repeated) draws what it says.
  bool repeatWorks = true;
};

TerminalFamily familyOf(const TerminalIdentity& identity);
TerminalFeatures featuresOf(const TerminalIdentity& identity, const terminfo::Capabilities& caps);

}  // namespace modemenu
