#include "console/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <optional>
#include <vector>

#include "console/failure.h"

namespace modemenu {
namespace {

constexpr char kEndOfFile = 26;

// ---------------------------------------------------------------------------------------
// Names

char asciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool sameIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(),
                    [](char x, char y) { return asciiLower(x) == asciiLower(y); });
}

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
  DIR* directory = opendir(".");
  if (!directory) return std::nullopt;
  std::vector<std::string> matches;
  bool exactFound = false;  // a directory that can be listed but not searched
  while (const dirent* entry = readdir(directory)) {
    std::string_view entryName = entry->d_name;
    if (entryName == name) {
      exactFound = true;
      break;
    }
    if (sameIgnoringCase(entryName, name)) matches.emplace_back(entryName);
  }
  closedir(directory);
  if (exactFound) return exact;
  if (matches.size() > 1) throw Failure{};
  if (matches.empty()) return std::nullopt;
  return matches.front();
}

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

 private:
  int fd_;
};

// The whole file behind `fd`, in one buffer sized from the file's length.
std::optional<std::string> readWhole(int fd, std::size_t expectedSize) {
  // One byte of room beyond the expected size lets the final read see the end at once.
  std::string bytes(expectedSize + 1, '\0');
  std::size_t filled = 0;
  for (;;) {
    if (filled == bytes.size()) bytes.resize(bytes.size() * 2);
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
  std::string parent = std::filesystem::path(path).parent_path().string();
  return parent.empty() ? "." : parent;
}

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

// Gives the temporary file the replaced file's owner (where allowed) and permission bits.
// The owner goes first, as a change of owner clears the set-id bits.
bool copyAttributes(int fd, const std::optional<struct stat>& old) {
  if (!old) return ::fchmod(fd, creationMode()) == 0;
  if (old->st_uid != geteuid() || old->st_gid != getegid()) {
    if (::fchown(fd, old->st_uid, old->st_gid) != 0 && errno != EPERM) return false;
  }
  return ::fchmod(fd, old->st_mode & 07777) == 0;
}

enum class Replacement { Done, Failed, NoTemporary };

// Writes `bytes` to a temporary file beside `target` and renames it over the target, so the
// target holds either its old bytes or all the new ones.
Replacement replaceByRename(const std::string& target, std::string_view bytes,
                            const std::optional<struct stat>& old) {
  const std::string directory = directoryOf(target);
  std::string temporary;
  FileDescriptor fd = makeTemporary(directory, temporary);
  if (!fd.valid()) return Replacement::NoTemporary;
  bool written = writeAllAt(fd.get(), bytes, 0) && syncFully(fd.get()) &&
                 copyAttributes(fd.get(), old) && fd.close() &&
                 ::rename(temporary.c_str(), target.c_str()) == 0;
  if (!written) {
    ::unlink(temporary.c_str());
    return Replacement::Failed;
  }
  syncDirectory(directory);
  return Replacement::Done;
}

// Rewrites `target` in its own place. The bytes beyond the old length go first, so that a
// full disk or a size limit is met before any old byte is overwritten, and the file is
// then cut back to its old length.
bool rewriteInPlace(const std::string& target, std::string_view bytes) {
  FileDescriptor fd(::open(target.c_str(), O_WRONLY | O_CLOEXEC));
  struct stat status;
  if (!fd.valid() || ::fstat(fd.get(), &status) != 0) return false;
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
  std::optional<struct stat> old;
  if (::stat(target.c_str(), &status) == 0) old = status;
  // Another name for the same file would lose it in a rename: write into the file itself.
  if (old && old->st_nlink > 1) return rewriteInPlace(target, bytes);
  switch (replaceByRename(target, bytes, old)) {
    case Replacement::Done:
      return true;
    case Replacement::Failed:
      return false;
    case Replacement::NoTemporary:
      break;
  }
  return old && rewriteInPlace(target, bytes);
}

// Whether a file could be created in the current directory: the proof is making one.
bool canCreateHere() {
  std::string probe;
  FileDescriptor fd = makeTemporary(".", probe);
  if (!fd.valid()) return false;
  ::unlink(probe.c_str());
  return true;
}

// The file that writing to the existing `entry` replaces: the entry itself, or a link's
// target. Fails unless that is a regular file that may be written.
std::string existingWriteTarget(const std::string& entry) {
  struct stat status;
  if (::lstat(entry.c_str(), &status) != 0) throw Failure{};
  std::string target = entry;
  if (S_ISLNK(status.st_mode)) {
    // A link is written through: its target is the file replaced, the link stays.
    char* resolved = realpath(entry.c_str(), nullptr);
    if (!resolved) throw Failure{};
    target = resolved;
    free(resolved);
    if (::stat(target.c_str(), &status) != 0) throw Failure{};
  }
  // A file without its owner's write bit is read-only, whoever runs the program.
  if (!S_ISREG(status.st_mode) || !(status.st_mode & S_IWUSR)) throw Failure{};
  FileDescriptor probe(::open(target.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC));
  if (!probe.valid()) throw Failure{};
  return target;
}

// ---------------------------------------------------------------------------------------
// Fields

// The bytes of `text` without its NUL bytes.
std::string withoutNul(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t at = 0; at < text.size();) {
    std::size_t nul = std::min(text.find('\0', at), text.size());
    out.append(text.substr(at, nul - at));
    at = nul + 1;
  }
  return out;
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
std::string readQuoted(std::string_view text, std::size_t& position) {
  const std::size_t start = position + 1;
  const std::size_t close = text.find('"', start);
  if (close == std::string_view::npos) {
    position = text.size();
    return withoutNul(text.substr(start));
  }
  std::string field = withoutNul(text.substr(start, close - start));
  position = close + 1;
  consumeQuotedEnd(text, position);
  return field;
}

// `position` is at the field's first byte that is not a blank. Runs of ordinary bytes are
// copied whole.
std::string readUnquoted(std::string_view text, std::size_t& position) {
  std::string field;
  std::size_t at = position;
  std::size_t uncopied = at;
  for (; at < text.size(); ++at) {
    const char c = text[at];
    if (c != ',' && c != '\r' && c != '\n' && c != '\0') continue;
    if (c == '\r' && at > position && text[at - 1] == '\n') continue;  // kept, not an end
    field.append(text.substr(uncopied, at - uncopied));
    uncopied = at + 1;
    if (c == ',' || c == '\r') break;
  }
  if (at == text.size()) field.append(text.substr(uncopied));
  if (at < text.size()) {
    const bool lineEnd = text[at] == '\r';
    ++at;
    if (lineEnd && at < text.size() && text[at] == '\n') ++at;
  }
  position = at;
  field.erase(field.find_last_not_of(' ') + 1);
  field.erase(0, std::min(field.find_first_not_of(" \t"), field.size()));
  return field;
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
  std::optional<std::string> bytes = readWhole(fd.get(), static_cast<std::size_t>(status.st_size));
  if (!bytes) throw Failure{};
  // Byte 26 ends the file for every purpose, so nothing after it is kept.
  bytes->resize(std::min(bytes->find(kEndOfFile), bytes->size()));
  content_ = std::move(*bytes);
  position_ = 0;
  mode_ = Mode::Reading;
}

std::string TextFiles::readField() {
  if (mode_ != Mode::Reading) throw Failure{};
  const std::string_view text = content_;
  const std::size_t start = text.find_first_not_of(' ', position_);
  if (start == std::string_view::npos) throw Failure{};
  position_ = start;
  return text[start] == '"' ? readQuoted(text, position_) : readUnquoted(text, position_);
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
  content_.append(text);
  content_.append("\r\n");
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
  mode_ = Mode::None;
  content_ = std::string();
  position_ = 0;
  writePath_ = std::string();
}

}  // namespace modemenu
