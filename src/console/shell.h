#pragma once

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

}  // namespace modemenu
