#pragma once

#include <string>

namespace modemenu::terminfo {

// Loads the description of terminal type `name` for the lookups below; false when the
// terminfo database has none. Nothing is written anywhere.
bool load(const std::string& name);

// A string capability as the bytes to send, delays ("$<5>") left out; empty when absent.
std::string string(const char* name);
// A parameterised capability filled in with `a` and `b`, delays left out; empty when the
// format is.
std::string filledIn(const std::string& format, int a, int b = 0);
bool flag(const char* name);
int number(const char* name);  // -1 when absent

// Every capability the owner and the painter use, each looked up once, as the loaded
// description has it (strings without their delays; empty, false or -1 when absent).
struct Capabilities {
  // Made and destroyed in one place, not inline wherever one is.
  Capabilities();
  ~Capabilities();
  Capabilities(const Capabilities&) = delete;
  Capabilities& operator=(const Capabilities&) = delete;

  // Moves: cursor address, home, column address, right, left, down, up by a count, one left,
  // one right, one up, carriage return, one down.
  std::string cup, home, hpa, cuf, cub, cud, cuu, cub1, cuf1, cuu1, cr, cud1;
  // Drawing: clear, erase characters, erase to the end of the line, tab, repeat a character,
  // attributes off, bold, blink, reverse, colours (ANSI and
  // the older pair), the line-drawing set in and out and its glyphs, automatic margins off
  // and on, insert mode off.
  std::string clear, ech, el, ht, rep, sgr0, bold, blink, rev, setaf, setab, setf, setb, smacs, rmacs, acsc,
      rmam, smam, rmir;
  // Modes: the alternate screen in and out, the line-drawing set enabled, keypad mode in and
  // out, the cursor hidden, normal and very visible, the scroll region, bracketed paste off,
  // the cursor's shape and its reset, the bell, and the mouse's key and reporting.
  std::string smcup, rmcup, enacs, smkx, rmkx, civis, cnorm, cvvis, csr, BD, Ss, Se, bel, kmous,
      XM;
  bool am = false, xenl = false, bce = false;
  // colors, lines, cols, it (the columns between the tab stops the terminal starts with)
  int colors = -1, defaultLines = -1, defaultColumns = -1, tabStops = -1;
};
// Fills `into` with the loaded description's capabilities.
void lookUp(Capabilities& into);

}  // namespace modemenu::terminfo
