#include "console/keys.h"

#include <string_view>

#include "console/text.h"

namespace modemenu::scan {

namespace {

// The letter keys of a PC keyboard, row by row, with the scan code of each row's first key.
struct KeyRow {
  std::string_view letters;
  std::uint8_t first;
};
constexpr KeyRow kLetterRows[] = {{"qwertyuiop", 16}, {"asdfghjkl", 30}, {"zxcvbnm", 44}};

}  // namespace

std::uint8_t altLetter(char letter) {
  const char lower = lowerAscii(letter);
  for (const KeyRow& row : kLetterRows) {
    auto at = row.letters.find(lower);
    if (at != std::string_view::npos) return static_cast<std::uint8_t>(row.first + at);
  }
  return 0;
}

bool isAltLetter(std::uint8_t code) {
  for (const KeyRow& row : kLetterRows) {
    if (code >= row.first && code < row.first + row.letters.size()) return true;
  }
  return false;
}

}  // namespace modemenu::scan
