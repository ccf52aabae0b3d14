#pragma once

// -C DIR (or -CDIR), as make, git and tar take it: the program works in DIR, whatever else
// the command line asks for. Taken before the other options are read.

#include <optional>
#include <string>
#include <vector>

namespace modemenu {

struct DirectoryOption {
  std::vector<std::string> otherWords;  // the command line without the -C options
  std::optional<int> status;  // the exit status when a -C cannot be followed
};

// Enters, in turn, the directory of each -C among `words` (up to a word "--"), each from
// the one before as git does; what went wrong is appended to `err`.
DirectoryOption followDirectoryOptions(const std::vector<std::string>& words, std::string& err);

// Enters `directory`: none, or 1 with the reason appended to `err`.
std::optional<int> enterDirectory(const std::string& directory, std::string& err);

}  // namespace modemenu
