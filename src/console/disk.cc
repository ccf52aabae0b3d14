#include "console/disk.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <new>
#include <optional>
#include <thread>
#include <utility>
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
  explicit FileDescriptor(int fd = -1) : fd_(fd) {}
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  FileDescriptor(FileDescriptor&& other) noexcept : fd_(other.release()) {}
  FileDescriptor& operator=(FileDescriptor&& other) noexcept {
    if (this != &other) {
      if (fd_ >= 0) ::close(fd_);
      fd_ = other.release();
    }
    return *this;
  }

  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  // Closes now; a late write error shows up here and fails the write of `name`.
  void close(std::string_view name) {
    const int fd = release();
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

struct stat statusOf(std::string_view name, Operation operation, int fd) {
  struct stat status;
  if (::fstat(fd, &status) != 0) throw Failure(operation, name, errno);
  return status;
}

bool sameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// A descriptor of the regular file `name` stands for, opened for reading without blocking
// on a pipe or device; `size` is set to its length. The exact name is tried first by opening
// it; the directory is read only when no entry has it.
FileDescriptor openRegularFile(std::string_view name, off_t& size) {
  requireValidName(Operation::Open, name);
  constexpr int kFlags = O_RDONLY | O_NONBLOCK | O_CLOEXEC;
  int opened = ::open(std::string(name).c_str(), kFlags);
  if (opened < 0 && errno == ENOENT) {
    const std::optional<std::string> entry = resolveName(Operation::Open, name);
    if (!entry) throw Failure(Operation::Open, name, ENOENT);
    opened = ::open(entry->c_str(), kFlags);
  }
  FileDescriptor fd(opened);
  if (!fd.valid()) throw Failure(Operation::Open, name, errno);
  const struct stat status = statusOf(name, Operation::Open, fd.get());
  if (!S_ISREG(status.st_mode)) throw Failure(Operation::Open, name, Cause::NotAFile);
  size = status.st_size;
  return fd;
}

// ---------------------------------------------------------------------------------------
// The copy of the new bytes that an in-place rewrite leaves after the file's end
//
// Layout: byte 26 (the end of the file for every reader of fields) as filler up to the
// record, then kRecordBegins, the new bytes, their length and checksum (8 bytes each, least
// significant first) and kRecordEnds. The record is complete and flushed before the first
// old byte is overwritten, and cut off only once the new bytes stand in their place, so a
// file that ends in a complete record reads as the bytes it holds.

constexpr std::string_view kRecordBegins = "\x1a" "MODEMENU REWRITE BEGINS\r\n";
constexpr std::string_view kRecordEnds = "\r\nMODEMENU REWRITE DONE\x1a";
constexpr std::size_t kNumberSize = 8;

std::uint64_t checksum(std::string_view bytes) {
  std::uint64_t hash = 14695981039346656037ULL;  // FNV-1a
  for (const char byte : bytes) {
    hash = (hash ^ static_cast<unsigned char>(byte)) * 1099511628211ULL;
  }
  return hash;
}

void appendNumber(std::string& to, std::uint64_t value) {
  for (std::size_t i = 0; i < kNumberSize; ++i) to.push_back(static_cast<char>(value >> (8 * i)));
}

std::uint64_t numberAt(std::string_view bytes, std::size_t at) {
  std::uint64_t value = 0;
  for (std::size_t i = 0; i < kNumberSize; ++i) {
    value |= std::uint64_t{static_cast<unsigned char>(bytes[at + i])} << (8 * i);
  }
  return value;
}

// The record written at offset `oldSize` of a file whose new bytes are `bytes`.
std::string recordOf(std::string_view bytes, std::size_t oldSize) {
  const std::size_t filler = bytes.size() > oldSize ? bytes.size() - oldSize : 0;
  std::string record(filler, '\x1a');
  record.append(kRecordBegins).append(bytes);
  appendNumber(record, bytes.size());
  appendNumber(record, checksum(bytes));
  return record.append(kRecordEnds);
}

// The bytes that a complete record at the end of `file` holds, if it ends in one.
std::optional<std::string_view> recordedBytes(std::string_view file) {
  const std::size_t trailer = 2 * kNumberSize + kRecordEnds.size();
  if (file.size() < kRecordBegins.size() + trailer || !file.ends_with(kRecordEnds)) {
    return std::nullopt;
  }
  const std::size_t numbers = file.size() - trailer;
  const std::uint64_t length = numberAt(file, numbers);
  if (length > numbers - kRecordBegins.size()) return std::nullopt;
  const std::size_t begins = numbers - static_cast<std::size_t>(length) - kRecordBegins.size();
  const std::string_view bytes = file.substr(begins + kRecordBegins.size(), length);
  if (file.substr(begins, kRecordBegins.size()) != kRecordBegins ||
      checksum(bytes) != numberAt(file, numbers + kNumberSize)) {
    return std::nullopt;
  }
  return bytes;
}

// The whole file behind `fd` from its start, `size` bytes long when opened, in one buffer
// sized from that length, as the record an unfinished rewrite left holds it; one over the
// read limit fails (also when it grows past it meanwhile).
std::string readAll(std::string_view name, int fd, off_t size) {
  constexpr auto kLimit = static_cast<std::size_t>(Disk::kReadLimit);
  if (size > Disk::kReadLimit) throw Failure(Operation::Read, name, Cause::FileTooLarge);
  try {
    // One byte of room beyond the expected size: a read that does not fill the buffer has
    // met the end of the regular file.
    std::string bytes(static_cast<std::size_t>(size) + 1, '\0');
    std::size_t filled = 0;
    for (;;) {
      if (filled == bytes.size()) {
        if (filled > kLimit) throw Failure(Operation::Read, name, Cause::FileTooLarge);
        bytes.resize(std::min(bytes.size() * 2, kLimit + 1));
      }
      const ssize_t got = ::pread(fd, bytes.data() + filled, bytes.size() - filled,
                                  static_cast<off_t>(filled));
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) throw Failure(Operation::Read, name, errno);
      filled += static_cast<std::size_t>(got);
      if (filled < bytes.size()) break;
    }
    bytes.resize(filled);
    if (const std::optional<std::string_view> recorded = recordedBytes(bytes)) {
      return std::string(*recorded);
    }
    return bytes;
  } catch (const std::bad_alloc&) {
    throw Failure(Operation::Read, name, ENOMEM);
  }
}

