#include "console/console.h"

#include <cmath>

#include "console/shell.h"

namespace modemenu {

int roundToWhole(double value) { return static_cast<int>(std::lrint(value)); }

Console::Console(Terminal& terminal, std::string commandLine)
    : terminal_(terminal), commandLine_(std::move(commandLine)) {}

KeyName Console::pollKey() {
  terminal_.takeKeys(keys_);
  if (keys_.empty()) return {};
  KeyName key = std::move(keys_.front());
  keys_.pop_front();
  return key;
}

KeyName Console::waitKey() {
  terminal_.takeKeys(keys_);
  if (keys_.empty()) {
    show();
    while (keys_.empty()) terminal_.waitForKeys(keys_, std::nullopt);
  }
  KeyName key = std::move(keys_.front());
  keys_.pop_front();
  return key;
}

void Console::pause(int seconds) {
  // The PC clock ticks 18.2 times a second: s * 18 + s / 5 ticks (2 seconds are 36).
  const int ticks = seconds * 18 + roundToWhole(seconds / 5.0);
  const auto deadline = terminal_.now() + std::chrono::microseconds(
                                              static_cast<long long>(ticks * 1'000'000 / 18.2));
  terminal_.takeKeys(keys_);  // keys already waiting do not end the pause
  show();
  std::deque<KeyName> arrived;
  while (arrived.empty() && terminal_.now() < deadline) terminal_.waitForKeys(arrived, deadline);
  for (KeyName& key : arrived) keys_.push_back(std::move(key));
}

void Console::runCommand(std::string_view commandLine) {
  show();
  runShellCommand(*this, commandLine);
  if (screen_.cursorRow() == kRows) screen_.lineEnd();
}

std::string Console::commandTail() const {
  std::string tail = commandLine_;
  tail.erase(0, tail.find_first_not_of(' ') == std::string::npos ? tail.size()
                                                                  : tail.find_first_not_of(' '));
  for (char& c : tail) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return tail;
}

void Console::endProgram() {
  files_.discard();
  throw ProgramEnd{};
}

}  // namespace modemenu
