#include "console/disk/temporary.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>

#include "console/disk/file_io.h"
#include "console/disk/rewrite_record.h"

namespace modemenu::diskio {
namespace {

constexpr std::string_view kTemporaryPrefix = ".modemenu-";
constexpr std::string_view kLetters = "abcdefghijklmnopqrstuvwxyz0123456789";
constexpr std::size_t kNoiseLength = 12;
constexpr std::size_t kMarkLength = 4;
// A named temporary file unchanged for this long whose lock is free was left by a copy that
// is gone.
constexpr auto kLeftoverAge = std::chrono::seconds(2);

// The mark that follows the noise of a temporary file's name: four letters computed from
// the noise, which no name a person gives a file carries but by a rare chance.
std::string markOf(std::string_view noise) {
  std::uint64_t hash = checksum(noise);
  std::string mark;
  for (std::size_t i = 0; i < kMarkLength; ++i, hash /= kLetters.size()) {
    mark.push_back(kLetters[hash % kLetters.size()]);
  }
  return mark;
}

std::string randomNoise() {
  unsigned char noise[kNoiseLength];
  if (::getrandom(noise, sizeof noise, 0) != sizeof noise) {
    const auto now = std::chrono::steady_clock::now().time_since_epoch().count();
    for (std::size_t i = 0; i < sizeof noise; ++i) {
      noise[i] = static_cast<unsigned char>((now >> (i % 8 * 8)) ^ ::getpid() ^ (i * 37));
    }
  }
  std::string suffix;
  for (const unsigned char byte : noise) suffix.push_back(kLetters[byte % kLetters.size()]);
  return suffix;
}

// A leftover is removed only where the running user made it: root's temporary files take the
// owner of the file they replace.
bool madeByThisUser(const struct stat& status) {
  return status.st_uid == ::geteuid() || ::geteuid() == 0;
}

}  // namespace

std::string temporaryName() {
  const std::string noise = randomNoise();
  return std::string(kTemporaryPrefix) + noise + "." + markOf(noise);
}

bool isTemporaryName(std::string_view name) {
  if (!name.starts_with(kTemporaryPrefix)) return false;
  name.remove_prefix(kTemporaryPrefix.size());
  if (name.size() != kNoiseLength + 1 + kMarkLength || name[kNoiseLength] != '.') return false;
  const std::string_view noise = name.substr(0, kNoiseLength);
  return noise.find_first_not_of(kLetters) == std::string_view::npos &&
         name.substr(kNoiseLength + 1) == markOf(noise);
}

namespace {

// Removes the named temporary files that copies of the program which are gone left in
// `directory`: files of the temporary name's exact form, made by this user, whose lock is
// free (a live copy holds it for as long as the file has a name) and which are not just
// written. Where the directory cannot be listed, nothing is removed.
void removeLeftovers(int directory) {
  FileDescriptor listing(::openat(directory, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!listing.valid()) return;
  DIR* entries = ::fdopendir(listing.get());
  if (!entries) return;
  listing.release();
  const auto oldest = std::chrono::system_clock::now() - kLeftoverAge;
  while (const dirent* entry = ::readdir(entries)) {
    const std::string_view name = entry->d_name;
    if (!isTemporaryName(name)) continue;
    FileDescriptor fd(::openat(directory, entry->d_name,
                               O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat status;
    if (!fd.valid() || ::fstat(fd.get(), &status) != 0 || !S_ISREG(status.st_mode) ||
        !madeByThisUser(status) ||
        std::chrono::system_clock::from_time_t(status.st_mtime) > oldest ||
        ::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
      continue;
    }
    struct stat named;
    if (::fstatat(directory, entry->d_name, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
        sameFile(named, status)) {
      ::unlinkat(directory, entry->d_name, 0);
    }
  }
  ::closedir(entries);
}

}  // namespace

Temporary::Temporary(DiskCalls& calls, int directory, bool sweep)
    : calls_(calls), directory_(directory), sweep_(sweep) {
  // Opened before anything changes, so that the flush after the rename cannot fail to begin.
  // A directory that may be searched but not read is flushed with its whole file system.
  entries_ = FileDescriptor(::openat(directory, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!entries_.valid() && errno != EACCES) {
    error_ = errno;
    return;
  }
  fd_ = FileDescriptor(::openat(directory, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600));
  if (!fd_.valid()) {
    if (sweep_) removeLeftovers(directory);
    name_ = temporaryName();
    fd_ = FileDescriptor(::openat(directory, name_.c_str(),
                                  O_CREAT | O_EXCL | O_WRONLY | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!fd_.valid()) {
      error_ = errno;
      name_.clear();
      return;
    }
  }
  ::flock(fd_.get(), LOCK_EX | LOCK_NB);
}

Temporary::~Temporary() {
  if (!name_.empty()) ::unlinkat(directory_, name_.c_str(), 0);
}

bool Temporary::putInPlaceOf(std::string_view file, const std::string& entry, unsigned flags) {
  requireSynced(calls_, file, fd_.get());
  if (name_.empty()) giveName(file);
  if (calls_.rename(directory_, name_.c_str(), entry.c_str(), flags) != 0) {
    const int error = errno;
    if (error == EPERM || error == EACCES || error == EBUSY) return false;
    // A file system without renameat2's flags (NFS) links the file instead, which also
    // fails where a file is there; the temporary name goes with this object.
    if (error != EINVAL || flags == 0) throw Failure(Operation::Write, file, error);
    if (::linkat(directory_, name_.c_str(), directory_, entry.c_str(), 0) != 0) {
      throw Failure(Operation::Write, file, errno);
    }
  } else {
    name_.clear();
  }
  // The file may read as the new bytes from now on, but they last only once the directory's
  // entries are flushed too: until then the save is not done.
  if (const int error = flushEntries()) {
    throw Failure(Operation::Write, file, Cause::NotConfirmed,
                  std::string("the file system did not confirm the change (") +
                      std::strerror(error) + "): the file may hold the old text or the new");
  }
  return true;
}

int Temporary::flushEntries() {
  if (entries_.valid()) {
    const int error = syncFully(calls_, entries_.get());
    // A file system that offers no flush of a directory on its own flushes it with the rest.
    if (error != EINVAL && error != ENOSYS && error != EOPNOTSUPP) return error;
  }
  return calls_.syncfs(fd_.get()) == 0 ? 0 : errno;
}

void Temporary::giveName(std::string_view file) {
  if (sweep_) removeLeftovers(directory_);
  const std::string path = "/proc/self/fd/" + std::to_string(fd_.get());
  for (int attempt = 0; attempt < 8; ++attempt) {
    std::string name = temporaryName();
    if (::linkat(AT_FDCWD, path.c_str(), directory_, name.c_str(), AT_SYMLINK_FOLLOW) == 0 ||
        ::linkat(fd_.get(), "", directory_, name.c_str(), AT_EMPTY_PATH) == 0) {
      name_ = std::move(name);
      return;
    }
    if (errno != EEXIST) break;
  }
  throw Failure(Operation::Write, file, errno);
}

}  // namespace modemenu::diskio
