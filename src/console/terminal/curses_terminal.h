#pragma once

#include <array>
#include <unordered_map>
#include <utility>
#include <vector>

#include "console/terminal/painter.h"
#include "console/terminal/terminal.h"

struct screen;  // the curses SCREEN

namespace modemenu {

// The real terminal, through ncursesw. Constructing it takes the terminal over (curses
// mode, no keyboard signals, cursor hidden); destroying it gives the terminal back exactly
// as it was found, as do SIGTERM, SIGHUP and SIGINT sent from outside.
class CursesTerminal : public Terminal {
 public:
  CursesTerminal();
  ~CursesTerminal() override;
  CursesTerminal(const CursesTerminal&) = delete;
  CursesTerminal& operator=(const CursesTerminal&) = delete;

  void show(const ScreenModel& screen, CursorShape cursor) override;
  void takeKeys(std::deque<KeyName>& keys) override;
  void waitForKeys(std::deque<KeyName>& keys, std::optional<Clock::time_point> deadline) override;
  Clock::time_point now() override { return Clock::now(); }
  void beep() override;
  ProgramRun runProgram(const std::string& path, const std::vector<std::string>& argv) override;

 private:
  // The last picture asked for, kept so that it can be drawn again after a resize.
  struct Picture {
    std::array<Cell, kRows * kColumns> cells{};
    int cursorRow = 1;
    int cursorColumn = 1;
    CursorShape cursor = CursorShape::Hidden;
  };
  // One thing read from the keyboard: a character, or a curses key code; for a mouse
  // report, the cell of the picture clicked, if it was a wanted left click on one.
  struct Input {
    bool isKeyCode;
    unsigned value;
    std::optional<Click> click = std::nullopt;
  };
  // The terminal size the picture or the size notice was last drawn for.
  struct Layout {
    int lines = 0;
    int columns = 0;
    bool operator==(const Layout&) const = default;
  };

  void buildKeyMap();
  void paint();
  void paintPicture();
  void paintSizeNotice();
  void setCursor(CursorShape shape);
  void followTerminalSize();
  std::optional<Click> readClick();
  void decode(const std::vector<Input>& inputs, std::deque<KeyName>& keys);
  static std::size_t skipUnknownSequence(const std::vector<Input>& inputs, std::size_t at);
  void decodeCharacter(unsigned value, std::deque<KeyName>& keys);
  void decodeKeyCode(unsigned code, std::deque<KeyName>& keys);
  Look lookOf(const Cell& cell) const;
  Rendition renditionOf(const Cell& cell) const;
  Look blankLook() const;

  ::screen* screen_ = nullptr;
  Picture picture_;
  bool havePicture_ = false;
  Layout painted_;
  bool noticeShown_ = false;
  int colours_ = 0;  // 0 (none), 8 or 16: how the palette can be shown
  std::string mouseOff_;  // what turns the terminal's mouse reporting off; empty if it has none
  bool utf8_ = true;
  Painter painter_;
  std::vector<Look> wanted_;  // the whole terminal as the last paint asked for it
  std::pair<int, int> cursorPlace_;  // where on the terminal the cursor belongs, from 0
  bool canHideCursor_ = true;
  std::string lineDrawingSet_;  // the terminal's line-drawing glyphs (acsc)
  std::unordered_map<unsigned, KeyName> keyMap_;
  std::optional<CursorShape> cursorShown_;
  std::string cursorStyle_;  // the terminal's cursor-shape capability, if it has one
};

}  // namespace modemenu
