#pragma once

#include <algorithm>
#include <string>
#include <string_view>

namespace modemenu {

// Case as the old system knew it: only A to Z and a to z have a case; every other byte, the
// accented letters of code page 437 included, stays as it is.

inline char lowerAscii(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

inline std::string upperCased(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return text;
}

inline std::string lowerCased(std::string text) {
  for (char& c : text) c = lowerAscii(c);
  return text;
}

inline bool sameIgnoringCase(std::string_view a, std::string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                    [](char x, char y) { return lowerAscii(x) == lowerAscii(y); });
}

}  // namespace modemenu
