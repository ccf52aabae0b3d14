#pragma once

#include <unistd.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/terminal.h"
#include "console/terminal/input_decoder.h"
#include "console/terminal/line_picture.h"

namespace modemenu {

// Whether the terminal that TERM names (`type`, null when unset) cannot show the picture:
// "dumb", or a description without cursor addressing.
bool needsLineMode(const char* type);

// The terminal of the line mode: each screen printed once as lines of text in the locale's
// character set, each later change as the rows that changed (LinePicture), and the keys
// read a line at a time, from a terminal in its own line mode or from a pipe. It changes
// nothing of the terminal's state, so there is nothing to give back.
class LineTerminal : public Terminal {
 public:
  // Reads lines from `input`, prints to `output`; takes up the locale's character set, and
  // the keys of the terminal that TERM names, where terminfo knows it.
  explicit LineTerminal(int input = STDIN_FILENO, int output = STDOUT_FILENO);

  void show(const ScreenModel& screen, CursorShape cursor) override;
  // Nothing has arrived before the program waits: a line is read only then, so that each
  // line answers the screen printed before it.
  bool takeKey(InputQueue&) override { return false; }
  // Without a deadline reads one line: in line entry its text and Enter, elsewhere the key
  // it names (lineKey), or the key whose bytes it is (F2 pressed, then Enter). At the end of the input the program ends as F10 on the main menu
  // ends it (throws ProgramEnd, status 0). A pause (a deadline) reads nothing, so that the
  // next line goes to the entry asked again, and lasts its time.
  void waitForKeys(InputQueue& inputs, std::optional<Clock::time_point> deadline) override;
  Clock::time_point now() override { return Clock::now(); }
  // The bell, where the output is a terminal; a pipe gets none.
  void beep() override;
  ProgramRun runProgram(const std::string& path, const std::vector<std::string>& argv) override;
  // What the program ends with is printed already, as a changed row.
  void endWith(std::string_view) override {}
  // Printed lines stay, so the last changes are printed as ever.
  void leaveOn(const ScreenModel& screen) override { show(screen, CursorShape::Hidden); }

  // The key a line of code page 437 text names where a screen waits for a key: F1 to F10
  // in any case, or 1 to 9 and 0 (or 10) for F1 to F10; an empty line is Enter, any other
  // its first character. Blanks around it do not count.
  static KeyName lineKey(std::string_view line);

 private:
  std::optional<std::string> readInputLine();
  std::optional<KeyName> pressedKey(std::string_view line);
  std::string fromLocale(std::string_view bytes);
  std::string toLocale(std::string_view cp437) const;

  int input_;
  int output_;
  InputDecoder keys_;
  LinePicture picture_;
};

}  // namespace modemenu
