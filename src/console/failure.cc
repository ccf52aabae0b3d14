/*
 * Composes the texts a Failure carries, once, when it is constructed. An errno takes its reason
 * from strerror and a Cause from causeText, unless the thrower gives its own words; describe then
 * joins operation, file and reason. Because the object owns the finished text, what() has nothing
 * left to build and can be noexcept.
 */
#include "console/failure.h"

#include <cstring>
#include <utility>

namespace modemenu {
namespace {

std::string_view operationName(Operation operation) {
  switch (operation) {
    case Operation::Open: return "opening";
    case Operation::Read: return "reading";
    case Operation::Write: return "writing";
    case Operation::Lock: return "locking";
    case Operation::Run: return "running";
    case Operation::Draw: return "drawing";
  }
  // Reached only by a value outside the enumerators; with no default case, compilers can warn when
  // a new enumerator lacks a text.
  return "using";
}

std::string_view causeText(Cause cause) {
  switch (cause) {
    case Cause::None: return "";
    case Cause::LockNotHadInTime: return "another copy of the program held the lock too long";
    case Cause::LinkNotTrusted: return "a symbolic link on the way belongs to another user";
    case Cause::FileTooLarge: return "the file is too large";
    case Cause::FileEndsEarly: return "the file ends early";
    case Cause::ChangedSinceRead: return "the file was removed or cut short since it was read";
    case Cause::SeveralNamesMatch: return "more than one name matches";
    case Cause::NotAFile: return "not a regular file";
    case Cause::FileReplaced: return "another file was put in its place";
    case Cause::ReadOnly: return "the file is read-only";
    case Cause::NotConfirmed:
      return "the file system did not confirm the change: the file may hold the old text or "
             "the new";
    case Cause::ProgramNotTrusted:
      return "the program here belongs to another user, not to you, root or the directory's "
             "owner";
    case Cause::CommandTooLong: return "the command line is too long";
    case Cause::OutOfRange: return "a place or colour off the screen";
  }
  return "";
}

// The file part is left out when empty, so a failed draw can read "drawing: a place or colour off
// the screen".
std::string describe(Operation operation, std::string_view file, std::string_view reason) {
  std::string text(operationName(operation));
  if (!file.empty()) text.append(" ").append(file);
  return text.append(": ").append(reason);
}

}  // namespace

// cause_ keeps its default None here, which marks the reason as an errno's. Members are
// initialised in declaration order, so reason_ must stay declared before text_, which is built
// from it.
Failure::Failure(Operation operation, std::string_view file, int error)
    : operation_(operation),
      file_(file),
      error_(error),
      reason_(std::strerror(error)),
      text_(describe(operation, file, reason_)) {}

Failure::Failure(Operation operation, std::string_view file, Cause cause)
    : Failure(operation, file, cause, std::string(causeText(cause))) {}

// By the time text_ is built the parameter has been moved from, so describe is given the member
// reason_. error_ stays 0.
Failure::Failure(Operation operation, std::string_view file, Cause cause, std::string reason)
    : operation_(operation),
      file_(file),
      cause_(cause),
      reason_(std::move(reason)),
      text_(describe(operation, file, reason_)) {}

}  // namespace modemenu
