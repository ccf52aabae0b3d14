#include "console/terminal/terminfo.h"

#ifndef NCURSES_WIDECHAR
#define NCURSES_WIDECHAR 1
#endif
#include <ncursesw/curses.h>
#include <ncursesw/term.h>

#include <cstring>

namespace modemenu::terminfo {
namespace {

// A delay is for tputs to wait, not a character to send.
std::string withoutDelays(const char* text) {
  if (!std::strstr(text, "$<")) return text;
  std::string bytes;
  for (const char* p = text; *p; ++p) {
    const char* close = p[0] == '$' && p[1] == '<' ? std::strchr(p, '>') : nullptr;
    if (close) {
      p = close;
    } else {
      bytes.push_back(*p);
    }
  }
  return bytes;
}

}  // namespace

bool load(const std::string& name) {
  int error = 0;
  // The descriptor only matters for the size, which the owner reads itself.
  return setupterm(name.c_str(), -1, &error) == OK;
}

std::string string(const char* name) {
  const char* value = tigetstr(name);
  if (value == nullptr || value == reinterpret_cast<const char*>(-1)) return {};
  return withoutDelays(value);
}

std::string filledIn(const std::string& format, int a, int b) {
  if (format.empty()) return {};
  const char* text = tiparm(format.c_str(), a, b);
  return text ? withoutDelays(text) : std::string();
}

bool flag(const char* name) { return tigetflag(name) > 0; }

int number(const char* name) {
  const int value = tigetnum(name);
  return value >= 0 ? value : -1;
}

}  // namespace modemenu::terminfo
