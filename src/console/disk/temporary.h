#pragma once

#include <string>
#include <string_view>

#include "console/disk/file_descriptor.h"

namespace modemenu::diskio {

// A file about to replace the target, in the target's directory: unnamed where the file
// system offers such files, so that nothing of it outlives the program; otherwise under a
// name that a later save recognises while its lock is free. It is locked while it lives.
class Temporary {
 public:
  // `sweep`: whether to look for the leftovers of copies that are gone first, once a name
  // is needed.
  Temporary(int directory, bool sweep);
  ~Temporary();
  Temporary(const Temporary&) = delete;
  Temporary& operator=(const Temporary&) = delete;

  bool made() const { return fd_.valid(); }
  int fd() const { return fd_.get(); }

  // Flushes the file and puts it in place of `entry`, keeping it open (and locked) until
  // then. False where the directory refuses (a sticky directory, a file mounted in the
  // target's place), nothing changed.
  bool putInPlaceOf(std::string_view file, const std::string& entry);

 private:
  // An unnamed file gets a name only for the moment before its rename, as no system call
  // links a file over another.
  void giveName(std::string_view file);

  int directory_;
  bool sweep_;
  FileDescriptor fd_;
  std::string name_;  // the temporary file's name, while it has one
};

}  // namespace modemenu::diskio
