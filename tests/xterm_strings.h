#pragma once

// The painter's strings for xterm, as its terminfo description gives them; shared by the
// painter's tests and its benchmark so that both measure the same terminal.

#include "console/terminal/painter.h"

namespace modemenu {

inline TerminalStrings xtermStrings() {
  TerminalStrings t;
  t.cursorAddress = "\x1b[%i%p1%d;%p2%dH";
  t.cursorHome = "\x1b[H";
  t.columnAddress = "\x1b[%i%p1%dG";
  t.cursorRight = "\x1b[%p1%dC";
  t.cursorLeft = "\x1b[%p1%dD";
  t.cursorDown = "\x1b[%p1%dB";
  t.cursorUp = "\x1b[%p1%dA";
  t.cursorLeftOne = "\b";
  t.cursorRightOne = "\x1b[C";
  t.cursorUpOne = "\x1b[A";
  t.carriageReturn = "\r";
  t.lineFeed = "\n";
  t.lineFeedKeepsColumn = true;  // as the program sets the terminal's output processing
  t.clearScreen = "\x1b[H\x1b[2J";
  t.eraseCharacters = "\x1b[%p1%dX";
  t.eraseLine = "\x1b[K";
  t.tab = "\t";
  t.tabStops = 8;
  t.repeat = "%p1%c\x1b[%p2%{1}%-%db";
  t.attributesOff = "\x1b(B\x1b[m";
  t.bold = "\x1b[1m";
  t.blink = "\x1b[5m";
  t.reverse = "\x1b[7m";
  t.foreground = "\x1b[%?%p1%{8}%<%t3%p1%d%e%p1%{16}%<%t9%p1%{8}%-%d%e38;5;%p1%d%;m";
  t.background = "\x1b[%?%p1%{8}%<%t4%p1%d%e%p1%{16}%<%t10%p1%{8}%-%d%e48;5;%p1%d%;m";
  t.lineDrawingOn = "\x1b(0";
  t.lineDrawingOff = "\x1b(B";
  t.autoWrap = true;
  t.deferredWrap = true;
  t.erasesInColour = true;
  return t;
}

}  // namespace modemenu
