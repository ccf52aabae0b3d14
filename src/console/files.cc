#include "console/files.h"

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

constexpr char kEndOfFile = 26;

// ---------------------------------------------------------------------------------------
// Names

void requireValidName(std::string_view name) {
  if (name.empty() || name.size() > NAME_MAX || name.find('/') != std::string_view::npos ||
      name.find('\0') != std::string_view::npos) {
    throw Failure{};
  }
}

// The directory entry that `name` stands for: the exact spelling if an entry has it, else
// the one entry equal to it without regard to case. Nothing when no entry matches; several
// case-blind matches without an exact one make the name invalid. The directory is read only
// when the exact name is not found at once, since it may hold many thousands of mode files.
std::optional<std::string> resolveName(std::string_view name) {
  requireValidName(name);
  const std::string exact(name);
  struct stat status;
  if (lstat(exact.c_str(), &status) == 0) return exact;
  const std::vector<std::string> matches = entriesIgnoringCase(name);
  // An exact entry that lstat missed: a directory that can be listed but not searched.
  if (std::ranges::find(matches, exact) != matches.end()) return exact;
  if (matches.size() > 1) throw Failure{};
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
  // Closes now and reports whether the close succeeded (a late write error shows up here).
  bool close() {
    int fd = fd_;
    fd_ = -1;
    return ::close(fd) == 0;
  }
  int release() {
    int fd = fd_;
    fd_ = -1;
    return fd;
  }

 private:
  int fd_;
};

// The whole file behind `fd`, in one buffer sized from the file's length; nothing when it
// cannot be read or holds more than the read limit (also when it grows past it meanwhile).
std::optional<std::string> readWhole(int fd) {
  constexpr auto kLimit = static_cast<std::size_t>(TextFiles::kReadLimit);
  struct stat status;
  if (::fstat(fd, &status) != 0 || status.st_size > TextFiles::kReadLimit) return std::nullopt;
  // One byte of room beyond the expected size lets the final read see the end at once.
  std::string bytes(static_cast<std::size_t>(status.st_size) + 1, '\0');
  std::size_t filled = 0;
  for (;;) {
    if (filled == bytes.size()) {
      if (filled > kLimit) return std::nullopt;
      bytes.resize(std::min(bytes.size() * 2, kLimit + 1));
    }
    ssize_t got = ::read(fd, bytes.data() + filled, bytes.size() - filled);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return std::nullopt;
    if (got == 0) break;
    filled += static_cast<std::size_t>(got);
  }
  bytes.resize(filled);
  return bytes;
}

// Writes every byte at `offset`, through short writes and interruptions.
bool writeAllAt(int fd, std::string_view bytes, off_t offset) {
  while (!bytes.empty()) {
    ssize_t done = ::pwrite(fd, bytes.data(), bytes.size(), offset);
    if (done < 0 && errno == EINTR) continue;
    if (done <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(done));
    offset += done;
  }
  return true;
}

