#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "console/screen.h"

namespace modemenu {

// The screen model as lines of text, for a terminal that shows text a line at a time: each
// row without the frame's lines, its trailing blanks cut. A screen that has been cleared
// since the last look is a screen shown anew, and all its rows that hold text are to be
// printed; otherwise only those that changed since, rows that scrolled away counted in.
class LinePicture {
 public:
  // The rows to print now, top to bottom, as code page 437 text.
  std::vector<std::string> rowsToPrint(const ScreenModel& screen);

  // A row as text: the frame's lines blank, the trailing blanks cut.
  static std::string rowText(const ScreenModel& screen, int row);

 private:
  void scrollPrinted(std::uint64_t rows);

  std::array<std::string, kRows> printed_;  // what each row held at the last look
  std::optional<std::uint64_t> clears_;     // the model's clears then; none before the first
  std::uint64_t scrolls_ = 0;
};

}  // namespace modemenu
