/*
 * Makes disk calls for real while keeping a second account of what a power cut would leave of
 * them. Each call first goes through record(), which may throw PowerCut, refuse it with an errno
 * or queue it as unflushed. A flush then moves the calls it covers from that queue into the
 * flushed bytes, kept by inode, or the flushed names. contentsAfterCut() starts from those two
 * maps and tries the calls still queued in every combination.
 */
#include "power_cut.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

namespace modemenu::test {
namespace {

struct stat statusOf(int fd) {
  struct stat status {};
  ::fstat(fd, &status);
  return status;
}

// Zero-fills a gap before the write, as a file does. A torn write keeps its first half, rounded
// down: "abcde" at offset 4 of 2 bytes gives those 2, two zeros, then "ab", 6 in all.
void applyCall(const RecordingCalls::Call& call, std::string& bytes, bool torn = false) {
  if (call.kind == RecordingCalls::Kind::Cut) {
    bytes.resize(static_cast<std::size_t>(call.offset), '\0');
    return;
  }
  const std::string written = torn ? call.bytes.substr(0, call.bytes.size() / 2) : call.bytes;
  const auto at = static_cast<std::size_t>(call.offset);
  if (bytes.size() < at + written.size()) bytes.resize(at + written.size(), '\0');
  bytes.replace(at, written.size(), written);
}

// Every content `bytes` may come to with each of `calls` lost, made or, for a write, torn.
void addVariants(std::string bytes, const std::vector<RecordingCalls::Call>& calls,
                 std::size_t next, std::set<std::string>& into) {
  // Each write triples the paths and each cut doubles them: two writes and a cut make 3 * 3 * 2 =
  // 18, equal results merging in the set.
  if (next == calls.size()) {
    into.insert(std::move(bytes));
    return;
  }
  addVariants(bytes, calls, next + 1, into);
  std::string made = bytes;
  applyCall(calls[next], made);
  addVariants(std::move(made), calls, next + 1, into);
  if (calls[next].kind == RecordingCalls::Kind::Write) {
    applyCall(calls[next], bytes, true);
    addVariants(std::move(bytes), calls, next + 1, into);
  }
}

}  // namespace

void RecordingCalls::knowOnDisk(const std::string& name, const std::string& bytes) {
  struct stat status {};
  ::stat(name.c_str(), &status);
  flushedBytes_[status.st_ino] = bytes;
  flushedEntries_[name] = status.st_ino;
}

bool RecordingCalls::record(Call call) {
  // The count of calls so far is the number of this one, so cutPowerAt(0) throws before the first
  // call is recorded or made.
  if (cutAt_ && calls_.size() == *cutAt_) throw PowerCut{};
  // A call that is to fail still takes a number here, but never joins the queue below, as it
  // changes nothing.
  calls_.push_back(call);
  if (const auto failure = failures_.find(call.kind); failure != failures_.end()) {
    errno = failure->second;
    return false;
  }
  if (call.kind == Kind::Write || call.kind == Kind::Cut || call.kind == Kind::Rename) {
    unflushed_.push_back(std::move(call));
  }
  return true;
}

void RecordingCalls::flush(const std::function<bool(const Call&)>& which) {
  std::vector<Call> kept;
  for (Call& call : unflushed_) {
    if (!which(call)) {
      kept.push_back(std::move(call));
    } else if (call.kind == Kind::Rename) {
      flushedEntries_[call.to] = call.file;
    } else {
      // Applied in recorded order, so a later write covers an earlier one; a file not known before
      // starts empty.
      applyCall(call, flushedBytes_[call.file]);
    }
  }
  unflushed_ = std::move(kept);
}

ssize_t RecordingCalls::pwrite(int fd, const void* bytes, std::size_t size, off_t offset) {
  const std::string written(static_cast<const char*>(bytes), size);
  if (!record({Kind::Write, statusOf(fd).st_ino, offset, written, {}})) return -1;
  return ::pwrite(fd, bytes, size, offset);
}

int RecordingCalls::fsync(int fd) {
  const struct stat status = statusOf(fd);
  // A directory's flush settles renames alone, a file's flush only its own bytes. After a write
  // and a rename with just the directory flushed, the new name may still hold the old or torn
  // content.
  if (S_ISDIR(status.st_mode)) {
    if (!record({Kind::SyncDirectory, status.st_ino, 0, {}, {}})) return -1;
    flush([](const Call& call) { return call.kind == Kind::Rename; });
  } else {
    if (!record({Kind::SyncFile, status.st_ino, 0, {}, {}})) return -1;
    flush([&](const Call& call) {
      return call.kind != Kind::Rename && call.file == status.st_ino;
    });
  }
  return ::fsync(fd);
}

int RecordingCalls::syncfs(int fd) {
  if (!record({Kind::SyncFileSystem, statusOf(fd).st_ino, 0, {}, {}})) return -1;
  flush([](const Call&) { return true; });
  return ::syncfs(fd);
}

int RecordingCalls::ftruncate(int fd, off_t size) {
  if (!record({Kind::Cut, statusOf(fd).st_ino, size, {}, {}})) return -1;
  return ::ftruncate(fd, size);
}

int RecordingCalls::rename(int directory, const char* from, const char* to, unsigned flags) {
  // Taken before the rename, while `from` still names the file; a symbolic link moves itself, so
  // it is not followed.
  struct stat status {};
  ::fstatat(directory, from, &status, AT_SYMLINK_NOFOLLOW);
  if (!record({Kind::Rename, status.st_ino, 0, {}, to})) return -1;
  return ::renameat2(directory, from, directory, to, flags);
}

std::set<std::string> RecordingCalls::contentsAfterCut(const std::string& name) const {
  std::set<ino_t> files;
  if (const auto entry = flushedEntries_.find(name); entry != flushedEntries_.end()) {
    files.insert(entry->second);
  }
  for (const Call& call : unflushed_) {
    if (call.kind == Kind::Rename && call.to == name) files.insert(call.file);
  }
  std::set<std::string> contents;
  for (const ino_t file : files) {
    std::vector<Call> since;
    std::ranges::copy_if(unflushed_, std::back_inserter(since), [&](const Call& call) {
      return call.kind != Kind::Rename && call.file == file;
    });
    const auto flushed = flushedBytes_.find(file);
    addVariants(flushed == flushedBytes_.end() ? "" : flushed->second, since, 0, contents);
  }
  return contents;
}

}  // namespace modemenu::test
