#include "console/terminal/script_terminal.h"

#include "console/process.h"

namespace modemenu {

void ScriptTerminal::feed(KeyName key, std::chrono::milliseconds delay) {
  script_.push_back({std::move(key), delay, std::nullopt});
}

void ScriptTerminal::type(std::string_view text) {
  for (char c : text) feed(characterKey(c));
}

void ScriptTerminal::show(const ScreenModel&, CursorShape cursor) {
  ++shows_;
  cursor_ = cursor;
}

bool ScriptTerminal::frontIsDue() const {
  const ScriptedKey& next = script_.front();
  return next.delay.count() == 0 || (next.due && *next.due <= now_);
}

void ScriptTerminal::takeKeys(std::deque<KeyName>& keys) {
  while (!script_.empty() && frontIsDue()) {
    if (clicksWanted() || !clickOf(script_.front().key)) {
      keys.push_back(std::move(script_.front().key));
    }
    script_.pop_front();
  }
}

void ScriptTerminal::waitForKeys(std::deque<KeyName>& keys, std::optional<Clock::time_point> deadline) {
  const std::size_t waiting = keys.size();  // keys already waiting do not end the wait
  takeKeys(keys);
  if (keys.size() > waiting) return;
  if (script_.empty()) {
    if (!deadline) throw Exhausted{};
    if (*deadline > now_) now_ = *deadline;
    return;
  }
  ScriptedKey& next = script_.front();
  if (!next.due) next.due = now_ + next.delay;
  if (deadline && *deadline < *next.due) {
    if (*deadline > now_) now_ = *deadline;
    return;
  }
  now_ = *next.due;
  takeKeys(keys);
}

ProgramRun ScriptTerminal::runProgram(const std::string& path, const std::vector<std::string>& argv) {
  programsRun_.push_back(argv);
  if (!executePrograms_) return ProgramRun::Ran;
  return spawnAndWait(path, argv, ChildOutput::Discard);
}

}  // namespace modemenu
