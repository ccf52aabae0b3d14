// readLine: the line editor of the old system, echoing through the screen model.

#include <algorithm>

#include "console/console.h"

namespace modemenu {
namespace {

constexpr std::size_t kMaxField = 255;

bool isWordCharacter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

// The cursor keys that line entry cannot follow, and Alt with a letter, answer with a beep;
// every other key that is not an editing key, the function keys among them, does nothing.
bool beepsInLineEntry(std::uint8_t code) {
  if (code == scan::Up || code == scan::Down || code == scan::PgUp || code == scan::PgDn ||
      code == scan::CtrlHome)
    return true;
  return scan::isAltLetter(code);
}

// The field being typed and where it stands on the screen. Its characters run on from the
// entry point across the row ends; when the end of the field would leave row 24 the text
// window scrolls and the field's first row moves up with it.
class LineEditor {
 public:
  explicit LineEditor(ScreenModel& screen)
      : screen_(screen), startOffset_((screen.cursorRow() - 1) * kColumns + screen.cursorColumn() - 1) {}

  const std::string& field() const { return field_; }
  bool insertMode() const { return insert_; }

  void type(char c) {
    if (insert_ || cursor_ == field_.size()) {
      if (field_.size() >= kMaxField) return refuse();
      field_.insert(field_.begin() + static_cast<long>(cursor_), c);
    } else {
      field_[cursor_] = c;
    }
    ++cursor_;
    redrawFrom(cursor_ - 1, field_.size() - 1);
  }

  void backspace() {
    if (cursor_ > 0) {
      --cursor_;
      erase(cursor_, 1);
    } else if (!field_.empty()) {
      erase(0, 1);
    }
  }
  void deleteUnderCursor() {
    if (cursor_ < field_.size()) erase(cursor_, 1);
  }
  void left() {
    insert_ = false;
    if (cursor_ > 0) --cursor_;
  }
  void right() {
    insert_ = false;
    if (cursor_ < field_.size()) {
      ++cursor_;
    } else if (field_.size() < kMaxField) {
      type(' ');
    } else {
      refuse();
    }
  }
  void home() { insert_ = false, cursor_ = 0; }
  void end() { insert_ = false, cursor_ = field_.size(); }
  void previousWord() {
    insert_ = false;
    while (cursor_ > 0 && !isWordCharacter(field_[cursor_ - 1])) --cursor_;
    while (cursor_ > 0 && isWordCharacter(field_[cursor_ - 1])) --cursor_;
  }
  void nextWord() {
    insert_ = false;
    while (cursor_ < field_.size() && isWordCharacter(field_[cursor_])) ++cursor_;
    while (cursor_ < field_.size() && !isWordCharacter(field_[cursor_])) ++cursor_;
  }
  void toggleInsert() { insert_ = !insert_; }
  void eraseField() {
    insert_ = false;
    erase(0, field_.size());
    cursor_ = 0;
  }
  void eraseToEnd() {
    insert_ = false;
    erase(cursor_, field_.size() - cursor_);
  }
  void tab() {
    std::size_t blanks = 8 - cursor_ % 8;
    for (std::size_t i = 0; i < blanks; ++i) {
      if ((insert_ || cursor_ == field_.size()) && field_.size() >= kMaxField) return refuse();
      type(' ');
    }
  }

  // Leaves the screen's cursor at the entry point.
  void placeCursor() {
    auto [row, column] = position(cursor_);
    screen_.moveCursor(std::clamp(row, 1, kTextWindowRows), column);
  }
  void placeCursorAtEnd() {
    auto [row, column] = position(field_.size());
    screen_.moveCursor(std::clamp(row, 1, kTextWindowRows), column);
  }
  bool refused() {
    bool was = refused_;
    refused_ = false;
    return was;
  }

 private:
  struct Position { int row; int column; };
  Position position(std::size_t index) const {
    long offset = startOffset_ + static_cast<long>(index);
    long row = offset >= 0 ? offset / kColumns : (offset - kColumns + 1) / kColumns;
    return {static_cast<int>(row) + 1, static_cast<int>(offset - row * kColumns) + 1};
  }

  void refuse() { refused_ = true; }

  void erase(std::size_t from, std::size_t count) {
    std::size_t oldSize = field_.size();
    field_.erase(from, count);
    redrawFrom(from, oldSize - 1);
  }

  // Redraws the cells of field positions first..last (blanks past the field's end), then
  // scrolls while the cell after the field's end would lie below row 24: a character that
  // lands in column 80 performs the line end at once.
  void redrawFrom(std::size_t first, std::size_t last) {
    for (std::size_t i = first; i <= last && last != std::string::npos; ++i) {
      auto [row, column] = position(i);
      if (row < 1 || row > kTextWindowRows) continue;
      screen_.writeCell(row, column, i < field_.size() ? static_cast<std::uint8_t>(field_[i]) : ' ');
    }
    while (position(field_.size()).row > kTextWindowRows) {
      screen_.scrollTextWindow();
      startOffset_ -= kColumns;
    }
  }

  ScreenModel& screen_;
  long startOffset_;  // cell offset of the field's first character from row 1, column 1
  std::string field_;
  std::size_t cursor_ = 0;
  bool insert_ = false;
  bool refused_ = false;
};

void applyExtendedKey(LineEditor& editor, std::uint8_t code, Terminal& terminal) {
  switch (code) {
    case scan::Del: editor.deleteUnderCursor(); break;
    case scan::Left: editor.left(); break;
    case scan::Right: editor.right(); break;
    case scan::Home: editor.home(); break;
    case scan::End: editor.end(); break;
    case scan::CtrlLeft: editor.previousWord(); break;
    case scan::CtrlRight: editor.nextWord(); break;
    case scan::Ins: editor.toggleInsert(); break;
    case scan::CtrlEnd: editor.eraseToEnd(); break;
    default:
      if (beepsInLineEntry(code)) terminal.beep();
  }
}

}  // namespace

std::string Console::readLine() {
  WaitFlag collecting(terminal_, &Terminal::setLineEntry);
  LineEditor editor(screen_);
  for (;;) {
    editor.placeCursor();
    KeyName key =
        *nextKey(std::nullopt, editor.insertMode() ? CursorShape::Block : CursorShape::Underline);

    if (isExtended(key)) {
      applyExtendedKey(editor, static_cast<std::uint8_t>(key[1]), terminal_);
    } else if (!key.empty()) {
      char c = key[0];
      switch (c) {
        case key::Enter: return editor.field();
        case key::Backspace: editor.backspace(); break;
        case key::Tab: editor.tab(); break;
        case key::Escape: editor.eraseField(); break;
        case key::CtrlC:
          keys_.clear();
          terminal_.takeKeys(keys_);
          keys_.clear();
          editor.placeCursorAtEnd();
          screen_.printText("*Break*");
          terminal_.endWith("*Break*");
          endProgram();
        default:
          if (static_cast<unsigned char>(c) < 32) {
            terminal_.beep();  // bytes below 32 would end or split fields in the files
          } else {
            editor.type(c);
          }
      }
    }
    if (editor.refused()) terminal_.beep();
  }
}

}  // namespace modemenu
