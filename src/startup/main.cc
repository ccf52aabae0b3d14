// The program's entry: the command line, the real terminal, then the screens.

#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <string>
#include <string_view>

#include "console/terminal/line_terminal.h"
#include "console/terminal/tty_terminal.h"
#include "console/write_all.h"
#include "screens/screens.h"
#include "startup/command_line.h"

namespace {

using modemenu::writeAll;

// Writes an option's answer and gives the exit status: `status`, or 1 when the answer
// could not be written (a full disk, a closed output), which a script must not miss.
int writeAnswer(const std::string& out, const std::string& err, int status) {
  writeAll(STDERR_FILENO, err);
  if (writeAll(STDOUT_FILENO, out)) return status;
  const std::string failure = std::string("modemenu: cannot write the output: ") +
                              std::strerror(errno) + '\n';
  writeAll(STDERR_FILENO, failure);
  return 1;
}

// The line mode where asked for or where the terminal cannot place its cursor; else the
// picture on the terminal (which throws std::runtime_error where there is none).
std::unique_ptr<modemenu::Terminal> openTerminal(bool plain) {
  using namespace modemenu;
  if (plain || needsLineMode(std::getenv("TERM"))) return std::make_unique<LineTerminal>();
  return std::make_unique<TtyTerminal>();
}

}  // namespace

int main(int argc, char** argv) {
  using namespace modemenu;
  // A file-size limit then shows as a failed write instead of killing the program.
  std::signal(SIGXFSZ, SIG_IGN);

  // Options are answered before the terminal is touched.
  const CommandLine commandLine = readCommandLine({argv + 1, argv + argc});
  // Answered with plain writes: streams would bring the C++ library's locale with them.
  std::string out, err;
  if (std::optional<int> status = answerOption(commandLine, out, err)) {
    return writeAnswer(out, err, *status);
  }

  ProgramEnd end;
  try {
    const std::unique_ptr<Terminal> terminal = openTerminal(commandLine.plain);
    Console console(*terminal, commandLine.word);
    Session session(console, withNoColor(settingsFromCommandTail(console.commandTail()),
                                         std::getenv("NO_COLOR")));
    end = runScreens(session, setUpProfile(session));
    // The last screen as the screens left it, drawn only where it stays in sight.
    terminal->leaveOn(console.screen());
  } catch (const std::exception& error) {
    // The terminal is given back by now; the reason goes where the user sees it.
    std::fprintf(stderr, "modemenu: %s\n", error.what());
    return 1;
  } catch (...) {
    std::fputs("modemenu: unexpected error\n", stderr);
    return 1;
  }
  // The terminal is given back by now, so the line stays below the shell's prompt.
  if (!end.report.empty()) writeAll(STDERR_FILENO, end.report + '\n');
  return end.status;
}
