#include "console/screen.h"

#include "console/failure.h"

namespace modemenu {

ScreenModel::ScreenModel() { clearScreen(); }

void ScreenModel::blankRow(Row& row) const {
  row.cells.fill(Cell{' ', fg_, bg_});
  row.keyTags.fill(0);
}

void ScreenModel::write(Row& row, int column, std::uint8_t ch) const {
  row.cells[column - 1] = Cell{ch, fg_, bg_};
  row.keyTags[column - 1] = keyTag_;
}

ScreenModel::Row& ScreenModel::rowAt(int row) {
  if (row == kRows) return bottomRow_;
  return window_[(windowTop_ + row - 1) % kTextWindowRows];
}

const ScreenModel::Row& ScreenModel::rowAt(int row) const {
  return const_cast<ScreenModel*>(this)->rowAt(row);
}

const Cell& ScreenModel::cell(int row, int column) const { return rowAt(row).cells[column - 1]; }

int ScreenModel::keyTag(int row, int column) const { return rowAt(row).keyTags[column - 1]; }

std::string ScreenModel::rowBytes(int row) const {
  std::string bytes;
  bytes.reserve(kColumns);
  for (const Cell& c : rowAt(row).cells) bytes.push_back(static_cast<char>(c.ch));
  return bytes;
}

void ScreenModel::clearScreen() {
  for (Row& r : window_) blankRow(r);
  blankRow(bottomRow_);
  row_ = 1;
  column_ = 1;
  pendingWrap_ = false;
  ++clears_;
}

void ScreenModel::setColour(int fg, int bg) {
  if (fg < 0 || fg > 31 || bg < 0 || bg > 15) throw Failure(Operation::Draw, "", Cause::OutOfRange);
  fg_ = static_cast<std::uint8_t>(fg);
  bg_ = static_cast<std::uint8_t>(bg % 8);
}

void ScreenModel::moveCursor(int row, int column) {
  if (row < 1 || row > kRows || column < 1 || column > kColumns) {
    throw Failure(Operation::Draw, "", Cause::OutOfRange);
  }
  row_ = row;
  column_ = column;
  pendingWrap_ = false;
}

void ScreenModel::scrollTextWindow() {
  blankRow(window_[windowTop_]);  // the old row 1 becomes the new row 24
  windowTop_ = (windowTop_ + 1) % kTextWindowRows;
  ++scrolls_;
}

void ScreenModel::writeCell(int row, int column, std::uint8_t ch) {
  write(rowAt(row), column, ch);
}

void ScreenModel::lineEnd() {
  if (row_ >= kTextWindowRows) {
    scrollTextWindow();
    row_ = kTextWindowRows;
  } else {
    ++row_;
  }
  column_ = 1;
  pendingWrap_ = false;
}

void ScreenModel::putCharacter(std::uint8_t ch) {
  if (pendingWrap_) lineEnd();
  write(rowAt(row_), column_, ch);
  if (column_ == kColumns) {
    pendingWrap_ = true;
  } else {
    ++column_;
  }
}

// At a deferred wrap that leads to row 24, the rest of the text fills whole rows from
// there, and every row but the last 24 of them scrolls out of the window before the text
// ends: those rows are only counted as scrolls, so a text of megabytes costs no more than
// the screenful that stays.
std::string_view ScreenModel::skipRowsScrolledAway(std::string_view text) {
  if (!pendingWrap_ || row_ < kTextWindowRows - 1) return text;
  const std::size_t rows = (text.size() + kColumns - 1) / kColumns;
  if (rows <= static_cast<std::size_t>(kTextWindowRows)) return text;
  const std::size_t skipped = rows - kTextWindowRows;
  // Each skipped row but the first scrolls; the first scrolls only when the wrap leaves the
  // last row of the window (or row 25) rather than row 23.
  scrolls_ += skipped - 1 + (row_ >= kTextWindowRows ? 1 : 0);
  row_ = kTextWindowRows;
  return text.substr(skipped * kColumns);
}

void ScreenModel::printText(std::string_view text) {
  while (!text.empty()) {
    if (pendingWrap_) text = skipRowsScrolledAway(text);
    putCharacter(static_cast<std::uint8_t>(text.front()));
    text.remove_prefix(1);
  }
}

void ScreenModel::printLine(std::string_view text) {
  printText(text);
  lineEnd();
}

}  // namespace modemenu
