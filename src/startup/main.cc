// The program's entry: the command line, the real terminal, then the screens.

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <sstream>
#include <string>

#include "console/terminal/tty_terminal.h"
#include "screens/screens.h"
#include "startup/command_line.h"

namespace {

// Writes an option's answer and gives the exit status: `status`, or 1 when the answer
// could not be written (a full disk, a closed output), which a script must not miss.
int writeAnswer(const std::string& out, const std::string& err, int status) {
  std::fputs(err.c_str(), stderr);
  if (std::fputs(out.c_str(), stdout) >= 0 && std::fflush(stdout) == 0) return status;
  std::fprintf(stderr, "modemenu: cannot write the output: %s\n", std::strerror(errno));
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace modemenu;
  // A file-size limit then shows as a failed write instead of killing the program.
  std::signal(SIGXFSZ, SIG_IGN);

  // Options are answered before the terminal is touched.
  const CommandLine commandLine = readCommandLine({argv + 1, argv + argc});
  // Answered through string streams: the standard streams would cost memory the menu needs
  // for nothing else.
  std::ostringstream out, err;
  if (std::optional<int> status = answerOption(commandLine, out, err)) {
    return writeAnswer(out.str(), err.str(), *status);
  }

  try {
    TtyTerminal terminal;
    Console console(terminal, commandLine.word);
    Session session(console, withNoColor(settingsFromCommandTail(console.commandTail()),
                                         std::getenv("NO_COLOR")));
    runScreens(session, setUpProfile(session));
    // The last screen as the screens left it: it stays where there is no alternate screen.
    console.show();
  } catch (const std::exception& error) {
    // The terminal is given back by now; the reason goes where the user sees it.
    std::fprintf(stderr, "modemenu: %s\n", error.what());
    return 1;
  } catch (...) {
    std::fputs("modemenu: unexpected error\n", stderr);
    return 1;
  }
  return 0;
}
