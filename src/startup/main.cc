// The program's entry: the command line, the real terminal, then the screens.

#include <csignal>
#include <string>

#include "console/terminal/curses_terminal.h"
#include "startup/session.h"

int main(int argc, char** argv) {
  using namespace modemenu;
  // A file-size limit then shows as a failed write instead of killing the program.
  std::signal(SIGXFSZ, SIG_IGN);

  std::string commandLine;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) commandLine += ' ';
    commandLine += argv[i];
  }

  CursesTerminal terminal;
  Console console(terminal, commandLine);
  Session session(console, settingsFromCommandTail(console.commandTail()));
  runScreens(session, setUpProfile(session));
  return 0;
}
