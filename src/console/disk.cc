#include "console/disk.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <new>
#include <optional>
#include <thread>
#include <vector>

#include "console/failure.h"
#include "console/text.h"

namespace modemenu {
namespace {

// ---------------------------------------------------------------------------------------
// Names

void requireValidName(Operation operation, std::string_view name) {
  if (name.size() > NAME_MAX) throw Failure(operation, name, ENAMETOOLONG);
  if (name.empty() || name.find('/') != std::string_view::npos ||
      name.find('\0') != std::string_view::npos) {
    throw Failure(operation, name, EINVAL);
  }
}

// The directory entry that `name` stands for: the exact spelling if an entry has it, else
// the one entry equal to it without regard to case. Nothing when no entry matches; several
// case-blind matches without an exact one make the name invalid. The directory is read only
// when the exact name is not found at once, since it may hold many thousands of mode files.
std::optional<std::string> resolveName(Operation operation, std::string_view name) {
  requireValidName(operation, name);
  const std::string exact(name);
  struct stat status;
  if (lstat(exact.c_str(), &status) == 0) return exact;
  const std::vector<std::string> matches = entriesIgnoringCase(name);
  // An exact entry that lstat missed: a directory that can be listed but not searched.
  if (std::ranges::find(matches, exact) != matches.end()) return exact;
  if (matches.size() > 1) throw Failure(operation, name, Cause::SeveralNamesMatch);
  if (matches.empty()) return std::nullopt;
  return matches.front();
}

}  // namespace

std::vector<std::string> entriesIgnoringCase(
    std::string_view name, const std::function<bool(const std::string&)>& accepted) {
  std::vector<std::string> matches;
  DIR* directory = opendir(".");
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

namespace {

// ---------------------------------------------------------------------------------------
// Low-level input and output

// A descriptor closed when the holder goes out of scope.
class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;

  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  // Closes now; a late write error shows up here and fails the write of `name`.
  void close(std::string_view name) {
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0) throw Failure(Operation::Write, name, errno);
  }
  int release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }

 private:
  int fd_;
};

// A descriptor of the regular file `name` stands for, opened for reading relative to the
// directory `directory` (the current one: AT_FDCWD, or its descriptor), without blocking on
// a pipe or device; `size` is set to its length. The exact name is tried first by opening
// it; the directory is read only when no entry has it.
int openRegularFile(int directory, std::string_view name, off_t& size) {
  requireValidName(Operation::Open, name);
  constexpr int kFlags = O_RDONLY | O_NONBLOCK | O_CLOEXEC;
  int opened = ::openat(directory, std::string(name).c_str(), kFlags);
  if (opened < 0 && errno == ENOENT) {
    const std::optional<std::string> entry = resolveName(Operation::Open, name);
    if (!entry) throw Failure(Operation::Open, name, ENOENT);
    opened = ::openat(directory, entry->c_str(), kFlags);
  }
  FileDescriptor fd(opened);
  if (!fd.valid()) throw Failure(Operation::Open, name, errno);
  struct stat status;
  if (::fstat(fd.get(), &status) != 0) throw Failure(Operation::Open, name, errno);
  if (!S_ISREG(status.st_mode)) throw Failure(Operation::Open, name, Cause::NotAFile);
  size = status.st_size;
  return fd.release();
}

// The whole file behind `fd`, `size` bytes long when opened, in one buffer sized from that
// length; one over the read limit fails (also when it grows past it meanwhile).
std::string readAll(std::string_view name, int fd, off_t size) {
  constexpr auto kLimit = static_cast<std::size_t>(Disk::kReadLimit);
  if (size > Disk::kReadLimit) throw Failure(Operation::Read, name, Cause::FileTooLarge);
  try {
    // One byte of room beyond the expected size: a read that does not fill the buffer
    // has met the end of the regular file.
    std::string bytes(static_cast<std::size_t>(size) + 1, '\0');
    std::size_t filled = 0;
    for (;;) {
      if (filled == bytes.size()) {
        if (filled > kLimit) throw Failure(Operation::Read, name, Cause::FileTooLarge);
        bytes.resize(std::min(bytes.size() * 2, kLimit + 1));
      }
      const ssize_t got = ::read(fd, bytes.data() + filled, bytes.size() - filled);
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) throw Failure(Operation::Read, name, errno);
      filled += static_cast<std::size_t>(got);
      if (filled < bytes.size()) break;
    }
    bytes.resize(filled);
    return bytes;
  } catch (const std::bad_alloc&) {
    throw Failure(Operation::Read, name, ENOMEM);
  }
}

