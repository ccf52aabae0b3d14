#include "console/keys.h"

#include <string_view>

#include "console/text.h"

namespace modemenu::scan {

std::uint8_t altLetter(char letter) {
  // The letter keys of a PC keyboard, row by row, with the scan code of each row's first key.
  struct KeyRow { std::string_view letters; std::uint8_t first; };
  static constexpr KeyRow rows[] = {{"qwertyuiop", 16}, {"asdfghjkl", 30}, {"zxcvbnm", 44}};
  const char lower = lowerAscii(letter);
  for (const KeyRow& row : rows) {
    auto at = row.letters.find(lower);
    if (at != std::string_view::npos) return static_cast<std::uint8_t>(row.first + at);
  }
  return 0;
}

}  // namespace modemenu::scan
