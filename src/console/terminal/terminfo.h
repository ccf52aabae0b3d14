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

}  // namespace modemenu::terminfo
