#pragma once

#include <string>

namespace modemenu {

// Upper-casing as the old system did it: only a to z become A to Z; every other byte, the
// accented letters of code page 437 included, stays as it is.
inline std::string upperCased(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return text;
}

}  // namespace modemenu
