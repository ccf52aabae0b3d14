#include "console/terminal/script_terminal.h"

#include "console/process.h"

namespace modemenu {

void ScriptTerminal::feedInput(Input input, std::chrono::milliseconds delay) {
  script_.push_back({std::move(input), delay, std::nullopt});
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

void ScriptTerminal::takeKeys(InputQueue& inputs) {
  while (!script_.empty() && frontIsDue()) {
    if (clicksWanted() || !std::holds_alternative<Click>(script_.front().input)) {
      inputs.push_back(std::move(script_.front().input));
    }
    script_.pop_front();
  }
}

void ScriptTerminal::waitForKeys(InputQueue& inputs, std::optional<Clock::time_point> deadline) {
  const std::size_t waiting = inputs.size();  // inputs already waiting do not end the wait
  takeKeys(inputs);
  if (inputs.size() > waiting) return;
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
  takeKeys(inputs);
}

ProgramRun ScriptTerminal::runProgram(const std::string& path, const std::vector<std::string>& argv) {
  programsRun_.push_back(argv);
  if (!executePrograms_) return ProgramRun::Ran;
  return spawnAndWait(path, argv, ChildOutput::Discard);
}

}  // namespace modemenu
