#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace modemenu {

class Console;

// Runs one command line as the old command shell did: the command name ends at the first
// blank or '/'; DIR is built in, anything else is a program looked up in the current
// directory, then on PATH, and run without any shell in between (a script without a "#!"
// line excepted, see spawnAndWait). A command that cannot be found or executed prints the
// shell's one-line message and leaves it on the screen for a 2-second pause. Fails (throws
// Failure) only for a line over 124 characters or when no process can be created.
void runShellCommand(Console& console, std::string_view commandLine);

// The program that the command `name` starts, as a path: an executable file of the current
// directory so named (without regard to case), else one on PATH. None when neither exists.
std::optional<std::string> findProgram(std::string_view name);

}  // namespace modemenu
