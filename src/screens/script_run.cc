/*
 * Runs the screens and turns the terminal's Exhausted exception into Waiting, in which case `end`
 * keeps its earlier value.
 */
#include "screens/script_run.h"

namespace modemenu {

ScriptOutcome runUntilScriptEnds(Session& session, Screen first, ProgramEnd& end) {
  try {
    end = runScreens(session, first);
    return ScriptOutcome::Ended;
  } catch (const ScriptTerminal::Exhausted&) {
    return ScriptOutcome::Waiting;
  }
}

}  // namespace modemenu