// Writes every byte at `offset`, through short writes and interruptions.
void writeAllAt(std::string_view name, int fd, std::string_view bytes, off_t offset) {
  while (!bytes.empty()) {
    const ssize_t done = ::pwrite(fd, bytes.data(), bytes.size(), offset);
    if (done < 0 && errno == EINTR) continue;
    if (done < 0) throw Failure(Operation::Write, name, errno);
    if (done == 0) throw Failure(Operation::Write, name, ENOSPC);
    bytes.remove_prefix(static_cast<std::size_t>(done));
    offset += done;
  }
}

// fsync through interruptions; the errno of a failure, or 0.
int syncFully(int fd) {
  while (::fsync(fd) != 0) {
    if (errno != EINTR) return errno;
  }
  return 0;
}

void requireSynced(std::string_view name, int fd) {
  if (const int error = syncFully(fd)) throw Failure(Operation::Write, name, error);
}

// The directory that holds `path`, for the temporary file and the directory flush.
std::string directoryOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// ---------------------------------------------------------------------------------------
// The lock that running copies share

constexpr auto kLockWait = std::chrono::seconds(5);
constexpr auto kLockRetry = std::chrono::milliseconds(10);

// Locks the current directory for the copies of the program among themselves, shared or
// exclusive (`operation`), waiting at most kLockWait; `file` is the file the lock is taken
// for, which a failure names. A lock on the directory needs no write permission, leaves no
// file behind, and stays the same object while the files in it are replaced. Returns the
// locked descriptor, or -1 where the directory cannot be locked at all (it cannot be
// opened, or the file system offers no such locks, as some network file systems): the
// caller then goes on unlocked. Fails when another copy holds the lock for longer than the
// wait.
int lockCurrentDirectory(int operation, std::string_view file) {
  FileDescriptor directory(::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!directory.valid()) return -1;
  const auto deadline = std::chrono::steady_clock::now() + kLockWait;
  for (;;) {
    if (::flock(directory.get(), operation | LOCK_NB) == 0) return directory.release();
    const int error = errno;
    if (error == ENOLCK || error == EOPNOTSUPP || error == EBADF) return -1;
    if (error == EINTR) continue;
    if (error != EWOULDBLOCK) throw Failure(Operation::Lock, file, error);
    if (std::chrono::steady_clock::now() >= deadline) {
      throw Failure(Operation::Lock, file, Cause::LockNotHadInTime);
    }
    std::this_thread::sleep_for(kLockRetry);
  }
}

// ---------------------------------------------------------------------------------------
// Replacing a file whole

// A fresh, empty, uniquely named file in `directory`, dot-prefixed so that it never
// collides with a name the program uses. Sets `path` to its name.
FileDescriptor makeTemporary(const std::string& directory, std::string& path) {
  path = directory + "/.modemenu-XXXXXX";
  return FileDescriptor(mkostemp(path.data(), O_CLOEXEC));
}

