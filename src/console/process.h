#pragma once

#include <optional>
#include <string>
#include <vector>

namespace modemenu {

// How a run of a program went: it could not be started for want of a process, memory or
// descriptors, or the kernel refused it (`error` says which); the process could not
// execute the program (not a program, no permission); or the program ran to its end.
struct ProgramRun {
  enum Outcome { NotStarted, NotExecutable, Ran };
  ProgramRun(Outcome outcome, int error = 0) : outcome(outcome), error(error) {}
  Outcome outcome;
  int error;  // the errno of a run NotStarted
};

// Whether `path` leads to a regular file that this user may execute.
bool isExecutableFile(const std::string& path);

// Starts the program at `path` (which holds a '/') with `argv` (argv[0] included), with
// default signal dispositions, and waits for it. No shell comes in between, except that a
// file the kernel cannot load (no "#!" line) is run by /bin/sh as its script, as execvp and
// every shell do, when it looks like text: no machine code's mark, no NUL in its first
// block. The words are never handed to a shell as a command line. `exitStatus`, when
// given, gets the program's status as a shell gives it: its exit code, or 128 and the
// number of the signal that ended it.
ProgramRun spawnAndWait(const std::string& path, const std::vector<std::string>& argv,
                        int* exitStatus = nullptr);

// Why spawnAndWait could not start the executable file at `path`, in a few words for
// people ("its first line ends in CR LF"); none when it can, as far as its first line or
// its headers tell: a "#!" line whose interpreter is there and executable, a program for
// this machine whose parts are all in the file (and its loader there), or a text that the
// shell runs.
std::optional<std::string> whyProgramCannotStart(const std::string& path);

}  // namespace modemenu
