#include "console/disk/attributes.h"

#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <string>
#include <vector>

namespace modemenu::diskio {

mode_t creationMode() {
  const mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

namespace {

// The names of the extended attributes of the file behind `fd`; nothing when they cannot
// be listed. A file system without extended attributes gives none.
std::optional<std::vector<std::string>> attributeNamesOf(int fd) {
  ssize_t size = ::flistxattr(fd, nullptr, 0);
  if (size < 0 && (errno == ENOTSUP || errno == ENOSYS)) return std::vector<std::string>{};
  if (size < 0) return std::nullopt;
  std::string names(static_cast<std::size_t>(size), '\0');
  size = ::flistxattr(fd, names.data(), names.size());
  if (size < 0) return std::nullopt;
  names.resize(static_cast<std::size_t>(size));
  std::vector<std::string> result;
  for (std::size_t at = 0; at < names.size();) {
    const std::size_t end = std::min(names.find('\0', at), names.size());
    result.push_back(names.substr(at, end - at));
    at = end + 1;
  }
  return result;
}

// Gives the file behind `fd` exactly the extended attributes of the file behind `source`,
// its access ACL (system.posix_acl_access) among them. False when any of them cannot be
// read, set or taken away, as for a saver who may not set them.
bool copyExtendedAttributes(int source, int fd) {
  const auto wanted = attributeNamesOf(source);
  const auto present = attributeNamesOf(fd);
  if (!wanted || !present) return false;
  for (const std::string& name : *present) {
    const bool keep = std::find(wanted->begin(), wanted->end(), name) != wanted->end();
    if (!keep && ::fremovexattr(fd, name.c_str()) != 0) return false;
  }
  for (const std::string& name : *wanted) {
    const ssize_t size = ::fgetxattr(source, name.c_str(), nullptr, 0);
    if (size < 0) return false;
    std::string value(static_cast<std::size_t>(size), '\0');
    const ssize_t got = ::fgetxattr(source, name.c_str(), value.data(), value.size());
    if (got < 0) return false;
    if (::fsetxattr(fd, name.c_str(), value.data(), static_cast<std::size_t>(got), 0) != 0) {
      return false;
    }
  }
  return true;
}

}  // namespace

bool keepAttributes(int fd, int source, const struct stat& old) {
  struct stat now;
  if (::fstat(fd, &now) != 0) return false;
  if (now.st_uid != old.st_uid || now.st_gid != old.st_gid) {
    if (::fchown(fd, old.st_uid, old.st_gid) != 0) return false;
  }
  if (!copyExtendedAttributes(source, fd) || ::fchmod(fd, old.st_mode & 07777) != 0 ||
      ::fstat(fd, &now) != 0) {
    return false;
  }
  return now.st_uid == old.st_uid && now.st_gid == old.st_gid &&
         (now.st_mode & 07777) == (old.st_mode & 07777);
}

// Whether the user running the program may give a new file the owner and group of `old`,
// so that a rename keeps them.
bool mayGiveOwnerAndGroup(const struct stat& old) {
  if (::geteuid() == 0) return true;
  if (::geteuid() != old.st_uid) return false;
  if (::getegid() == old.st_gid) return true;
  std::vector<gid_t> groups(static_cast<std::size_t>(std::max(::getgroups(0, nullptr), 0)));
  const int count = ::getgroups(static_cast<int>(groups.size()), groups.data());
  return count >= 0 && std::find(groups.begin(), groups.begin() + count, old.st_gid) !=
                           groups.begin() + count;
}

}  // namespace modemenu::diskio