mode_t creationMode() {
  const mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

void syncDirectory(const std::string& directory) {
  FileDescriptor fd(::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  // The rename has happened whatever the flush says; some file systems refuse it.
  if (fd.valid()) syncFully(fd.get());
}

// The names of the extended attributes that `list` (llistxattr or flistxattr, bound to
// its file) gives; nothing when they cannot be listed. A file system without extended
// attributes gives none.
template <typename List>
std::optional<std::vector<std::string>> attributeNames(List list) {
  ssize_t size = list(nullptr, 0);
  if (size < 0 && (errno == ENOTSUP || errno == ENOSYS)) return std::vector<std::string>{};
  if (size < 0) return std::nullopt;
  std::string names(static_cast<std::size_t>(size), '\0');
  size = list(names.data(), names.size());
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

// Gives the file behind `fd` exactly the extended attributes of the file `source`, its
// access ACL (system.posix_acl_access) among them. False when any of them cannot be read,
// set or taken away, as for a saver who may not set them.
bool copyExtendedAttributes(const std::string& source, int fd) {
  const auto wanted = attributeNames(
      [&](char* names, std::size_t size) { return ::llistxattr(source.c_str(), names, size); });
  const auto present = attributeNames(
      [&](char* names, std::size_t size) { return ::flistxattr(fd, names, size); });
  if (!wanted || !present) return false;
  for (const std::string& name : *present) {
    const bool keep = std::find(wanted->begin(), wanted->end(), name) != wanted->end();
    if (!keep && ::fremovexattr(fd, name.c_str()) != 0) return false;
  }
  for (const std::string& name : *wanted) {
    const ssize_t size = ::lgetxattr(source.c_str(), name.c_str(), nullptr, 0);
    if (size < 0) return false;
    std::string value(static_cast<std::size_t>(size), '\0');
    const ssize_t got = ::lgetxattr(source.c_str(), name.c_str(), value.data(), value.size());
    if (got < 0) return false;
    if (::fsetxattr(fd, name.c_str(), value.data(), static_cast<std::size_t>(got), 0) != 0) {
      return false;
    }
  }
  return true;
}

// Gives the temporary file behind `fd` the replaced file's owner, group, extended
// attributes and permission bits. False when any of them cannot be given, as when the saver
// is not the owner or may not set the group. The owner goes first, as a change of owner
// clears the set-id bits; the bits go last, as setting an access ACL sets the group bits.
bool keepAttributes(int fd, const std::string& target, const struct stat& old) {
  struct stat now;
  if (::fstat(fd, &now) != 0) return false;
  if (now.st_uid != old.st_uid || now.st_gid != old.st_gid) {
    if (::fchown(fd, old.st_uid, old.st_gid) != 0) return false;
  }
  if (!copyExtendedAttributes(target, fd) || ::fchmod(fd, old.st_mode & 07777) != 0 ||
      ::fstat(fd, &now) != 0) {
    return false;
  }
  return now.st_uid == old.st_uid && now.st_gid == old.st_gid &&
         (now.st_mode & 07777) == (old.st_mode & 07777);
}

// A temporary file beside the target that is unlinked again unless it was renamed.
class Temporary {
 public:
  explicit Temporary(const std::string& directory) : fd_(makeTemporary(directory, path_)) {}
  ~Temporary() {
    if (!renamed_ && made_) ::unlink(path_.c_str());
  }
  Temporary(const Temporary&) = delete;
  Temporary& operator=(const Temporary&) = delete;

  bool made() const { return made_; }
  FileDescriptor& fd() { return fd_; }
  const std::string& path() const { return path_; }
  void renamed() { renamed_ = true; }

 private:
  std::string path_;
  FileDescriptor fd_;
  bool made_ = fd_.valid();
  bool renamed_ = false;
};

// Writes the new bytes to a temporary file beside the target and renames it over the
// target, so the target holds either its old bytes or all the new ones. False, with
// nothing changed, where the rename cannot keep the old file as it was or the directory
// refuses it (no room for a temporary file, a sticky directory, a file mounted in its
// place): the file is then to be rewritten in its own place instead.
bool replacedByRename(const WriteTarget& target, std::string_view bytes,
                      const std::optional<struct stat>& old) {
  const std::string directory = directoryOf(target.path);
  Temporary temporary(directory);
  if (!temporary.made()) return false;
  const int fd = temporary.fd().get();
  const bool attributesKept =
      old ? keepAttributes(fd, target.path, *old) : ::fchmod(fd, creationMode()) == 0;
  if (!attributesKept) return false;
  writeAllAt(target.name, fd, bytes, 0);
  requireSynced(target.name, fd);
  temporary.fd().close(target.name);
  if (::rename(temporary.path().c_str(), target.path.c_str()) != 0) {
    const int error = errno;
    if (old && (error == EPERM || error == EACCES || error == EBUSY)) return false;
    throw Failure(Operation::Write, target.name, error);
  }
  temporary.renamed();
  syncDirectory(directory);
  return true;
}

// Rewrites the target in its own place. The bytes beyond the old length go first, so that
// a full disk or a size limit is met before any old byte is overwritten, and the file is
// then cut back to its old length. A link put in the target's place is not followed.
void rewriteInPlace(const WriteTarget& target, std::string_view bytes) {
  const std::string_view name = target.name;
  FileDescriptor fd(::open(target.path.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (!fd.valid()) throw Failure(Operation::Write, name, errno);
  struct stat status;
  if (::fstat(fd.get(), &status) != 0) throw Failure(Operation::Write, name, errno);
  if (!S_ISREG(status.st_mode)) throw Failure(Operation::Write, name, Cause::NotAFile);
  const auto oldSize = static_cast<std::size_t>(status.st_size);
  if (bytes.size() > oldSize) {
    try {
      writeAllAt(name, fd.get(), bytes.substr(oldSize), static_cast<off_t>(oldSize));
    } catch (const Failure&) {
      // Only the tail was written: cutting it off gives back the old file as it was.
      [[maybe_unused]] const int cut = ::ftruncate(fd.get(), static_cast<off_t>(oldSize));
      throw;
    }
  }
  writeAllAt(name, fd.get(), bytes.substr(0, std::min(oldSize, bytes.size())), 0);
  if (::ftruncate(fd.get(), static_cast<off_t>(bytes.size())) != 0) {
    throw Failure(Operation::Write, name, errno);
  }
  requireSynced(name, fd.get());
  fd.close(name);
}

// Whether a file could be created in the current directory: the proof is making one. The
// errno of the failed attempt, or 0.
int creationErrorHere() {
  std::string probe;
  FileDescriptor fd = makeTemporary(".", probe);
  if (!fd.valid()) return errno;
  ::unlink(probe.c_str());
  return 0;
}

// ---------------------------------------------------------------------------------------
// Symbolic links

constexpr int kLinkLimit = 40;  // as many links in a chain as the system itself follows

// Where the symbolic link `link` points, as a path from the current directory.
std::string linkTarget(std::string_view name, const std::string& link) {
  std::string target(PATH_MAX, '\0');
  const ssize_t length = ::readlink(link.c_str(), target.data(), target.size());
  if (length < 0) throw Failure(Operation::Open, name, errno);
  if (length == 0 || static_cast<std::size_t>(length) == target.size()) {
    throw Failure(Operation::Open, name, ENAMETOOLONG);
  }
  target.resize(static_cast<std::size_t>(length));
  return target.front() == '/' ? target : directoryOf(link) + "/" + target;
}

// The file that writing to the existing `entry` (the name `name` resolved to) replaces:
// the entry itself, or the file at the end of a chain of links (the links stay). Every
// link in the chain must belong to the user running the program or to the owner of that
// file, so that a link planted by another user never leads a write elsewhere. Fails unless
// the file is a regular file that may be written.
std::string existingWriteTarget(std::string_view name, const std::string& entry) {
  constexpr Operation kOpen = Operation::Open;
  std::string target = entry;
  std::vector<uid_t> linkOwners;
  struct stat status;
  for (;;) {
    if (::lstat(target.c_str(), &status) != 0) throw Failure(kOpen, name, errno);
    if (!S_ISLNK(status.st_mode)) break;
    if (linkOwners.size() == kLinkLimit) throw Failure(kOpen, name, ELOOP);
    linkOwners.push_back(status.st_uid);
    target = linkTarget(name, target);
  }
  for (const uid_t owner : linkOwners) {
    if (owner != ::geteuid() && owner != status.st_uid) {
      throw Failure(kOpen, name, Cause::LinkNotTrusted);
    }
  }
  if (!S_ISREG(status.st_mode)) throw Failure(kOpen, name, Cause::NotAFile);
  // A file without its owner's write bit is read-only, whoever runs the program.
  if (!(status.st_mode & S_IWUSR)) throw Failure(kOpen, name, Cause::ReadOnly);
  FileDescriptor probe(::open(target.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (!probe.valid()) throw Failure(kOpen, name, errno);
  return target;
}

}  // namespace

// ---------------------------------------------------------------------------------------
// The disk's operations

void Disk::testOpens(std::string_view name) const {
  off_t size = 0;
  const FileDescriptor fd(openRegularFile(AT_FDCWD, name, size));
}

std::string Disk::read(std::string_view name) const {
  std::optional<ReadLock> lock;
  if (!reading_) lock.emplace(*this, name);
  off_t size = 0;
  int fd = -1;
  try {
    fd = openRegularFile(directory_, name, size);
  } catch (const Failure& failure) {
    // With no descriptor left for the file beside the locked directory, it is read
    // unlocked, as where the directory cannot be locked at all.
    if (directory_ == AT_FDCWD || (failure.error() != EMFILE && failure.error() != ENFILE)) throw;
    ::close(directory_);
    directory_ = AT_FDCWD;
    fd = openRegularFile(directory_, name, size);
  }
  const FileDescriptor file(fd);
  return readAll(name, file.get(), size);
}

Disk::ReadLock::ReadLock(const Disk& disk, std::string_view file) : disk_(disk) {
  if (disk.reading_) return;
  disk.reading_ = true;
  owner_ = true;
  // Under this program's own save lock, reads need no lock of their own.
  if (!disk.saving_) {
    try {
      disk.directory_ = lockCurrentDirectory(LOCK_SH, file);
    } catch (...) {
      disk.reading_ = false;
      throw;
    }
  }
  if (disk.directory_ < 0) disk.directory_ = AT_FDCWD;
}

Disk::ReadLock::~ReadLock() {
  if (!owner_) return;
  if (disk_.directory_ != AT_FDCWD) ::close(disk_.directory_);
  disk_.directory_ = AT_FDCWD;
  disk_.reading_ = false;
}

WriteTarget Disk::targetForWriting(std::string_view name) const {
  const std::optional<std::string> entry = resolveName(Operation::Open, name);
  if (entry) return {std::string(name), existingWriteTarget(name, *entry)};
  if (const int error = creationErrorHere()) throw Failure(Operation::Open, name, error);
  return {std::string(name), std::string(name)};
}

void Disk::replace(const WriteTarget& target, std::string_view bytes) const {
  struct stat status;
  if (::lstat(target.path.c_str(), &status) != 0) {
    if (errno != ENOENT) throw Failure(Operation::Write, target.name, errno);
    if (!replacedByRename(target, bytes, std::nullopt)) {
      const int error = creationErrorHere();
      throw Failure(Operation::Write, target.name, error != 0 ? error : EACCES);
    }
    return;
  }
  // A link put in the checked file's place since the check is not written through.
  if (!S_ISREG(status.st_mode)) throw Failure(Operation::Write, target.name, Cause::NotAFile);
  // Another name for the same file would lose it in a rename: write into the file itself.
  if (status.st_nlink > 1 || !replacedByRename(target, bytes, status)) {
    rewriteInPlace(target, bytes);
  }
}

Disk::SaveLock::SaveLock(Disk& disk, std::string_view file) : disk_(disk), fd_(-1) {
  if (disk_.saving_) throw Failure(Operation::Lock, file, EDEADLK);
  fd_ = lockCurrentDirectory(LOCK_EX, file);
  disk_.saving_ = true;
}

Disk::SaveLock::~SaveLock() {
  if (fd_ >= 0) ::close(fd_);
  disk_.saving_ = false;
}

}  // namespace modemenu
