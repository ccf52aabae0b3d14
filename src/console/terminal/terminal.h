#pragma once

#include <chrono>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "console/keys.h"
#include "console/process.h"
#include "console/screen.h"

namespace modemenu {

enum class CursorShape { Hidden, Underline, Block };

// A left click of the mouse on the cell at (row, column) of the screen model, as a terminal
// reports it among the keys: NUL, 255, row, column. It is no KeyName: the console turns it
// into the key of the label clicked, and no screen ever sees one.
struct Click {
  int row;
  int column;
};
inline KeyName clickInput(Click at) {
  return KeyName{'\0', '\xff', static_cast<char>(at.row), static_cast<char>(at.column)};
}
inline std::optional<Click> clickOf(const KeyName& input) {
  if (input.size() != 4 || input[0] != '\0' || input[1] != '\xff') return std::nullopt;
  return Click{static_cast<unsigned char>(input[2]), static_cast<unsigned char>(input[3])};
}

// What stands behind the console: a display that shows the screen model, a keyboard, a
// clock and a way to hand the terminal to another program. One real implementation
// (curses) and one for tests (script).
class Terminal {
 public:
  using Clock = std::chrono::steady_clock;

  virtual ~Terminal() = default;

  // Brings the display up to date with the model in one flush, the cursor shown as asked.
  virtual void show(const ScreenModel& screen, CursorShape cursor) = 0;
  // Appends every key that has arrived to `keys`, without waiting.
  virtual void takeKeys(std::deque<KeyName>& keys) = 0;
  // Waits until at least one more key has arrived (appending it to `keys`; keys already in
  // `keys` do not count) or `deadline` has passed; no deadline waits however long it takes.
  virtual void waitForKeys(std::deque<KeyName>& keys, std::optional<Clock::time_point> deadline) = 0;
  virtual Clock::time_point now() = 0;
  virtual void beep() = 0;
  // Runs the program at `path` with `argv` (argv[0] included) and waits for it, the terminal
  // handed over meanwhile.
  virtual ProgramRun runProgram(const std::string& path, const std::vector<std::string>& argv) = 0;

  // Whether left clicks are reported among the keys (see clickInput) or dropped. The
  // console wants them only while a screen waits for a function key, so that no other wait
  // (line entry, a pause, "any key") ever sees one.
  void setClicksWanted(bool wanted) { clicksWanted_ = wanted; }

 protected:
  bool clicksWanted() const { return clicksWanted_; }

 private:
  bool clicksWanted_ = false;
};

}  // namespace modemenu
