/*
 * Changes the process's working directory while it scans the words, so a failure midway leaves the
 * earlier changes in force.
 */
#include "startup/directory_option.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace modemenu {

std::optional<int> enterDirectory(const std::string& directory, std::string& err) {
  if (::chdir(directory.c_str()) == 0) return std::nullopt;
  err += "modemenu: cannot enter " + directory + ": " + std::strerror(errno) + '\n';
  return 1;
}

DirectoryOption followDirectoryOptions(const std::vector<std::string>& words, std::string& err) {
  DirectoryOption taken;
  for (std::size_t at = 0; at < words.size(); ++at) {
    const std::string& word = words[at];
    if (word == "--") {
      // The "--" itself is kept, so that a later reader still sees where the options end.
      taken.otherWords.insert(taken.otherWords.end(), words.begin() + at, words.end());
      break;
    }
    if (!word.starts_with("-C")) {
      taken.otherWords.push_back(word);
      continue;
    }
    if (word == "-C" && at + 1 == words.size()) {
      err += "modemenu: -C takes a directory; see 'modemenu --help'\n";
      taken.status = 2;
      return taken;
    }
    // The word after a bare -C is taken whatever it is, even "--"; "-C a -Cb" enters a, then b
    // from there.
    const std::string directory = word == "-C" ? words[++at] : word.substr(2);
    if ((taken.status = enterDirectory(directory, err))) return taken;
  }
  return taken;
}

}  // namespace modemenu
