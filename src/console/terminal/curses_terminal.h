#pragma once

#include <array>
#include <map>
#include <unordered_map>
#include <utility>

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
  // One thing read from the keyboard: a character, or a curses key code.
  struct Input {
    bool isKeyCode;
    unsigned value;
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
  void decode(const std::vector<Input>& inputs, std::deque<KeyName>& keys);
  static std::size_t skipUnknownSequence(const std::vector<Input>& inputs, std::size_t at);
  void decodeCharacter(unsigned value, std::deque<KeyName>& keys);
  void decodeKeyCode(unsigned code, std::deque<KeyName>& keys);
  short colourPair(short fg, short bg);
  unsigned cellAttributes(const Cell& cell, short& pair);

  ::screen* screen_ = nullptr;
  Picture picture_;
  bool havePicture_ = false;
  Layout painted_;
  bool noticeShown_ = false;
  int colours_ = 0;  // 0 (none), 8 or 16: how the palette can be shown
  bool utf8_ = true;
  std::map<std::pair<short, short>, short> pairs_;
  std::unordered_map<unsigned, KeyName> keyMap_;
  std::optional<CursorShape> cursorShown_;
  std::string cursorStyle_;  // the terminal's cursor-shape capability, if it has one
};

}  // namespace modemenu
