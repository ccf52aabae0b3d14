/*
 * Resolves a path while holding a descriptor for the directory it stands in, so no step looks a
 * longer path up again. walk passes through all components but the last, and follow opens that
 * one; the text of a link goes back through walk and follow until an object that is no link, or a
 * missing entry, is reached. One count of links serves the whole recursion.
 */
#include "console/disk/resolver.h"

#include <fcntl.h>
#include <limits.h>

#include <algorithm>
#include <vector>

namespace modemenu::diskio {
namespace {

constexpr int kLinkLimit = 40;  // as many links in a chain as the system itself follows

}  // namespace

Place Resolver::follow(FileDescriptor directory, std::string entry) {
  // O_PATH with O_NOFOLLOW opens a link itself, so its status and its text come from the same
  // object.
  FileDescriptor object(::openat(directory.get(), entry.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
  if (!object.valid()) {
    if (errno != ENOENT) fail(errno);
    return {std::move(directory), std::move(entry), FileDescriptor(), std::nullopt};
  }
  const struct stat status = statusOf(name_, Operation::Open, object.get());
  if (!S_ISLNK(status.st_mode)) {
    return {std::move(directory), std::move(entry), std::move(object), status};
  }
  if (++links_ > kLinkLimit) fail(ELOOP);
  // Must be read before walk takes the descriptor over.
  const uid_t directoryOwner = statusOf(name_, Operation::Open, directory.get()).st_uid;
  auto [holder, last] = walk(std::move(directory), linkText(object.get()));
  Place end = follow(std::move(holder), std::move(last));
  if (!end.status) fail(ENOENT);  // a dangling link
  // Judged only after the recursion, as the owner of the final object is needed; in a chain each
  // link is checked on the way back.
  const uid_t owner = status.st_uid;
  if (owner != ::geteuid() && owner != 0 && owner != directoryOwner &&
      owner != end.status->st_uid) {
    throw Failure(Operation::Open, name_, Cause::LinkNotTrusted);
  }
  return end;
}

Place Resolver::placeOf(const std::string& path) {
  if (path.empty()) fail(ENOENT);
  FileDescriptor here(::open(".", O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (!here.valid()) fail(errno);
  auto [holder, last] = walk(std::move(here), path);
  return follow(std::move(holder), std::move(last));
}

void Resolver::fail(int error) const { throw Failure(Operation::Open, name_, error); }

std::string Resolver::linkText(int link) const {
  std::string text(PATH_MAX, '\0');
  const ssize_t length = ::readlinkat(link, "", text.data(), text.size());
  if (length < 0) fail(errno);
  if (length == 0 || static_cast<std::size_t>(length) == text.size()) fail(ENAMETOOLONG);
  text.resize(static_cast<std::size_t>(length));
  return text;
}

std::pair<FileDescriptor, std::string> Resolver::walk(FileDescriptor from,
                                                      const std::string& path) {
  // The path is never empty here: placeOf and linkText both refuse one, so front() is defined.
  FileDescriptor at = path.front() == '/'
                          ? FileDescriptor(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC))
                          : std::move(from);
  if (!at.valid()) fail(errno);
  std::vector<std::string> parts;
  for (std::size_t begin = 0; begin <= path.size();) {
    const std::size_t end = std::min(path.find('/', begin), path.size());
    if (end > begin) parts.push_back(path.substr(begin, end - begin));
    begin = end + 1;
  }
  // "/" yields no parts and "a/" yields only "a"; the added "." makes "a" go through directory(),
  // which fails with ENOTDIR for a plain file.
  if (parts.empty() || path.back() == '/') parts.push_back(".");
  for (std::size_t i = 0; i + 1 < parts.size(); ++i) at = directory(std::move(at), parts[i]);
  return {std::move(at), parts.back()};
}

FileDescriptor Resolver::directory(FileDescriptor from, const std::string& entry) {
  if (entry == "." || entry == "..") {
    FileDescriptor next(::openat(from.get(), entry.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!next.valid()) fail(errno);
    return next;
  }
  Place place = follow(std::move(from), entry);
  if (!place.status) fail(ENOENT);
  if (!S_ISDIR(place.status->st_mode)) fail(ENOTDIR);
  return std::move(place.object);
}

}  // namespace modemenu::diskio
