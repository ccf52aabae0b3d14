/*
 * Maps a name to the spelling that an entry of the current directory has, first by an exact lstat,
 * then by a scan that ignores case.
 */
#include "console/disk/names.h"

#include <dirent.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <cerrno>

#include "console/text.h"

namespace modemenu {
namespace diskio {

void requireValidName(Operation operation, std::string_view name) {
  // Length is tested first, so an overlong name with a slash in it gives ENAMETOOLONG, not EINVAL.
  if (name.size() > NAME_MAX) throw Failure(operation, name, ENAMETOOLONG);
  if (name.empty() || name.find('/') != std::string_view::npos ||
      name.find('\0') != std::string_view::npos) {
    throw Failure(operation, name, EINVAL);
  }
}

std::optional<std::string> resolveName(Operation operation, std::string_view name) {
  requireValidName(operation, name);
  const std::string exact(name);
  struct stat status;
  // lstat does not follow links, so a dangling link under the exact name still counts as found.
  if (lstat(exact.c_str(), &status) == 0) return exact;
  const std::vector<std::string> matches = entriesIgnoringCase(name);
  // An exact entry that lstat missed: a directory that can be listed but not searched.
  if (std::ranges::find(matches, exact) != matches.end()) return exact;
  if (matches.size() > 1) throw Failure(operation, name, Cause::SeveralNamesMatch);
  if (matches.empty()) return std::nullopt;
  return matches.front();
}


}  // namespace diskio

std::string currentDirectory() {
  // Given no buffer, getcwd allocates one of the needed size with malloc, hence free as the
  // deleter.
  const std::unique_ptr<char, decltype(&std::free)> path(::getcwd(nullptr, 0), &std::free);
  return path ? path.get() : "";
}

std::vector<std::string> entriesIgnoringCase(
    std::string_view name, const std::function<bool(const std::string&)>& accepted) {
  std::vector<std::string> matches;
  DIR* directory = opendir(".");
  // resolveName cannot tell this from no match and then gives nothing.
  if (!directory) return matches;
  while (const dirent* entry = readdir(directory)) {
    std::string entryName = entry->d_name;
    if (sameIgnoringCase(entryName, name) && (!accepted || accepted(entryName))) {
      matches.push_back(std::move(entryName));
    }
  }
  closedir(directory);
  return matches;
}

}  // namespace modemenu
