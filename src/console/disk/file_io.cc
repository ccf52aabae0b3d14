/*
 * Opens files for reading, reads them whole or piece by piece, and writes and flushes bytes
 * through DiskCalls, turning failed system calls into Failure with the caller's name for the file.
 * A read first gets a checked descriptor and its size, then passes both on. Reads and writes give
 * explicit offsets, so the descriptor's own position plays no part. The size taken at opening is
 * only an estimate, as the file may change before the read ends.
 */
#include "console/disk/file_io.h"

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <new>
#include <optional>

#include "console/disk/disk.h"
#include "console/disk/names.h"
#include "console/disk/resolver.h"
#include "console/disk/rewrite_record.h"

namespace modemenu::diskio {

namespace {

// O_NOFOLLOW makes opening a link fail with ELOOP, which openRegularFile takes as its cue to
// follow the link by rule. O_NONBLOCK keeps a pipe with no writer from hanging the open before its
// type can be checked.
constexpr int kReadFlags = O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC;

// The file that the link `entry` of the current directory leads to, opened for reading where
// the link rule lets it be followed.
int openThroughLink(std::string_view name, const std::string& entry) {
  FileDescriptor here(::open(".", O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (!here.valid()) throw Failure(Operation::Open, name, errno);
  const Place place = Resolver(name).follow(std::move(here), entry);
  if (!place.status) throw Failure(Operation::Open, name, ENOENT);
  if (!S_ISREG(place.status->st_mode)) throw Failure(Operation::Open, name, Cause::NotAFile);
  FileDescriptor fd(::openat(place.directory.get(), place.entry.c_str(), kReadFlags));
  if (!fd.valid()) throw Failure(Operation::Open, name, errno);
  // The entry may have come to name another file between the resolver's look and this open, so
  // device and inode must still match.
  if (!sameFile(statusOf(name, Operation::Open, fd.get()), *place.status)) {
    throw Failure(Operation::Open, name, Cause::FileReplaced);
  }
  return fd.release();
}

}  // namespace

FileDescriptor openRegularFile(std::string_view name, off_t& size) {
  requireValidName(Operation::Open, name);
  std::string entry(name);
  // A file that is no link opens at once, with no descriptor beyond its own.
  int opened = ::open(entry.c_str(), kReadFlags);
  // Only ENOENT leads to the search of the directory; another error, such as EACCES, keeps its
  // errno for the throw below.
  if (opened < 0 && errno == ENOENT) {
    const std::optional<std::string> found = resolveName(Operation::Open, name);
    if (!found) throw Failure(Operation::Open, name, ENOENT);
    entry = *found;
    opened = ::open(entry.c_str(), kReadFlags);
  }
  if (opened < 0 && errno == ELOOP) opened = openThroughLink(name, entry);
  FileDescriptor fd(opened);
  if (!fd.valid()) throw Failure(Operation::Open, name, errno);
  const struct stat status = statusOf(name, Operation::Open, fd.get());
  if (!S_ISREG(status.st_mode)) throw Failure(Operation::Open, name, Cause::NotAFile);
  size = status.st_size;
  return fd;
}

// The size, where known, and the limit, for --check and the line on stderr.
void failTooLarge(std::string_view name, std::optional<off_t> size) {
  const std::string limit = std::to_string(Disk::kReadLimit);
  throw Failure(Operation::Read, name, Cause::FileTooLarge,
                "the file is too large: " +
                    (size ? std::to_string(*size) + " bytes, more than the " + limit + " (256 MiB)"
                          : "it grew past the " + limit + " bytes (256 MiB)") +
                    " that a file may hold to be read");
}

std::size_t readOnto(std::string& bytes, int fd, std::size_t count, std::string_view name) {
  const std::size_t filled = bytes.size();
  ssize_t got;
  // Kept aside and thrown only after the resize, since the callback of resize_and_overwrite must
  // not throw and later calls may change errno.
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

// A file shorter than the marker gives a negative offset and is answered without reading; a failed
// or short read also counts as no. Only the ending is compared, so true does not prove a complete
// record.
bool endsInRecord(int fd, off_t size) {
  std::string last(kRecordEnds.size(), '\0');
  const off_t at = size - static_cast<off_t>(last.size());
  return at >= 0 &&
         ::pread(fd, last.data(), last.size(), at) == static_cast<ssize_t>(last.size()) &&
         last == kRecordEnds;
}

std::string readAll(std::string_view name, int fd, off_t size) {
  constexpr auto kLimit = static_cast<std::size_t>(Disk::kReadLimit);
  if (size > Disk::kReadLimit) failTooLarge(name, size);
  try {
    // One byte of room beyond the expected size: a read that does not fill the buffer has
    // met the end of the regular file.
    std::string bytes(static_cast<std::size_t>(size) + 1, '\0');
    std::size_t filled = 0;
    for (;;) {
      if (filled == bytes.size()) {
        if (filled > kLimit) failTooLarge(name, std::nullopt);
        // A file of 100 bytes starts with room for 101; if it has grown to fill that, the room
        // becomes 202, then 404. The cap of one byte over the limit lets a file of exactly the
        // limit end with a byte free, while filling that byte proves it too large.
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
    if (const std::string_view reads = bytesReadFrom(bytes); reads.size() != bytes.size()) {
      return std::string(reads);
    }
    return bytes;
  } catch (const std::bad_alloc&) {
    throw Failure(Operation::Read, name, ENOMEM);
  }
}

std::string readAll(std::string_view name, int fd) {
  return readAll(name, fd, statusOf(name, Operation::Read, fd).st_size);
}

void writeAllAt(DiskCalls& calls, std::string_view name, int fd, std::string_view bytes,
                off_t offset) {
  while (!bytes.empty()) {
    const ssize_t done = calls.pwrite(fd, bytes.data(), bytes.size(), offset);
    if (done < 0 && errno == EINTR) continue;
    if (done < 0) throw Failure(Operation::Write, name, errno);
    // No progress without an error would otherwise repeat this loop forever.
    if (done == 0) throw Failure(Operation::Write, name, ENOSPC);
    // If 4 of 10 bytes at offset 100 were taken, the next turn writes the other 6 at 104.
    bytes.remove_prefix(static_cast<std::size_t>(done));
    offset += done;
  }
}

// Returns the error instead of throwing, so that rewriteInPlace can ignore it after its final cut,
// when the new bytes are already flushed.
int syncFully(DiskCalls& calls, int fd) {
  while (calls.fsync(fd) != 0) {
    if (errno != EINTR) return errno;
  }
  return 0;
}

void requireSynced(DiskCalls& calls, std::string_view name, int fd) {
  if (const int error = syncFully(calls, fd)) throw Failure(Operation::Write, name, error);
}

}  // namespace modemenu::diskio
