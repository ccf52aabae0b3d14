#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace modemenu {

// The entries of the current directory that match `name` without regard to case (the exact
// spelling among them) and that `accepted`, when given, accepts; none when the directory
// cannot be read. Both lookups of names use it: the files' (one match, or an exact one) and
// the shell's (executables only).
std::vector<std::string> entriesIgnoringCase(
    std::string_view name, const std::function<bool(const std::string&)>& accepted = {});

// The text files of the current directory, one open at a time, with the field rules of the
// menu files. Every failure throws Failure.
//
// Names resolve as on the old file system: the exact name, else the one directory entry
// that matches it without regard to case (several such entries and no exact one: invalid).
// A name holding '/' or a NUL byte is invalid.
//
// Opening reads nothing; the first readField takes the whole file into memory, under the
// flight directory's shared lock. A file longer than kReadLimit, or one too large for the
// memory left, fails to read.
//
// Written text is held in memory until closeAll, which replaces the file as a whole
// (a temporary file beside it, flushed, renamed over it, with the old file's owner, group,
// permission bits and extended attributes), so a failure at any point leaves the old file
// exactly as it was. Where a rename cannot keep the file as it was, it is rewritten in its
// own place instead. A symbolic link is written through only when every link of its chain
// belongs to the user running the program or to the owner of the file at its end.
class TextFiles {
 public:
  static constexpr long long kReadLimit = 256LL << 20;

  TextFiles() = default;
  TextFiles(const TextFiles&) = delete;
  TextFiles& operator=(const TextFiles&) = delete;
  ~TextFiles() {
    discard();
    unlockSaving();
  }

  void openForReading(std::string_view name);
  std::string readField();
  void openForWriting(std::string_view name);
  void writeLine(std::string_view text);
  // Writes `field` as a line that readField gives back as exactly `field`: bare when that
  // reads back, else in quotes, else bare with a line feed before each carriage return and
  // a tab before a leading quote. Every field readField can return has such a form.
  void writeField(std::string_view field);
  void closeAll();
  // Closes without writing anything still held; never fails.
  void discard() noexcept;

  // Serialises saves among copies of the program working in one directory: an exclusive
  // lock on the directory, waited for at most five seconds (then Failure), held until
  // unlockSaving. While it is held, this program's reads take no shared lock of their own.
  // Where the file system offers no such lock, saving goes on unlocked.
  void lockForSaving();
  void unlockSaving() noexcept;

 private:
  enum class Mode { None, Reading, Writing };
  void load();

  Mode mode_ = Mode::None;
  int readFd_ = -1;         // the file opened for reading, until its content is loaded
  std::string content_;     // the whole file being read, or the text held for writing
  std::size_t position_ = 0;
  std::string writePath_;   // the file that the written text replaces or creates
  bool saving_ = false;     // lockForSaving is in force
  int saveLockFd_ = -1;     // the locked directory, or -1 where locks are not offered
};

}  // namespace modemenu
