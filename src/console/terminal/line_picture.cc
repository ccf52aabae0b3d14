#include "console/terminal/line_picture.h"

#include <algorithm>

namespace modemenu {
namespace {

// The double lines that the frame draws along the edges and under the title row.
bool isFrameGlyph(std::uint8_t ch) {
  switch (ch) {
    case 185: case 186: case 187: case 188: case 200: case 201: case 204: case 205: return true;
    default: return false;
  }
}

bool onFrame(int row, int column) {
  return row == 1 || row == 3 || row == kRows || column == 1 || column == kColumns;
}

}  // namespace

std::string LinePicture::rowText(const ScreenModel& screen, int row) {
  std::string text;
  for (int column = 1; column <= kColumns; ++column) {
    std::uint8_t ch = screen.cell(row, column).ch;
    if (ch == 0 || (onFrame(row, column) && isFrameGlyph(ch))) ch = ' ';
    text.push_back(static_cast<char>(ch));
  }
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

std::vector<std::string> LinePicture::rowsToPrint(const ScreenModel& screen) {
  if (clears_ != screen.clearCount()) {
    printed_ = {};
  } else {
    scrollPrinted(screen.scrollCount() - scrolls_);
  }
  clears_ = screen.clearCount();
  scrolls_ = screen.scrollCount();
  std::vector<std::string> rows;
  for (int row = 1; row <= kRows; ++row) {
    std::string text = rowText(screen, row);
    if (!text.empty() && text != printed_[row - 1]) rows.push_back(text);
    printed_[row - 1] = std::move(text);
  }
  return rows;
}

// Rows 1 to 24 as they stood after the model scrolled `rows` times; row 25 never moves.
void LinePicture::scrollPrinted(std::uint64_t rows) {
  if (rows == 0) return;
  const auto window = printed_.begin() + kTextWindowRows;
  const auto shift = static_cast<long>(std::min<std::uint64_t>(rows, kTextWindowRows));
  std::move(printed_.begin() + shift, window, printed_.begin());
  std::fill(window - shift, window, std::string());
}

}  // namespace modemenu
