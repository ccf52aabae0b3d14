/*
 * Hands each call of a save straight to the system through one object shared by the whole process;
 * results and errno come back untouched, so retries after EINTR or a short write stay with the
 * caller.
 */
#include "console/disk/disk_calls.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

namespace modemenu {

DiskCalls& systemDiskCalls() {
  class SystemCalls final : public DiskCalls {
   public:
    ssize_t pwrite(int fd, const void* bytes, std::size_t size, off_t offset) override {
      return ::pwrite(fd, bytes, size, offset);
    }
    int fsync(int fd) override { return ::fsync(fd); }
    int syncfs(int fd) override { return ::syncfs(fd); }
    int ftruncate(int fd, off_t size) override { return ::ftruncate(fd, size); }
    int rename(int directory, const char* from, const char* to, unsigned flags) override {
      // One descriptor serves both names, so a rename stays within its directory.
      return ::renameat2(directory, from, directory, to, flags);
    }
  };
  static SystemCalls calls;
  return calls;
}

}  // namespace modemenu
