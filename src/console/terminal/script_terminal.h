#pragma once

#include <chrono>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "console/terminal.h"

namespace modemenu {

// The terminal of the tests: keys come from a script, time from a virtual clock that moves
// only while the program waits, and what was shown can be read back.
class ScriptTerminal : public Terminal {
 public:
  // Thrown when the program waits for a key and the script has none left.
  struct Exhausted {};

  // A key that arrives `delay` after the program first waits with it next in the script;
  // with no delay it is already waiting.
  void feed(KeyName key, std::chrono::milliseconds delay = {}) { feedInput(std::move(key), delay); }
  void feedFunctionKey(int n, std::chrono::milliseconds delay = {}) { feed(functionKey(n), delay); }
  // Each byte of `text` as a character key.
  void type(std::string_view text);
  // A left click on a cell of the screen; dropped on arrival unless clicks are wanted then.
  void feedClick(int row, int column, std::chrono::milliseconds delay = {}) {
    feedInput(Click{row, column}, delay);
  }
  bool scriptDone() const { return script_.empty(); }

  void show(const ScreenModel& screen, CursorShape cursor) override;
  bool takeKey(InputQueue& inputs) override;
  void waitForKeys(InputQueue& inputs, std::optional<Clock::time_point> deadline) override;
  Clock::time_point now() override { return now_; }
  void beep() override { ++beeps_; }
  ProgramRun runProgram(const std::string& path, const std::vector<std::string>& argv) override;
  void endWith(std::string_view text) override { lastWords_ = text; }

  // When false, programs are only recorded, never started.
  void setExecutePrograms(bool execute) { executePrograms_ = execute; }
  const std::vector<std::vector<std::string>>& programsRun() const { return programsRun_; }
  int beeps() const { return beeps_; }
  int showCount() const { return shows_; }
  CursorShape lastCursor() const { return cursor_; }
  Clock::duration elapsed() const { return now_ - Clock::time_point{}; }
  // What the program said it ends with (endWith), empty if it said nothing.
  const std::string& lastWords() const { return lastWords_; }

 private:
  struct ScriptedKey {
    KeyOrClick input;
    std::chrono::milliseconds delay;
    std::optional<Clock::time_point> due;
  };
  void feedInput(KeyOrClick input, std::chrono::milliseconds delay);
  bool frontIsDue() const;

  std::deque<ScriptedKey> script_;
  Clock::time_point now_{};
  int beeps_ = 0;
  int shows_ = 0;
  CursorShape cursor_ = CursorShape::Hidden;
  bool executePrograms_ = true;
  std::vector<std::vector<std::string>> programsRun_;
  std::string lastWords_;
};

}  // namespace modemenu
