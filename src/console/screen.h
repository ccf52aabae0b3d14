#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace modemenu {

inline constexpr int kRows = 25;
inline constexpr int kColumns = 80;
inline constexpr int kTextWindowRows = 24;  // rows 1..24 scroll; row 25 never does

// One character cell: a code page 437 byte and a PC colour pair.
// fg is 0..31 (16..31 blink), bg is 0..7.
struct Cell {
  std::uint8_t ch = ' ';
  std::uint8_t fg = 7;
  std::uint8_t bg = 0;
  bool operator==(const Cell&) const = default;
};

// The 80 x 25 text screen with the writing, wrapping and scrolling rules of a PC text
// display. Rows and columns count from 1. It knows nothing of any real terminal.
//
// Beside its character and colours, every cell carries a key tag: the function key 1..10
// whose label it belongs to, or 0. A written cell takes the tag in force, as it takes the
// colour pair, so a label that is overwritten or scrolled away takes its tag with it.
class ScreenModel {
 public:
  ScreenModel();

  void clearScreen();
  void setColour(int fg, int bg);        // fails (throws Failure) outside fg 0..31, bg 0..15
  void moveCursor(int row, int column);  // fails outside 1..25, 1..80
  // The key tag that cells written from now on take: 1..10, or 0 for none.
  void setKeyTag(int key) { keyTag_ = static_cast<std::uint8_t>(key); }
  void printText(std::string_view text);
  void printLine(std::string_view text);
  void lineEnd();

  // One character written at the cursor with the rules of printText.
  void putCharacter(std::uint8_t ch);
  // Rows 1..24 move up by one; row 24 becomes blank in the current colour pair.
  void scrollTextWindow();
  // One cell written in the current colour pair, the cursor left where it is.
  void writeCell(int row, int column, std::uint8_t ch);

  const Cell& cell(int row, int column) const;
  const std::array<Cell, kColumns>& rowCells(int row) const { return rowAt(row).cells; }
  // The function key whose label holds the cell, or 0.
  int keyTag(int row, int column) const;
  // The bytes of one row, 80 of them.
  std::string rowBytes(int row) const;
  int cursorRow() const { return row_; }
  int cursorColumn() const { return column_; }
  bool pendingWrap() const { return pendingWrap_; }
  int foreground() const { return fg_; }
  int background() const { return bg_; }
  // How many times rows 1..24 have scrolled; lets a backend scroll instead of repainting.
  std::uint64_t scrollCount() const { return scrolls_; }
  // How many times the screen has been cleared; tells a backend that a new screen began.
  std::uint64_t clearCount() const { return clears_; }

 private:
  struct Row {
    std::array<Cell, kColumns> cells;
    std::array<std::uint8_t, kColumns> keyTags;
  };
  Row& rowAt(int row);
  const Row& rowAt(int row) const;
  void blankRow(Row& row) const;  // blanks in the current colour pair, no key tags
  void write(Row& row, int column, std::uint8_t ch) const;
  std::string_view skipRowsScrolledAway(std::string_view text);

  // Rows 1..24 are a ring, so scrolling moves no cells; row 25 stands apart.
  std::array<Row, kTextWindowRows> window_;
  int windowTop_ = 0;  // index in window_ of row 1
  Row bottomRow_;
  int row_ = 1;
  int column_ = 1;
  bool pendingWrap_ = false;
  std::uint8_t fg_ = 7;
  std::uint8_t bg_ = 0;
  std::uint8_t keyTag_ = 0;
  std::uint64_t scrolls_ = 0;
  std::uint64_t clears_ = 0;
};

}  // namespace modemenu
