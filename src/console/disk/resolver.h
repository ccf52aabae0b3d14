#pragma once

#include <sys/stat.h>

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "console/disk/file_descriptor.h"

namespace modemenu::diskio {

// An object met on the way: the directory that holds it, its entry there, and, where the
// entry exists, the object itself (an O_PATH descriptor) and its status.
struct Place {
  FileDescriptor directory;
  std::string entry;
  FileDescriptor object;
  std::optional<struct stat> status;
};

// Follows a name and every link on its way component by component, each step relative to
// the descriptor of the directory before it, so that what was checked is what is used. A
// link is followed only where the kernel's protected_symlinks would follow it, whether that
// protection is on or not: it belongs to the running user, to root, to the owner of the
// directory that holds it or to the owner of what it leads to; else Cause::LinkNotTrusted.
class Resolver {
 public:
  explicit Resolver(std::string_view name) : name_(name) {}

  // The object that `entry` of `directory` leads to, links followed.
  Place follow(FileDescriptor directory, std::string entry);
  // The place of the last component of `path` (from the current directory, or from the
  // root for an absolute path), links followed; no object where it is missing.
  Place placeOf(const std::string& path);

 private:
  [[noreturn]] void fail(int error) const;
  std::string linkText(int link) const;
  // The directory that holds the last component of `path` (taken from `from`, or from the
  // root for an absolute path) and that component.
  std::pair<FileDescriptor, std::string> walk(FileDescriptor from, const std::string& path);
  // The directory that `entry` of `from` leads to.
  FileDescriptor directory(FileDescriptor from, const std::string& entry);

  std::string_view name_;
  int links_ = 0;
};

}  // namespace modemenu::diskio
