#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "console/disk/disk_calls.h"
#include "console/disk/lock_waits.h"
#include "console/disk/names.h"
#include "console/failure.h"

namespace modemenu {

// A file about to be replaced whole, resolved once: the directory that holds it (every link
// on the way followed then, and held open since), its entry there and which file that entry
// was. Every later step works on that directory's descriptor, so no change of a name on the
// way can move the write elsewhere.
class WriteTarget {
 public:
  WriteTarget(WriteTarget&& other) noexcept;
  WriteTarget& operator=(WriteTarget&&) = delete;
  WriteTarget(const WriteTarget&) = delete;
  ~WriteTarget();

  // The name as the program spells it, for failures.
  const std::string& name() const { return name_; }

 private:
  friend class Disk;
  WriteTarget(std::string name, int directory, std::string entry);
  // A descriptor of the file at the entry opened with `flags`, a link put there since not
  // followed; with `sameFile`, fails unless the entry still holds the very file resolved.
  int openFile(int flags, Operation operation, bool sameFile) const;

  std::string name_;
  int directory_;         // the holding directory (O_PATH)
  std::string entry_;     // the file's name in it
  bool exists_ = false;   // whether a file was there; if so, which one:
  dev_t device_ = 0;
  ino_t inode_ = 0;
  bool locked_ = false;   // a save holds that file's lock: no other copy replaces it
};

// Makes `path` the current directory, made first where it is missing; each link on the way
// is followed only as the link rule allows. A failure names `path`: Operation::Write where
// it could not be made, Operation::Open where it could not be entered.
void enterDirectory(std::string path);

// The files of the current directory, each read or replaced whole in one call. Every
// failure throws Failure, naming the operation, the file as it was named and the reason.
//
// Names resolve as on the old file system: the exact name, else the one directory entry
// that matches it without regard to case (several such entries and no exact one: invalid).
// A name holding '/' or a NUL byte is invalid. Only regular files are read.
//
// Copies of the program lock the file itself (flock): a read takes its shared lock on the
// descriptor it reads, waiting for it a quarter of a second at most (see ReadGroup for a
// group of reads), and then reads without it, so that a lock held from outside never makes
// a read fail; a save holds the exclusive
// lock from its reading again to its replacing. A file longer than kReadLimit, or one too
// large for the memory left, fails to read.
//
// Replacing writes an unnamed file in the target's directory, flushed and linked over the
// target, with the old file's owner, group, permission bits and extended attributes, so a
// failure at any point leaves the old file exactly as it was. Where a rename cannot keep the
// file as it was, it is rewritten in its own place, with a copy of the new bytes after its
// end until the rewrite is done, so that the file reads whole whenever the program stops.
// A symbolic link, and each link on the way to it, is written through only when it belongs
// to the user running the program, to root, to the owner of the directory that holds it or
// to the owner of what it leads to.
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
  // The file from its start as far as `enough` needs: it is read in pieces that double,
  // and `enough` sees all that is read so far after each, until it says so or the file
  // ends. Opening, lock, limit and the record of an unfinished rewrite are as for read(): a
  // file that ends in a complete record is read whole and gives the record's bytes.
  std::string readFront(std::string_view name,
                        const std::function<bool(std::string_view)>& enough) const;
  // Resolves `name` for writing and makes the checks of opening it: a missing file must be
  // one that can be created here, an existing one a regular file that may be written,
  // reached through trusted links only.
  WriteTarget targetForWriting(std::string_view name) const;
  // Replaces the whole content of `target` (created when it does not exist) with `bytes`.
  // Fails, writing nothing, when a link or something other than a file is at the entry now,
  // or, under a SaveLock, another file than the one locked.
  void replace(const WriteTarget& target, std::string_view bytes) const;
  // Creates `target`, which must not exist, with `bytes`, by the same steps as a replace;
  // fails with EEXIST, writing nothing, where a file has come to its entry since.
  void create(const WriteTarget& target, std::string_view bytes) const;

  // While it lives, the reads of this disk are one group, as the main menu's seven titles
  // are: they share one wait of a second at most for locks held elsewhere, after which they
  // read without waiting. A read outside a group waits a quarter of a second at most; a
  // group inside another does nothing.
  class ReadGroup {
   public:
    explicit ReadGroup(const Disk& disk);
    ~ReadGroup();
    ReadGroup(const ReadGroup&) = delete;
    ReadGroup& operator=(const ReadGroup&) = delete;

   private:
    const Disk& disk_;
    bool owner_ = false;
  };

  // The clock and the rests of the waits for other copies' locks from now on; `waits` must
  // outlive this disk.
  void waitWith(LockWaits& waits) { waits_ = &waits; }
  // The calls by which saves change the disk from now on; `calls` must outlive this disk.
  void writeWith(DiskCalls& calls) { calls_ = &calls; }

  // One save of an existing file that reads it again first. While it lives, this program
  // holds the file's exclusive lock, so that no other copy saves or reads it meanwhile.
  // Taking it resolves `file` once (as targetForWriting does) and waits at most five
  // seconds for another copy, then fails; where the file system offers no lock at all, the
  // save goes on unlocked.
  class SaveLock {
   public:
    SaveLock(Disk& disk, std::string_view file);
    ~SaveLock();
    SaveLock(const SaveLock&) = delete;
    SaveLock& operator=(const SaveLock&) = delete;

    // The file's bytes as they stand now: the very file that `replace` then replaces.
    std::string read() const;
    void replace(std::string_view bytes) const { disk_.replace(target_, bytes); }

   private:
    Disk& disk_;
    WriteTarget target_;
    int fd_;  // the locked file, open for reading
  };

 private:
  // `name` opened as read does it (a regular file, its size in `size`), its shared lock
  // waited for as long as the read or its group may wait; the descriptor is the caller's.
  int openSharedForReading(std::string_view name, off_t& size) const;
  // Whether this is the first save of the run in the directory `directory`, the one that
  // removes the temporary files that copies which are gone left there: a directory of
  // many thousands of mode files takes a while to read.
  bool firstSaveIn(int directory) const;
  // A new file at `target` through a temporary file renamed with `flags`.
  void writeNew(const WriteTarget& target, std::string_view bytes, unsigned flags) const;

  bool saving_ = false;  // a SaveLock of this disk is in force
  // While a ReadGroup is in force: when its reads stop waiting for locks.
  mutable std::optional<LockWaits::Clock::time_point> groupDeadline_;
  mutable std::vector<std::pair<dev_t, ino_t>> sweptDirectories_;
  LockWaits* waits_ = &systemLockWaits();
  DiskCalls* calls_ = &systemDiskCalls();
};

}  // namespace modemenu
