#include "console/disk/in_place.h"

#include <fcntl.h>

#include <cerrno>
#include <string>

#include "console/disk/file_io.h"
#include "console/disk/rewrite_record.h"

namespace modemenu::diskio {

void rewriteInPlace(DiskCalls& calls, const FileDescriptor& fd, std::string_view name,
                    std::string_view bytes, std::size_t oldSize) {
  const std::string record = recordOf(bytes, oldSize);
  const auto recordAt = static_cast<off_t>(oldSize);
  if (::fallocate(fd.get(), FALLOC_FL_KEEP_SIZE, 0,
                  recordAt + static_cast<off_t>(record.size())) != 0 &&
      errno != EOPNOTSUPP && errno != ENOSYS) {
    throw Failure(Operation::Write, name, errno);
  }
  try {
    writeAllAt(calls, name, fd.get(), record, recordAt);
    requireSynced(calls, name, fd.get());
  } catch (const Failure&) {
    // Only what follows the old bytes was written: cutting it off gives the old file back.
    [[maybe_unused]] const int cut = calls.ftruncate(fd.get(), recordAt);
    throw;
  }
  // From here on the file reads as the new bytes, whichever of the steps below is done, so
  // the save has succeeded even where one of them fails: the record then stays.
  try {
    writeAllAt(calls, name, fd.get(), bytes, 0);
    requireSynced(calls, name, fd.get());
  } catch (const Failure&) {
    return;
  }
  if (calls.ftruncate(fd.get(), static_cast<off_t>(bytes.size())) == 0) syncFully(calls, fd.get());
}

std::size_t finishEarlierRewrite(DiskCalls& calls, const FileDescriptor& fd,
                                 std::string_view name, std::size_t size) {
  if (size < kRecordEnds.size()) return size;
  std::string last(kRecordEnds.size(), '\0');
  if (::pread(fd.get(), last.data(), last.size(), static_cast<off_t>(size - last.size())) !=
          static_cast<ssize_t>(last.size()) ||
      last != kRecordEnds) {
    return size;
  }
  const std::string reads = readAll(name, fd.get());
  if (reads.size() >= size) return size;  // no complete record after all
  writeAllAt(calls, name, fd.get(), reads, 0);
  requireSynced(calls, name, fd.get());
  if (calls.ftruncate(fd.get(), static_cast<off_t>(reads.size())) != 0) {
    throw Failure(Operation::Write, name, errno);
  }
  return reads.size();
}

}  // namespace modemenu::diskio
