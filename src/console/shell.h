#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/keys.h"
#include "console/process.h"
#include "console/terminal.h"

namespace modemenu {

// What the shell needs of the console it runs in: text at the cursor, a key, a pause, and
// a program run with the terminal handed over.
class ShellHost {
 public:
  virtual void printText(std::string_view text) = 0;
  virtual void printLine(std::string_view text) = 0;
  virtual KeyName waitKey(CursorShape cursor) = 0;
  // A pause whose early-ending key is dropped, so that it acts on no screen.
  virtual void pauseDroppingKey(int seconds) = 0;
  virtual ProgramRun runProgram(const std::string& path, const std::vector<std::string>& argv) = 0;

 protected:
  ~ShellHost() = default;
};

// Runs one command line as the old command shell did: the command name ends at the first
// blank or '/'; DIR is built in, anything else is a program looked up in the current
// directory, then on PATH, and run without any shell in between (a script without a "#!"
// line excepted, see spawnAndWait). A command that cannot be found or executed prints the
// shell's one-line message and leaves it on the screen for a 2-second pause. Fails (throws
// Failure) only for a line over 124 characters or when no process can be created.
void runShellCommand(ShellHost& host, std::string_view commandLine);

// The program that the command `name` starts, as a path: an executable file of the current
// directory so named (without regard to case), else one on PATH. None when neither exists.
std::optional<std::string> findProgram(std::string_view name);
// The program `name` on PATH alone, as the exec family finds it: none where there is none.
std::optional<std::string> findProgramOnPath(std::string_view name);

// Whether `program`, as findProgram gives it, may be run: one of the current directory only
// where it (and a link to it) belongs to the running user, to root or to the directory's
// owner, so that no other user of a shared directory can plant a program that runs as you.
bool mayRun(const std::string& program);

}  // namespace modemenu
