#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/failure.h"

namespace modemenu {

// The current directory's path, or nothing when it cannot be found (it was removed).
std::string currentDirectory();

// The entries of the current directory that match `name` without regard to case (the exact
// spelling among them) and that `accepted`, when given, accepts; none when the directory
// cannot be read. Both lookups of names use it: the files' (one match, or an exact one) and
// the shell's (executables only).
std::vector<std::string> entriesIgnoringCase(
    std::string_view name, const std::function<bool(const std::string&)>& accepted = {});

namespace diskio {

// Fails unless `name` is one entry's name: not empty, no '/', no NUL byte, not too long.
void requireValidName(Operation operation, std::string_view name);

// The directory entry that `name` stands for: the exact spelling if an entry has it, else
// the one entry equal to it without regard to case. Nothing when no entry matches; several
// case-blind matches without an exact one make the name invalid. The directory is read only
// when the exact name is not found at once, since it may hold many thousands of mode files.
std::optional<std::string> resolveName(Operation operation, std::string_view name);

}  // namespace diskio
}  // namespace modemenu
