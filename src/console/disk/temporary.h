#pragma once

#include <string>
#include <string_view>

#include "console/disk/disk_calls.h"
#include "console/disk/file_descriptor.h"

namespace modemenu::diskio {

// A name for a temporary file: ".modemenu-", twelve random letters or digits, a dot and a
// mark of four computed from them, so that a later save can tell it from a user's file.
std::string temporaryName();
// Whether `name` has that exact form, its mark right.
bool isTemporaryName(std::string_view name);

// A file about to replace the target, in the target's directory: unnamed where the file
// system offers such files, so that nothing of it outlives the program; otherwise under a
// name that a later save recognises while its lock is free. It is locked while it lives.
class Temporary {
 public:
  // `sweep`: whether to look for the leftovers of copies that are gone first, once a name
  // is needed.
  Temporary(DiskCalls& calls, int directory, bool sweep);
  ~Temporary();
  Temporary(const Temporary&) = delete;
  Temporary& operator=(const Temporary&) = delete;

  bool made() const { return fd_.valid(); }
  int error() const { return error_; }  // why it was not made
  int fd() const { return fd_.get(); }

  // Flushes the file, puts it in place of `entry` (renameat2 with `flags`) and flushes the
  // directory, keeping the file open (and locked) meanwhile. False where the directory
  // refuses (a sticky directory, a file mounted in the target's place), nothing changed; a
  // failure after the rename has the cause NotConfirmed.
  bool putInPlaceOf(std::string_view file, const std::string& entry, unsigned flags = 0);

 private:
  // An unnamed file gets a name only for the moment before its rename, as no system call
  // links a file over another.
  void giveName(std::string_view file);
  // The flush of the directory's entries after the rename; the errno of a failure, or 0.
  int flushEntries();

  DiskCalls& calls_;
  int directory_;
  bool sweep_;
  FileDescriptor entries_;  // the directory, opened to flush its entries
  FileDescriptor fd_;
  int error_ = 0;
  std::string name_;  // the temporary file's name, while it has one
};

}  // namespace modemenu::diskio
