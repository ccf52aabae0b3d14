#pragma once

#include <fcntl.h>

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

// A file about to be replaced whole: its name as the program spells it, and the path that
// the new bytes go to (the entry the name resolved to, or the file at the end of its links).
struct WriteTarget {
  std::string name;
  std::string path;
};

// The files of the current directory, each read or replaced whole in one call. Every
// failure throws Failure, naming the operation, the file as it was named and the reason.
//
// Names resolve as on the old file system: the exact name, else the one directory entry
// that matches it without regard to case (several such entries and no exact one: invalid).
// A name holding '/' or a NUL byte is invalid. Only regular files are read.
//
// Reading takes the flight directory's shared lock. A file longer than kReadLimit, or one
// too large for the memory left, fails to read.
//
// Replacing writes a temporary file beside the old one, flushed and renamed over it, with
// the old file's owner, group, permission bits and extended attributes, so a failure at any
// point leaves the old file exactly as it was. Where a rename cannot keep the file as it
// was, it is rewritten in its own place instead. A symbolic link is written through only
// when every link of its chain belongs to the user running the program or to the owner of
// the file at its end.
class Disk {
 public:
  static constexpr long long kReadLimit = 256LL << 20;

  Disk() = default;
  Disk(const Disk&) = delete;
  Disk& operator=(const Disk&) = delete;

  // Fails unless `name` can be opened for reading; reads no byte of it.
  void testOpens(std::string_view name) const;
  // The whole file.
  std::string read(std::string_view name) const;
  // Makes the checks of opening `name` for writing: a missing file must be one that can be
  // created here, an existing one a regular file that may be written, reached through
  // trusted links only.
  WriteTarget targetForWriting(std::string_view name) const;
  // Replaces the whole content of `target` (created when it does not exist) with `bytes`.
  void replace(const WriteTarget& target, std::string_view bytes) const;

  // While it lives, the reads of this disk share one lock of the current directory and
  // open their files through its descriptor, so that reading several files takes the lock
  // once. Taking it fails as a read's lock would, naming `file`, the first to be read. A
  // read outside it takes the lock for itself; one inside another does nothing.
  class ReadLock {
   public:
    ReadLock(const Disk& disk, std::string_view file);
    ~ReadLock();
    ReadLock(const ReadLock&) = delete;
    ReadLock& operator=(const ReadLock&) = delete;

   private:
    const Disk& disk_;
    bool owner_ = false;
  };

  // While it lives, this program holds the exclusive save lock of the current directory,
  // so that no other copy saves or reads a menu file meanwhile; its own reads then take no
  // shared lock. Taking it waits at most five seconds for another copy, then fails, naming
  // `file`, the file to be saved. Where the file system offers no such lock, saving goes
  // on unlocked.
  class SaveLock {
   public:
    SaveLock(Disk& disk, std::string_view file);
    ~SaveLock();
    SaveLock(const SaveLock&) = delete;
    SaveLock& operator=(const SaveLock&) = delete;

   private:
    Disk& disk_;
    int fd_;  // the locked directory, or -1 where locks are not offered
  };

 private:
  bool saving_ = false;  // a SaveLock of this disk is in force
  // A ReadLock is in force, and the directory its files are opened through (AT_FDCWD
  // where the directory could not be locked, or under the save lock).
  mutable bool reading_ = false;
  mutable int directory_ = AT_FDCWD;
};

}  // namespace modemenu
