#pragma once

#include "console/terminal/terminal.h"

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
  bool runProgram(const std::string& path, const std::vector<std::string>& argv) override;
};

}  // namespace modemenu
