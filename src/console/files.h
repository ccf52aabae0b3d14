#pragma once

#include <string>
#include <string_view>

namespace modemenu {

// The text files of the current directory, one open at a time, with the field rules of the
// menu files. Every failure throws Failure.
//
// Names resolve as on the old file system: the exact name, else the one directory entry
// that matches it without regard to case (several such entries and no exact one: invalid).
// A name holding '/' or a NUL byte is invalid.
//
// Written text is held in memory until closeAll, which replaces the file as a whole
// (a temporary file beside it, flushed, renamed over it), so a failure at any point leaves
// the old file exactly as it was.
class TextFiles {
 public:
  TextFiles() = default;
  TextFiles(const TextFiles&) = delete;
  TextFiles& operator=(const TextFiles&) = delete;
  ~TextFiles() { discard(); }

  void openForReading(std::string_view name);
  std::string readField();
  void openForWriting(std::string_view name);
  void writeLine(std::string_view text);
  void closeAll();
  // Closes without writing anything still held; never fails.
  void discard() noexcept;

 private:
  enum class Mode { None, Reading, Writing };
  Mode mode_ = Mode::None;
  std::string content_;     // the whole file being read, or the text held for writing
  std::size_t position_ = 0;
  std::string writePath_;   // the entry that the written text replaces or creates
};

}  // namespace modemenu
