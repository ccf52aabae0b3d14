#pragma once

// The disk's calls recorded in their order, and the power cut they allow to be played: what
// was not flushed when the power went may be lost, whole or in part, as a real cut loses it.

#include <sys/types.h>

#include <cerrno>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "console/disk/disk_calls.h"

namespace modemenu::test {

// Thrown in place of the call at which the power goes.
struct PowerCut {};

class RecordingCalls final : public DiskCalls {
 public:
  enum class Kind { Write, SyncFile, SyncDirectory, SyncFileSystem, Cut, Rename };
  struct Call {
    Kind kind;
    ino_t file = 0;     // the file written, flushed, cut or renamed
    off_t offset = 0;   // where a write begins, the size a cut leaves
    std::string bytes;  // what a write writes
    std::string to;     // the name a rename gives
  };

  // The file `name` of the current directory, which holds `bytes` safely on disk now.
  void knowOnDisk(const std::string& name, const std::string& bytes);
  // The power goes in place of call number `call` (from 0).
  void cutPowerAt(std::size_t call) { cutAt_ = call; }
  // Calls of `kind` fail with `error`, doing nothing.
  void fail(Kind kind, int error) { failures_[kind] = error; }

  const std::vector<Call>& calls() const { return calls_; }
  // Every content the file at `name` may have after a cut now: the entry as last flushed,
  // or with a rename since; the file's bytes as last flushed, with each write since lost,
  // made or torn halfway, and each cut since made or not.
  std::set<std::string> contentsAfterCut(const std::string& name) const;

  ssize_t pwrite(int fd, const void* bytes, std::size_t size, off_t offset) override;
  int fsync(int fd) override;
  int syncfs(int fd) override;
  int ftruncate(int fd, off_t size) override;
  int rename(int directory, const char* from, const char* to, unsigned flags) override;

 private:
  // Records `call`; false, with errno set, when it is to fail.
  bool record(Call call);
  void flush(const std::function<bool(const Call&)>& which);

  std::vector<Call> calls_;
  std::optional<std::size_t> cutAt_;
  std::map<Kind, int> failures_;
  std::map<ino_t, std::string> flushedBytes_;
  std::map<std::string, ino_t> flushedEntries_;
  std::vector<Call> unflushed_;
};

}  // namespace modemenu::test
