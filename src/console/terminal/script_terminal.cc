#include "console/terminal/script_terminal.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

#include "console/process.h"

namespace modemenu {
namespace {

// While it lives, standard input, output and error are /dev/null, so that a program run from
// a script neither waits for the test's input nor writes over its output.
class StandardStreamsSilenced {
 public:
  StandardStreamsSilenced() {
    const int null = open("/dev/null", O_RDWR | O_CLOEXEC);
    for (int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
      kept_[fd] = fcntl(fd, F_DUPFD_CLOEXEC, 3);
      if (null >= 0) dup2(null, fd);
    }
    if (null >= 0) close(null);
  }
  ~StandardStreamsSilenced() {
    for (int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
      if (kept_[fd] < 0) continue;
      dup2(kept_[fd], fd);
      close(kept_[fd]);
    }
  }
  StandardStreamsSilenced(const StandardStreamsSilenced&) = delete;
  StandardStreamsSilenced& operator=(const StandardStreamsSilenced&) = delete;

 private:
  int kept_[3] = {-1, -1, -1};
};

}  // namespace

void ScriptTerminal::feedInput(KeyOrClick input, std::chrono::milliseconds delay) {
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

bool ScriptTerminal::takeKey(InputQueue& inputs) {
  if (script_.empty() || !frontIsDue()) return false;
  if (menuKeyWait() || !std::holds_alternative<Click>(script_.front().input)) {
    inputs.push_back(std::move(script_.front().input));
  }
  script_.pop_front();
  return true;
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
  std::fflush(nullptr);  // what the test wrote so far goes to its own output
  const StandardStreamsSilenced silenced;
  return spawnAndWait(path, argv);
}

}  // namespace modemenu
