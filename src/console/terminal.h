#pragma once

#include <chrono>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "console/keys.h"
#include "console/process.h"
#include "console/screen.h"

namespace modemenu {

enum class CursorShape { Hidden, Underline, Block };

// A left click of the mouse on the cell at (row, column) of the screen model. It is no
// KeyName: the console turns it into the key of the label clicked, and no screen ever sees
// one.
struct Click {
  int row;
  int column;
  bool operator==(const Click&) const = default;
};

// One thing the user did: a key pressed or a click, in the order they came.
using KeyOrClick = std::variant<KeyName, Click>;
using InputQueue = std::deque<KeyOrClick>;

// What stands behind the console: a display that shows the screen model, a keyboard, a
// clock and a way to hand the terminal to another program. One real implementation
// (a terminal device) and one for tests (script).
class Terminal {
 public:
  using Clock = std::chrono::steady_clock;

  virtual ~Terminal() = default;

  // Brings the display up to date with the model in one flush, the cursor shown as asked.
  virtual void show(const ScreenModel& screen, CursorShape cursor) = 0;
  // Takes the next input that has arrived, without waiting and reading nothing beyond it,
  // so that what follows stays in the terminal's own queue (for a command started next):
  // appends it to `inputs` unless it is dropped (a click nobody wants). False when none
  // has arrived.
  virtual bool takeKey(InputQueue& inputs) = 0;
  // Appends every input that has arrived to `inputs`, without waiting.
  void takeKeys(InputQueue& inputs) {
    while (takeKey(inputs)) {
    }
  }
  // Waits until at least one more input has arrived (appending it to `inputs`; inputs
  // already there do not count) or `deadline` has passed; no deadline waits however long
  // it takes.
  virtual void waitForKeys(InputQueue& inputs, std::optional<Clock::time_point> deadline) = 0;
  virtual Clock::time_point now() = 0;
  virtual void beep() = 0;
  // Runs the program at `path` with `argv` (argv[0] included) and waits for it, the terminal
  // handed over meanwhile.
  virtual ProgramRun runProgram(const std::string& path, const std::vector<std::string>& argv) = 0;
  // The program is about to end with `text` as the last thing it wrote. Where the picture
  // goes away with the program (an alternate screen), the text and a line end are written
  // again on the screen the user gets back, so that the reason stays in sight.
  virtual void endWith(std::string_view text) = 0;
  // The program ends on `screen`: a backend draws it where it stays in sight afterwards.
  virtual void leaveOn(const ScreenModel&) {}

  // Whether a screen waits for a function key (the console's waitMenuKey). Only then are
  // left clicks reported among the inputs, rather than dropped, so that no other wait (line
  // entry, a pause, "any key") ever sees one.
  void setMenuKeyWait(bool waiting) { menuKeyWait_ = waiting; }
  // Whether the console collects a line of text (readLine): a backend that reads whole
  // lines then takes one as that text, elsewhere as the name of a key.
  void setLineEntry(bool collecting) { lineEntry_ = collecting; }

 protected:
  bool menuKeyWait() const { return menuKeyWait_; }
  bool lineEntry() const { return lineEntry_; }

 private:
  bool menuKeyWait_ = false;
  bool lineEntry_ = false;
};

}  // namespace modemenu