bool syncFully(int fd) {
  while (::fsync(fd) != 0) {
    if (errno != EINTR) return false;
  }
  return true;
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
// exclusive (`operation`), waiting at most kLockWait. A lock on the directory needs no
// write permission, leaves no file behind, and stays the same object while the files in
// it are replaced. Returns the locked descriptor, or -1 where the directory cannot be
// locked at all (it cannot be opened, or the file system offers no such locks, as some
// network file systems): the caller then goes on unlocked. Fails when another copy holds
// the lock for longer than the wait.
int lockCurrentDirectory(int operation) {
  FileDescriptor directory(::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!directory.valid()) return -1;
  const auto deadline = std::chrono::steady_clock::now() + kLockWait;
  for (;;) {
    if (::flock(directory.get(), operation | LOCK_NB) == 0) return directory.release();
    const int error = errno;
    if (error == ENOLCK || error == EOPNOTSUPP || error == EBADF) return -1;
    if (error == EINTR) continue;
    if (error != EWOULDBLOCK || std::chrono::steady_clock::now() >= deadline) throw Failure{};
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
  mode_t mask = umask(0);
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

enum class Replacement { Done, Failed, InPlace };

// Writes `bytes` to a temporary file beside `target` and renames it over the target, so the
// target holds either its old bytes or all the new ones. InPlace where the rename cannot
// keep the old file as it was, or the directory refuses it (no room for a temporary file,
// a sticky directory): the file is to be rewritten in its own place instead.
Replacement replaceByRename(const std::string& target, std::string_view bytes,
                            const std::optional<struct stat>& old) {
  const std::string directory = directoryOf(target);
  std::string temporary;
  FileDescriptor fd = makeTemporary(directory, temporary);
  if (!fd.valid()) return Replacement::InPlace;
  const auto abandon = [&](Replacement outcome) {
    ::unlink(temporary.c_str());
    return outcome;
  };
  const bool attributesKept =
      old ? keepAttributes(fd.get(), target, *old) : ::fchmod(fd.get(), creationMode()) == 0;
  if (!attributesKept) return abandon(Replacement::InPlace);
  if (!writeAllAt(fd.get(), bytes, 0) || !syncFully(fd.get()) || !fd.close()) {
    return abandon(Replacement::Failed);
  }
  if (::rename(temporary.c_str(), target.c_str()) != 0) {
    const bool refused = errno == EPERM || errno == EACCES;
    return abandon(refused ? Replacement::InPlace : Replacement::Failed);
  }
  syncDirectory(directory);
  return Replacement::Done;
}

// Rewrites `target` in its own place. The bytes beyond the old length go first, so that a
// full disk or a size limit is met before any old byte is overwritten, and the file is
// then cut back to its old length. A link put in the target's place is not followed.
bool rewriteInPlace(const std::string& target, std::string_view bytes) {
  FileDescriptor fd(::open(target.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  struct stat status;
  if (!fd.valid() || ::fstat(fd.get(), &status) != 0 || !S_ISREG(status.st_mode)) return false;
  const auto oldSize = static_cast<std::size_t>(status.st_size);
  if (bytes.size() > oldSize) {
    if (!writeAllAt(fd.get(), bytes.substr(oldSize), static_cast<off_t>(oldSize))) {
      // Only the tail was written: cutting it off gives back the old file as it was.
      [[maybe_unused]] const int cut = ::ftruncate(fd.get(), static_cast<off_t>(oldSize));
      return false;
    }
  }
  return writeAllAt(fd.get(), bytes.substr(0, std::min(oldSize, bytes.size())), 0) &&
         ::ftruncate(fd.get(), static_cast<off_t>(bytes.size())) == 0 &&
         syncFully(fd.get()) && fd.close();
}

// Replaces the whole content of `target` (created when it does not exist) with `bytes`.
bool writeWhole(const std::string& target, std::string_view bytes) {
  struct stat status;
  if (::lstat(target.c_str(), &status) != 0) {
    return errno == ENOENT &&
           replaceByRename(target, bytes, std::nullopt) == Replacement::Done;
  }
  // A link put in the checked file's place since the check is not written through.
  if (!S_ISREG(status.st_mode)) return false;
  // Another name for the same file would lose it in a rename: write into the file itself.
  if (status.st_nlink > 1) return rewriteInPlace(target, bytes);
  switch (replaceByRename(target, bytes, status)) {
    case Replacement::Done:
      return true;
    case Replacement::Failed:
      return false;
    case Replacement::InPlace:
      break;
  }
  return rewriteInPlace(target, bytes);
}

// Whether a file could be created in the current directory: the proof is making one.
bool canCreateHere() {
  std::string probe;
  FileDescriptor fd = makeTemporary(".", probe);
  if (!fd.valid()) return false;
  ::unlink(probe.c_str());
  return true;
}

// ---------------------------------------------------------------------------------------
// Symbolic links

constexpr int kLinkLimit = 40;  // as many links in a chain as the system itself follows

// Where the symbolic link `link` points, as a path from the current directory.
std::string linkTarget(const std::string& link) {
  std::string target(PATH_MAX, '\0');
  const ssize_t length = ::readlink(link.c_str(), target.data(), target.size());
  if (length <= 0 || static_cast<std::size_t>(length) == target.size()) throw Failure{};
  target.resize(static_cast<std::size_t>(length));
  return target.front() == '/' ? target : directoryOf(link) + "/" + target;
}

// The file that writing to the existing `entry` replaces: the entry itself, or the file at
// the end of a chain of links (the links stay). Every link in the chain must belong to the
// user running the program or to the owner of that file, so that a link planted by another
// user never leads a write elsewhere. Fails unless the file is a regular file that may be
// written.
std::string existingWriteTarget(const std::string& entry) {
  std::string target = entry;
  std::vector<uid_t> linkOwners;
  struct stat status;
  for (;;) {
    if (::lstat(target.c_str(), &status) != 0) throw Failure{};
    if (!S_ISLNK(status.st_mode)) break;
    if (linkOwners.size() == kLinkLimit) throw Failure{};
    linkOwners.push_back(status.st_uid);
    target = linkTarget(target);
  }
  for (const uid_t owner : linkOwners) {
    if (owner != ::geteuid() && owner != status.st_uid) throw Failure{};
  }
  // A file without its owner's write bit is read-only, whoever runs the program.
  if (!S_ISREG(status.st_mode) || !(status.st_mode & S_IWUSR)) throw Failure{};
  FileDescriptor probe(::open(target.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (!probe.valid()) throw Failure{};
  return target;
}

// ---------------------------------------------------------------------------------------
// Fields

// The bytes of `text` without its NUL bytes.
// A field's bytes are gathered where it starts, in the text it is read from: no byte of a
// field lies before its own place there, so moving them down overwrites only bytes already
// read. The field is then text[start, start + size).
struct FieldSpan {
  std::size_t start = 0;
  std::size_t size = 0;
};

// Moves text[from, to) down to `write`, leaving out NUL bytes; gives the next place to write.
std::size_t moveDownWithoutNul(std::string& text, std::size_t from, std::size_t to,
                               std::size_t write) {
  for (std::size_t at = from; at < to;) {
    const std::size_t nul = std::min(text.find('\0', at), to);
    std::copy(text.begin() + static_cast<std::ptrdiff_t>(at),
              text.begin() + static_cast<std::ptrdiff_t>(nul),
              text.begin() + static_cast<std::ptrdiff_t>(write));
    write += nul - at;
    at = nul + 1;
  }
  return write;
}

// After a closing quote: blanks, then a comma or a line end that belongs to the field.
void consumeQuotedEnd(std::string_view text, std::size_t& position) {
  position = std::min(text.find_first_not_of(' ', position), text.size());
  if (position == text.size()) return;
  if (text[position] == ',') {
    ++position;
  } else if (text[position] == '\r') {
    ++position;
    if (position < text.size() && text[position] == '\n') ++position;
  }
}

// `position` is at the opening quote.
FieldSpan readQuoted(std::string& text, std::size_t& position) {
  const std::size_t start = position + 1;
  const std::size_t close = text.find('"', start);
  if (close == std::string::npos) {
    position = text.size();
    return {start, moveDownWithoutNul(text, start, text.size(), start) - start};
  }
  const std::size_t end = moveDownWithoutNul(text, start, close, start);
  position = close + 1;
  consumeQuotedEnd(text, position);
  return {start, end - start};
}

// `position` is at the field's first byte that is not a blank. Runs of ordinary bytes are
// moved whole.
FieldSpan readUnquoted(std::string& text, std::size_t& position) {
  std::size_t write = position;
  std::size_t at = position;
  std::size_t unmoved = at;
  for (; at < text.size(); ++at) {
    const char c = text[at];
    if (c != ',' && c != '\r' && c != '\n' && c != '\0') continue;
    if (c == '\r' && at > position && text[at - 1] == '\n') continue;  // kept, not an end
    write = moveDownWithoutNul(text, unmoved, at, write);
    unmoved = at + 1;
    if (c == ',' || c == '\r') break;
  }
  if (at == text.size()) write = moveDownWithoutNul(text, unmoved, at, write);
  FieldSpan span{position, write - position};
  if (at < text.size()) {
    const bool lineEnd = text[at] == '\r';
    ++at;
    if (lineEnd && at < text.size() && text[at] == '\n') ++at;
  }
  position = at;
  while (span.size > 0 && text[span.start + span.size - 1] == ' ') --span.size;
  while (span.size > 0 && (text[span.start] == ' ' || text[span.start] == '\t')) {
    ++span.start;
    --span.size;
  }
  return span;
}

// The field that starts at `position` (blanks first skipped); nothing when only blanks are
// left. Moves `position` past the field.
std::optional<FieldSpan> nextField(std::string& text, std::size_t& position) {
  const std::size_t start = text.find_first_not_of(' ', position);
  if (start == std::string::npos) return std::nullopt;
  position = start;
  return text[start] == '"' ? readQuoted(text, position) : readUnquoted(text, position);
}

// The field read from `content` as a string of its own. One larger than what is left after
// it takes the content's buffer over, so that a huge field is held once, not twice.
std::string takeField(std::string& content, std::size_t& position, FieldSpan span) {
  if (span.size <= content.size() - position) return content.substr(span.start, span.size);
  std::string rest = content.substr(position);
  std::string field = std::move(content);
  field.resize(span.start + span.size);
  field.erase(0, span.start);
  content = std::move(rest);
  position = 0;
  return field;
}

// Whether `line`, written with its line end, reads back as exactly `field` and nothing more.
bool readsBackAs(const std::string& line, std::string_view field) {
  if (line.find(kEndOfFile) != std::string::npos) return false;
  std::string text = line + "\r\n";
  std::size_t position = 0;
  const std::optional<FieldSpan> read = nextField(text, position);
  return read && text.compare(read->start, read->size, field) == 0 && position == text.size();
}

// The first form of `field` that reads back as it (see TextFiles::writeField). A field
// holding a double quote can hold no comma, line feed, leading blank or tab or trailing
// blank, so the last form serves every field that needs it; anything no form serves
// (only text that reading never gives) is written bare.
std::string lineReadingBackAs(std::string_view field) {
  std::string bare(field);
  if (readsBackAs(bare, field)) return bare;
  std::string quoted = '"' + bare + '"';
  if (readsBackAs(quoted, field)) return quoted;
  // Blanks are skipped before the test for a quote, a tab is not; a carriage return right
  // after a line feed belongs to the field, and the line feed is dropped.
  std::string escaped = field.starts_with('"') ? "\t" : "";
  for (const char c : field) {
    if (c == '\r') escaped += '\n';
    escaped += c;
  }
  return readsBackAs(escaped, field) ? escaped : bare;
}

}  // namespace

void TextFiles::openForReading(std::string_view name) {
  if (mode_ != Mode::None) throw Failure{};
  const std::optional<std::string> entry = resolveName(name);
  if (!entry) throw Failure{};
  // Not blocking on a pipe or device: only a regular file is read.
  FileDescriptor fd(::open(entry->c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  struct stat status;
  if (!fd.valid() || ::fstat(fd.get(), &status) != 0 || !S_ISREG(status.st_mode)) {
    throw Failure{};
  }
  readFd_ = fd.release();
  mode_ = Mode::Reading;
}

// Takes the whole open file into memory, under the shared lock unless this program holds
// the save lock itself.
void TextFiles::load() {
  FileDescriptor fd(readFd_);
  readFd_ = -1;
  FileDescriptor lock(saving_ ? -1 : lockCurrentDirectory(LOCK_SH));
  std::optional<std::string> bytes = readWhole(fd.get());
  if (!bytes) throw Failure{};
  // Byte 26 ends the file for every purpose, so nothing after it is kept.
  bytes->resize(std::min(bytes->find(kEndOfFile), bytes->size()));
  content_ = std::move(*bytes);
  position_ = 0;
}

std::string TextFiles::readField() {
  if (mode_ != Mode::Reading) throw Failure{};
  try {
    if (readFd_ >= 0) load();
    const std::optional<FieldSpan> span = nextField(content_, position_);
    if (!span) throw Failure{};
    return takeField(content_, position_, *span);
  } catch (const std::bad_alloc&) {
    throw Failure{};
  }
}

void TextFiles::openForWriting(std::string_view name) {
  if (mode_ != Mode::None) throw Failure{};
  const std::optional<std::string> entry = resolveName(name);
  if (!entry && !canCreateHere()) throw Failure{};
  writePath_ = entry ? existingWriteTarget(*entry) : std::string(name);
  mode_ = Mode::Writing;
}

void TextFiles::writeLine(std::string_view text) {
  if (mode_ != Mode::Writing) throw Failure{};
  try {
    content_.append(text);
    content_.append("\r\n");
  } catch (const std::bad_alloc&) {
    throw Failure{};
  }
}

void TextFiles::writeField(std::string_view field) {
  if (mode_ != Mode::Writing) throw Failure{};
  try {
    writeLine(lineReadingBackAs(field));
  } catch (const std::bad_alloc&) {
    throw Failure{};
  }
}

void TextFiles::closeAll() {
  if (mode_ != Mode::Writing) {
    discard();
    return;
  }
  // The file is closed whatever happens below; text that could not be written is dropped.
  const std::string bytes = std::move(content_);
  const std::string target = std::move(writePath_);
  discard();
  if (!writeWhole(target, bytes)) throw Failure{};
}

void TextFiles::discard() noexcept {
  if (readFd_ >= 0) ::close(readFd_);
  readFd_ = -1;
  mode_ = Mode::None;
  content_ = std::string();
  position_ = 0;
  writePath_ = std::string();
}

void TextFiles::lockForSaving() {
  if (saving_) throw Failure{};
  saveLockFd_ = lockCurrentDirectory(LOCK_EX);
  saving_ = true;
}

void TextFiles::unlockSaving() noexcept {
  if (saveLockFd_ >= 0) ::close(saveLockFd_);
  saveLockFd_ = -1;
  saving_ = false;
}

}  // namespace modemenu
