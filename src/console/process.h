#pragma once

#include <string>
#include <vector>

namespace modemenu {

enum class ChildOutput { Inherit, Discard };

// How a run of a program went: no process could be created, the process could not execute
// the program (not a program, no permission), or the program ran to its end.
enum class ProgramRun { NotStarted, NotExecutable, Ran };

// Starts the program at `path` with `argv` (argv[0] included), no shell in between, with
// default signal dispositions, and waits for it.
ProgramRun spawnAndWait(const std::string& path, const std::vector<std::string>& argv,
                        ChildOutput output);

}  // namespace modemenu
