// The program's entry: the command line, the real terminal, then the screens.

#include <csignal>
#include <exception>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>

#include "console/terminal/tty_terminal.h"
#include "screens/screens.h"
#include "startup/command_line.h"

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
    std::fputs(out.str().c_str(), stdout);
    std::fputs(err.str().c_str(), stderr);
    return *status;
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
