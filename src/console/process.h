#pragma once

#include <string>
#include <vector>

namespace modemenu {

enum class ChildOutput { Inherit, Discard };

// Starts the program at `path` with `argv` (argv[0] included), no shell in between, with
// default signal dispositions, and waits for it. Returns false when no process could be
// created; a program that cannot be executed exits with status 127 after saying so itself.
bool spawnAndWait(const std::string& path, const std::vector<std::string>& argv, ChildOutput output);

}  // namespace modemenu
