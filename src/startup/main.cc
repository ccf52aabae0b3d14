// The program's entry: the command line, the real terminal, then the screens.

#include <csignal>
#include <cstdlib>
#include <iostream>
#include <string>

#include "console/terminal/curses_terminal.h"
#include "startup/command_line.h"
#include "startup/session.h"

int main(int argc, char** argv) {
  using namespace modemenu;
  // A file-size limit then shows as a failed write instead of killing the program.
  std::signal(SIGXFSZ, SIG_IGN);

  // Options are answered before the terminal is touched.
  const CommandLine commandLine = readCommandLine({argv + 1, argv + argc});
  if (std::optional<int> status = answerOption(commandLine, std::cout, std::cerr)) return *status;

  CursesTerminal terminal;
  Console console(terminal, commandLine.word);
  Session session(console, withNoColor(settingsFromCommandTail(console.commandTail()),
                                       std::getenv("NO_COLOR")));
  runScreens(session, setUpProfile(session));
  return 0;
}
