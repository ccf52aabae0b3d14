#pragma once

#include <sys/types.h>

#include <cstddef>

namespace modemenu {

// The calls by which a save changes what the disk holds: every write, flush, cut and rename
// goes through one of these, so that a test can see their order and lose what was not
// flushed, as a power cut would. Each behaves as the system call of its name.
class DiskCalls {
 public:
  virtual ~DiskCalls() = default;
  virtual ssize_t pwrite(int fd, const void* bytes, std::size_t size, off_t offset) = 0;
  // A file's bytes, or a directory's entries.
  virtual int fsync(int fd) = 0;
  // Everything of the file system that holds `fd`, for a directory that may not be opened.
  virtual int syncfs(int fd) = 0;
  virtual int ftruncate(int fd, off_t size) = 0;
  // renameat2 within `directory`, with its `flags` (RENAME_NOREPLACE).
  virtual int rename(int directory, const char* from, const char* to, unsigned flags) = 0;
};

// The system's own calls.
DiskCalls& systemDiskCalls();

}  // namespace modemenu
