#pragma once

#include <exception>
#include <string>
#include <string_view>

namespace modemenu {

// What a failed operation was doing.
enum class Operation { Open, Read, Write, Lock, Run, Draw };

// A reason that no errno names.
enum class Cause {
  None,                // the reason is the errno
  LockNotHadInTime,    // another copy held the save lock for longer than the wait
  LinkNotTrusted,      // a symbolic link on the way belongs to another user
  FileTooLarge,        // over the read limit
  FileEndsEarly,       // fewer fields than the reader asks for
  ChangedSinceRead,    // a file read again for a save is gone or ends early
  SeveralNamesMatch,   // no exact name, and more than one entry equal without regard to case
  NotAFile,            // a directory, a device, a pipe
  FileReplaced,        // the name holds another file (or a link) than the one resolved
  ReadOnly,            // the owner's write bit is off
  NotConfirmed,        // the flush after a rename failed: the file may be old or new
  ProgramNotTrusted,   // a program here that belongs to another user than the directory's
  CommandTooLong,      // a command line over the shell's limit
  OutOfRange,          // a row, column or colour outside the screen's ranges
};

// Thrown by an operation that fails: it never returns to the step that called it. The
// driver loop catches it and hands control to the failure route in force, which can read
// what failed, on which file (as the program spells it) and why.
class Failure : public std::exception {
 public:
  Failure(Operation operation, std::string_view file, int error);
  Failure(Operation operation, std::string_view file, Cause cause);
  // With the reason in the thrower's own few words, where it knows more than the cause says
  // ("ends after 1 of 19 fields").
  Failure(Operation operation, std::string_view file, Cause cause, std::string reason);

  Operation operation() const { return operation_; }
  const std::string& file() const { return file_; }
  int error() const { return error_; }  // 0 when the cause is a named one
  Cause cause() const { return cause_; }
  // Why, in a few words for people: "No such file or directory", "the file ends early".
  const std::string& reason() const { return reason_; }
  // "reading SUBMENU1.DAT: No such file or directory", for people.
  const char* what() const noexcept override { return text_.c_str(); }

 private:
  Operation operation_;
  std::string file_;
  int error_ = 0;
  Cause cause_ = Cause::None;
  std::string reason_;
  std::string text_;
};

// How the program ends. The screens return it to the program's entry, which gives the
// terminal back, writes `report` (when there is one) as a line on standard error and exits
// with `status`; line entry's Ctrl-C, deep inside a screen, throws it there instead.
struct ProgramEnd {
  int status = 0;
  std::string report;
};

}  // namespace modemenu
