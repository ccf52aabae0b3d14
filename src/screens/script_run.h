#pragma once

#include <string>
#include <utility>

#include "console/console.h"
#include "console/terminal/script_terminal.h"
#include "screens/session.h"

namespace modemenu {

enum class ScriptOutcome { Ended, Waiting };

// Runs the screens from `first` until the program ends, or until it waits for a key when the
// script terminal behind the session has none left. An end is kept in `end`.
ScriptOutcome runUntilScriptEnds(Session& session, Screen first, ProgramEnd& end);

// The whole program in the current directory on a terminal of type `ScriptedTerminal` (the
// script terminal, or one built on it that probes or feeds it), for the tests, benchmarks,
// fuzz target and tools that drive the real screens.
template <class ScriptedTerminal = ScriptTerminal>
class ScriptRun {
 public:
  using Outcome = ScriptOutcome;

  explicit ScriptRun(std::string commandLine = "")
      : console(terminal, std::move(commandLine)),
        session(console, settingsFromCommandTail(console.commandTail())) {}

  // From start-up, or from `first`, until the program ends or the script runs out.
  Outcome run() { return runFrom(setUpProfile(session)); }
  Outcome runFrom(Screen first) { return runUntilScriptEnds(session, first, end); }
  const ScreenModel& screen() const { return console.screen(); }

  ScriptedTerminal terminal;
  Console console;
  Session session;
  ProgramEnd end;  // how the program ended, once it has
};

}  // namespace modemenu