std::string readAll(std::string_view name, int fd) {
  return readAll(name, fd, statusOf(name, Operation::Read, fd).st_size);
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

// ---------------------------------------------------------------------------------------
// The locks that running copies share

constexpr auto kSaveLockWait = std::chrono::seconds(5);
constexpr auto kReadLockWait = std::chrono::milliseconds(250);
constexpr auto kReadGroupWait = std::chrono::seconds(1);
constexpr auto kLockRetry = std::chrono::milliseconds(10);

enum class Locked { Yes, NotOffered, NotInTime };

// Locks the file behind `fd`, shared or exclusive (`operation`), waiting until `deadline`
// and calling `whileWaiting` between the tries. A failure names `file`. Time that
// `whileWaiting` spends (stopped by the user, say) does not count against the wait.
Locked lockFile(int fd, int operation, std::chrono::steady_clock::time_point& deadline,
                std::string_view file, const std::function<void()>& whileWaiting = {}) {
  using Clock = std::chrono::steady_clock;
  for (;;) {
    if (::flock(fd, operation | LOCK_NB) == 0) return Locked::Yes;
    const int error = errno;
    if (error == ENOLCK || error == EOPNOTSUPP) return Locked::NotOffered;
    if (error == EINTR) continue;
    if (error != EWOULDBLOCK) throw Failure(Operation::Lock, file, error);
    if (Clock::now() >= deadline) return Locked::NotInTime;
    if (whileWaiting) {
      const Clock::time_point before = Clock::now();
      whileWaiting();
      deadline += Clock::now() - before;
    }
    std::this_thread::sleep_for(kLockRetry);
  }
}

// ---------------------------------------------------------------------------------------
// Resolving a name for writing, once

constexpr int kLinkLimit = 40;  // as many links in a chain as the system itself follows

// An object met on the way: the directory that holds it, its entry there, and, where the
// entry exists, the object itself (an O_PATH descriptor) and its status.
struct Place {
  FileDescriptor directory;
  std::string entry;
  FileDescriptor object;
  std::optional<struct stat> status;
};

// Follows a name and every link on its way component by component, each step relative to
// the descriptor of the directory before it, so that what was checked is what is used.
class Resolver {
 public:
  explicit Resolver(std::string_view name) : name_(name) {}

  // The object that `entry` of `directory` leads to, links followed.
  Place follow(FileDescriptor directory, std::string entry) {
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
    const uid_t directoryOwner = statusOf(name_, Operation::Open, directory.get()).st_uid;
    auto [holder, last] = walk(std::move(directory), linkText(object.get()));
    Place end = follow(std::move(holder), std::move(last));
    if (!end.status) fail(ENOENT);  // a dangling link
    const uid_t owner = status.st_uid;
    if (owner != ::geteuid() && owner != 0 && owner != directoryOwner &&
        owner != end.status->st_uid) {
      throw Failure(Operation::Open, name_, Cause::LinkNotTrusted);
    }
    return end;
  }

 private:
  [[noreturn]] void fail(int error) const { throw Failure(Operation::Open, name_, error); }

  std::string linkText(int link) const {
    std::string text(PATH_MAX, '\0');
    const ssize_t length = ::readlinkat(link, "", text.data(), text.size());
    if (length < 0) fail(errno);
    if (length == 0 || static_cast<std::size_t>(length) == text.size()) fail(ENAMETOOLONG);
    text.resize(static_cast<std::size_t>(length));
    return text;
  }

  // The directory that holds the last component of `path` (taken from `from`, or from the
  // root for an absolute path) and that component.
  std::pair<FileDescriptor, std::string> walk(FileDescriptor from, const std::string& path) {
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
    if (parts.empty() || path.back() == '/') parts.push_back(".");
    for (std::size_t i = 0; i + 1 < parts.size(); ++i) at = directory(std::move(at), parts[i]);
    return {std::move(at), parts.back()};
  }

  // The directory that `entry` of `from` leads to.
  FileDescriptor directory(FileDescriptor from, const std::string& entry) {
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

  std::string_view name_;
  int links_ = 0;
};

// ---------------------------------------------------------------------------------------
// Replacing a file whole

constexpr std::string_view kTemporaryPrefix = ".modemenu-";
// A named temporary file unchanged for this long whose lock is free was left by a copy that
// is gone.
constexpr auto kLeftoverAge = std::chrono::seconds(2);

std::string randomSuffix() {
  static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  unsigned char noise[12];
  if (::getrandom(noise, sizeof noise, 0) != sizeof noise) {
    const auto now = std::chrono::steady_clock::now().time_since_epoch().count();
    for (std::size_t i = 0; i < sizeof noise; ++i) {
      noise[i] = static_cast<unsigned char>((now >> (i % 8 * 8)) ^ ::getpid() ^ (i * 37));
    }
  }
  std::string suffix;
  for (const unsigned char byte : noise) suffix.push_back(kLetters[byte % 36]);
  return suffix;
}

// Removes the named temporary files that copies of the program which are gone left in
// `directory`: a live copy holds its temporary file's lock for as long as the file has a
// name, and has written it moments before. Where the directory cannot be listed, nothing
// is removed.
void removeLeftovers(int directory) {
  FileDescriptor listing(::openat(directory, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!listing.valid()) return;
  DIR* entries = ::fdopendir(listing.get());
  if (!entries) return;
  listing.release();
  const auto oldest = std::chrono::system_clock::now() - kLeftoverAge;
  while (const dirent* entry = ::readdir(entries)) {
    const std::string_view name = entry->d_name;
    if (!name.starts_with(kTemporaryPrefix)) continue;
    FileDescriptor fd(::openat(directory, entry->d_name,
                               O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat status;
    if (!fd.valid() || ::fstat(fd.get(), &status) != 0 || !S_ISREG(status.st_mode) ||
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

mode_t creationMode() {
  const mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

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

// Gives the temporary file behind `fd` the owner, group, extended attributes and permission
// bits of the file behind `source`, whose status is `old`. False when any of them cannot be
// given. The owner goes first, as a change of owner clears the set-id bits; the bits go
// last, as setting an access ACL sets the group bits.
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

// A file about to replace the target, in the target's directory: unnamed where the file
// system offers such files, so that nothing of it outlives the program; otherwise under a
// name that a later save recognises while its lock is free. It is locked while it lives.
class Temporary {
 public:
  // `sweep`: whether to look for the leftovers of copies that are gone first, once a name
  // is needed.
  Temporary(int directory, bool sweep) : directory_(directory), sweep_(sweep) {
    fd_ = FileDescriptor(::openat(directory, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600));
    if (!fd_.valid()) {
      if (sweep_) removeLeftovers(directory);
      name_ = std::string(kTemporaryPrefix) + randomSuffix();
      fd_ = FileDescriptor(::openat(directory, name_.c_str(),
                                    O_CREAT | O_EXCL | O_WRONLY | O_NOFOLLOW | O_CLOEXEC, 0600));
      if (!fd_.valid()) name_.clear();
    }
    if (fd_.valid()) ::flock(fd_.get(), LOCK_EX | LOCK_NB);
  }
  ~Temporary() {
    if (!name_.empty()) ::unlinkat(directory_, name_.c_str(), 0);
  }
  Temporary(const Temporary&) = delete;
  Temporary& operator=(const Temporary&) = delete;

  bool made() const { return fd_.valid(); }
  int fd() const { return fd_.get(); }

  // Flushes the file and puts it in place of `entry`, keeping it open (and locked) until
  // then. False where the directory refuses (a sticky directory, a file mounted in the
  // target's place), nothing changed.
  bool putInPlaceOf(std::string_view file, const std::string& entry) {
    requireSynced(file, fd_.get());
    if (name_.empty()) giveName(file);
    if (::renameat(directory_, name_.c_str(), directory_, entry.c_str()) != 0) {
      const int error = errno;
      if (error == EPERM || error == EACCES || error == EBUSY) return false;
      throw Failure(Operation::Write, file, error);
    }
    name_.clear();
    fd_.close(file);
    // The rename has happened whatever the flush says; some file systems refuse it, and a
    // directory that cannot be read cannot be flushed.
    const FileDescriptor listing(::openat(directory_, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (listing.valid()) syncFully(listing.get());
    return true;
  }

 private:
  // An unnamed file gets a name only for the moment before its rename, as no system call
  // links a file over another.
  void giveName(std::string_view file) {
    if (sweep_) removeLeftovers(directory_);
    const std::string path = "/proc/self/fd/" + std::to_string(fd_.get());
    for (int attempt = 0; attempt < 8; ++attempt) {
      std::string name = std::string(kTemporaryPrefix) + randomSuffix();
      if (::linkat(AT_FDCWD, path.c_str(), directory_, name.c_str(), AT_SYMLINK_FOLLOW) == 0 ||
          ::linkat(fd_.get(), "", directory_, name.c_str(), AT_EMPTY_PATH) == 0) {
        name_ = std::move(name);
        return;
      }
      if (errno != EEXIST) break;
    }
    throw Failure(Operation::Write, file, errno);
  }

  int directory_;
  bool sweep_;
  FileDescriptor fd_;
  std::string name_;  // the temporary file's name, while it has one
};

}  // namespace

// ---------------------------------------------------------------------------------------
// The target

WriteTarget::WriteTarget(std::string name, int directory, std::string entry)
    : name_(std::move(name)), directory_(directory), entry_(std::move(entry)) {}

WriteTarget::WriteTarget(WriteTarget&& other) noexcept
    : name_(std::move(other.name_)),
      directory_(std::exchange(other.directory_, -1)),
      entry_(std::move(other.entry_)),
      exists_(other.exists_),
      device_(other.device_),
      inode_(other.inode_),
      locked_(other.locked_) {}

WriteTarget::~WriteTarget() {
  if (directory_ >= 0) ::close(directory_);
}

int WriteTarget::openFile(int flags, Operation operation, bool sameFile) const {
  FileDescriptor fd(::openat(directory_, entry_.c_str(), flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (!fd.valid()) {
    // A link put in the file's place since is not followed.
    if (errno == ELOOP) throw Failure(operation, name_, Cause::FileReplaced);
    throw Failure(operation, name_, errno);
  }
  const struct stat status = statusOf(name_, operation, fd.get());
  if (!S_ISREG(status.st_mode)) throw Failure(operation, name_, Cause::NotAFile);
  if (sameFile && (status.st_dev != device_ || status.st_ino != inode_)) {
    throw Failure(operation, name_, Cause::FileReplaced);
  }
  return fd.release();
}

namespace {

// Rewrites the target in its own place: space for every byte is reserved first, so a full
// disk fails the save before anything is written; the new bytes are then recorded after the
// file's end and flushed, written over the old ones and the record cut off. So the file
// reads as its old bytes until the record is complete and as the new ones from then on,
// whatever moment the program is stopped at (see recordOf).
void rewriteInPlace(const FileDescriptor& fd, std::string_view name, std::string_view bytes,
                    std::size_t oldSize) {
  const std::string record = recordOf(bytes, oldSize);
  const auto recordAt = static_cast<off_t>(oldSize);
  if (::fallocate(fd.get(), FALLOC_FL_KEEP_SIZE, 0,
                  recordAt + static_cast<off_t>(record.size())) != 0 &&
      errno != EOPNOTSUPP && errno != ENOSYS) {
    throw Failure(Operation::Write, name, errno);
  }
  try {
    writeAllAt(name, fd.get(), record, recordAt);
    requireSynced(name, fd.get());
  } catch (const Failure&) {
    // Only what follows the old bytes was written: cutting it off gives the old file back.
    [[maybe_unused]] const int cut = ::ftruncate(fd.get(), recordAt);
    throw;
  }
  // From here on the file reads as the new bytes, whichever of the steps below is done, so
  // the save has succeeded even where one of them fails: the record then stays.
  try {
    writeAllAt(name, fd.get(), bytes, 0);
    requireSynced(name, fd.get());
  } catch (const Failure&) {
    return;
  }
  if (::ftruncate(fd.get(), static_cast<off_t>(bytes.size())) == 0) syncFully(fd.get());
}

// A file that an earlier rewrite left unfinished is first made to hold, in its place, the
// bytes it reads as, so that the record of the next rewrite can go after its end.
std::size_t finishEarlierRewrite(const FileDescriptor& fd, std::string_view name,
                                 std::size_t size) {
  if (size < kRecordEnds.size()) return size;
  std::string last(kRecordEnds.size(), '\0');
  if (::pread(fd.get(), last.data(), last.size(), static_cast<off_t>(size - last.size())) !=
          static_cast<ssize_t>(last.size()) ||
      last != kRecordEnds) {
    return size;
  }
  const std::string reads = readAll(name, fd.get());
  if (reads.size() >= size) return size;  // no complete record after all
  writeAllAt(name, fd.get(), reads, 0);
  requireSynced(name, fd.get());
  if (::ftruncate(fd.get(), static_cast<off_t>(reads.size())) != 0) {
    throw Failure(Operation::Write, name, errno);
  }
  return reads.size();
}

}  // namespace

// ---------------------------------------------------------------------------------------
// The disk's operations

void Disk::testOpens(std::string_view name) const {
  off_t size = 0;
  const FileDescriptor fd(openRegularFile(name, size));
}

std::string Disk::read(std::string_view name) const {
  off_t size = 0;
  const FileDescriptor fd(openRegularFile(name, size));
  // A lock held for longer, from outside or by a stopped copy, does not stop the read:
  // the record of an unfinished rewrite keeps even an unlocked read whole.
  if (!saving_) {
    auto deadline = groupDeadline_.value_or(std::chrono::steady_clock::now() + kReadLockWait);
    lockFile(fd.get(), LOCK_SH, deadline, name);
  }
  // The size is a hint: the read follows the file however its holder left it.
  return readAll(name, fd.get(), size);
}

namespace {

// Reads up to `count` more bytes of `fd` onto the end of `bytes`, at the offset of its size,
// into room that is not zero-filled first where the library allows it; gives how many came.
std::size_t readOnto(std::string& bytes, int fd, std::size_t count, std::string_view name) {
  const std::size_t filled = bytes.size();
  ssize_t got;
  int error = 0;
  const auto fill = [&](char* to) {
    do got = ::pread(fd, to + filled, count, static_cast<off_t>(filled));
    while (got < 0 && errno == EINTR);
    if (got < 0) error = errno;
    return filled + static_cast<std::size_t>(std::max<ssize_t>(got, 0));
  };
#if defined(__cpp_lib_string_resize_and_overwrite)
  bytes.resize_and_overwrite(filled + count, [&](char* to, std::size_t) { return fill(to); });
#else
  bytes.resize(filled + count);
  bytes.resize(fill(bytes.data()));
#endif
  if (error) throw Failure(Operation::Read, name, error);
  return static_cast<std::size_t>(got);
}

// Whether the file behind `fd`, `size` bytes long, ends as the record of a rewrite ends.
bool endsInRecord(int fd, off_t size) {
  std::string last(kRecordEnds.size(), '\0');
  const off_t at = size - static_cast<off_t>(last.size());
  return at >= 0 &&
         ::pread(fd, last.data(), last.size(), at) == static_cast<ssize_t>(last.size()) &&
         last == kRecordEnds;
}

}  // namespace

std::string Disk::readFront(std::string_view name,
                            const std::function<bool(std::string_view)>& enough) const {
  constexpr std::size_t kFirstPiece = 4 << 10;
  off_t size = 0;
  const FileDescriptor fd(openRegularFile(name, size));
  if (!saving_) {
    auto deadline = groupDeadline_.value_or(std::chrono::steady_clock::now() + kReadLockWait);
    lockFile(fd.get(), LOCK_SH, deadline, name);
  }
  if (size > kReadLimit) throw Failure(Operation::Read, name, Cause::FileTooLarge);
  try {
    // One byte of room beyond the size, as readAll has it: a short read has met the end.
    const std::size_t room = static_cast<std::size_t>(size) + 1;
    std::string bytes;
    for (std::size_t piece = kFirstPiece;; piece *= 2) {
      const std::size_t wanted = std::min(room - bytes.size(), piece);
      // A file that grew since it was opened is followed as read() follows it.
      if (wanted == 0) return readAll(name, fd.get(), size);
      // Room for the whole file once the first piece is not enough, so that no later piece
      // moves the bytes before it.
      bytes.reserve(bytes.empty() ? wanted : room);
      const bool ended = readOnto(bytes, fd.get(), wanted, name) < wanted;
      if (!ended && !enough(bytes)) continue;
      if (ended) {
        if (const std::optional<std::string_view> recorded = recordedBytes(bytes)) {
          return std::string(*recorded);
        }
      } else if (endsInRecord(fd.get(), size)) {
        return readAll(name, fd.get(), size);
      }
      return bytes;
    }
  } catch (const std::bad_alloc&) {
    throw Failure(Operation::Read, name, ENOMEM);
  }
}

Disk::ReadGroup::ReadGroup(const Disk& disk) : disk_(disk) {
  if (disk.groupDeadline_) return;
  disk.groupDeadline_ = std::chrono::steady_clock::now() + kReadGroupWait;
  owner_ = true;
}

Disk::ReadGroup::~ReadGroup() {
  if (owner_) disk_.groupDeadline_.reset();
}

WriteTarget Disk::targetForWriting(std::string_view name) const {
  const std::optional<std::string> entry = resolveName(Operation::Open, name);
  FileDescriptor here(::open(".", O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (!here.valid()) throw Failure(Operation::Open, name, errno);
  if (!entry) {
    if (::faccessat(here.get(), ".", W_OK | X_OK, AT_EACCESS) != 0) {
      throw Failure(Operation::Open, name, errno);
    }
    return WriteTarget(std::string(name), here.release(), std::string(name));
  }
  Place place = Resolver(name).follow(std::move(here), *entry);
  if (!place.status) throw Failure(Operation::Open, name, ENOENT);
  const struct stat& status = *place.status;
  if (!S_ISREG(status.st_mode)) throw Failure(Operation::Open, name, Cause::NotAFile);
  // A file without its owner's write bit is read-only, whoever runs the program.
  if (!(status.st_mode & S_IWUSR)) throw Failure(Operation::Open, name, Cause::ReadOnly);
  WriteTarget target(std::string(name), place.directory.release(), std::move(place.entry));
  // Whether the user may write it: opening it so is the proof. Another copy's save may have
  // put a new file at the entry since it was resolved; that one is the target.
  const FileDescriptor writable(target.openFile(O_WRONLY, Operation::Open, false));
  const struct stat opened = statusOf(name, Operation::Open, writable.get());
  target.exists_ = true;
  target.device_ = opened.st_dev;
  target.inode_ = opened.st_ino;
  return target;
}

void Disk::replace(const WriteTarget& target, std::string_view bytes) const {
  const std::string_view name = target.name();
  if (!target.exists_) {
    // Whatever another copy put at the entry meanwhile is replaced; the rename never follows
    // a link there.
    Temporary temporary(target.directory_, firstSaveIn(target.directory_));
    if (!temporary.made()) throw Failure(Operation::Write, name, errno);
    if (::fchmod(temporary.fd(), creationMode()) != 0) throw Failure(Operation::Write, name, errno);
    writeAllAt(name, temporary.fd(), bytes, 0);
    if (!temporary.putInPlaceOf(name, target.entry_)) throw Failure(Operation::Write, name, EACCES);
    return;
  }
  // Opened for reading too where it may be, to see an unfinished earlier rewrite.
  FileDescriptor old;
  try {
    old = FileDescriptor(target.openFile(O_RDWR, Operation::Write, target.locked_));
  } catch (const Failure& failure) {
    if (failure.error() != EACCES) throw;
    old = FileDescriptor(target.openFile(O_WRONLY, Operation::Write, target.locked_));
  }
  const struct stat status = statusOf(name, Operation::Write, old.get());
  // Another name for the same file would lose it in a rename: write into the file itself.
  // So too where a new file could not be given the old one's owner and group, or the
  // directory takes no new file: then no temporary file is made at all.
  const bool renameKeepsIt = status.st_nlink == 1 && mayGiveOwnerAndGroup(status) &&
                             ::faccessat(target.directory_, ".", W_OK | X_OK, AT_EACCESS) == 0;
  if (renameKeepsIt) {
    Temporary temporary(target.directory_, firstSaveIn(target.directory_));
    if (temporary.made() && keepAttributes(temporary.fd(), old.get(), status)) {
      writeAllAt(name, temporary.fd(), bytes, 0);
      if (temporary.putInPlaceOf(name, target.entry_)) return;
    }
  }
  const std::size_t size =
      finishEarlierRewrite(old, name, static_cast<std::size_t>(status.st_size));
  rewriteInPlace(old, name, bytes, size);
  old.close(name);
}

bool Disk::firstSaveIn(int directory) const {
  struct stat status;
  if (::fstat(directory, &status) != 0) return false;
  const std::pair<dev_t, ino_t> identity{status.st_dev, status.st_ino};
  if (std::ranges::find(sweptDirectories_, identity) != sweptDirectories_.end()) return false;
  sweptDirectories_.push_back(identity);
  return true;
}

namespace {

// The target of a save: a file that is not there, or is no file, fails as its reading again
// would; a file that may not be written or a link not followed fails as its opening.
WriteTarget saveTarget(const Disk& disk, std::string_view file) {
  try {
    return disk.targetForWriting(file);
  } catch (const Failure& failure) {
    if (failure.error() == ENOENT) throw Failure(Operation::Read, file, ENOENT);
    if (failure.cause() == Cause::NotAFile) throw Failure(Operation::Read, file, Cause::NotAFile);
    throw;
  }
}

}  // namespace

Disk::SaveLock::SaveLock(Disk& disk, std::string_view file)
    : disk_(disk), target_(saveTarget(disk, file)), fd_(-1) {
  if (disk_.saving_) throw Failure(Operation::Lock, file, EDEADLK);
  if (!target_.exists_) throw Failure(Operation::Read, file, ENOENT);
  auto deadline = std::chrono::steady_clock::now() + kSaveLockWait;
  for (;;) {
    FileDescriptor fd(::openat(target_.directory_, target_.entry_.c_str(),
                               O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!fd.valid()) throw Failure(Operation::Read, file, errno);
    const struct stat status = statusOf(file, Operation::Read, fd.get());
    if (!S_ISREG(status.st_mode)) throw Failure(Operation::Read, file, Cause::NotAFile);
    const Locked locked = lockFile(fd.get(), LOCK_EX, deadline, file, disk_.whileWaiting_);
    if (locked == Locked::NotInTime) throw Failure(Operation::Lock, file, Cause::LockNotHadInTime);
    // Another copy may have replaced the file while this one waited: lock the new one.
    struct stat named;
    if (locked == Locked::Yes &&
        (::fstatat(target_.directory_, target_.entry_.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0 ||
         !sameFile(named, status))) {
      if (std::chrono::steady_clock::now() >= deadline) {
        throw Failure(Operation::Lock, file, Cause::LockNotHadInTime);
      }
      continue;
    }
    target_.device_ = status.st_dev;
    target_.inode_ = status.st_ino;
    target_.locked_ = true;
    fd_ = fd.release();
    break;
  }
  disk_.saving_ = true;
}

Disk::SaveLock::~SaveLock() {
  if (fd_ >= 0) ::close(fd_);
  disk_.saving_ = false;
}

std::string Disk::SaveLock::read() const { return readAll(target_.name(), fd_); }

std::string currentDirectory() {
  const std::unique_ptr<char, decltype(&std::free)> path(::getcwd(nullptr, 0), &std::free);
  return path ? path.get() : "";
}

}  // namespace modemenu
