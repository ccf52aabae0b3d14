#include "screens/failure_screens.h"

#include <cerrno>
#include <optional>
#include <string>
#include <utility>

#include "console/disk/disk.h"
#include "menufiles/host.h"
#include "menufiles/submenu_file.h"

namespace modemenu {
namespace {

constexpr std::string_view kCheckTellsMore = " (modemenu --check tells more)";

// The shape every report shares: two lines in RED from row 10, column 9, a key prompt in
// WHITE at column 25 of `promptRow`, and any key to dismiss it.
void showReport(Session& s, std::string_view first, std::string_view second, int promptRow,
                std::string_view prompt) {
  Console& c = s.console;
  const DisplayProfile& p = s.working.profile;
  c.clearScreen();
  c.moveCursor(10, 9);
  c.setColour(p.red, p.black);
  c.printLine(first);
  c.moveCursor(12, 9);
  c.printLine(second);
  c.setColour(p.white, p.black);
  c.moveCursor(promptRow, 25);
  c.printLine(prompt);
  // The hidden cursor rests right after the prompt, where a screen reader reads it.
  c.moveCursor(promptRow, 25 + static_cast<int>(prompt.size()));
  s.working.lastKey = c.waitKey();
}

// The file of a failure as the user at the shell finds it: a file of the flight directory
// by its whole path, since the user may have started the menu elsewhere; the host as named.
std::string fileAsFound(const Failure& failure) {
  const std::string& file = failure.file();
  if (failure.operation() == Operation::Run || file.starts_with('/')) return file;
  const std::string directory = currentDirectory();
  return directory.empty() ? file : (directory == "/" ? "" : directory) + "/" + file;
}

// The line that standard error gets when a failure ends the program: the file and why, for
// a user back at the shell and for a calling script's log.
std::string endingReport(const std::optional<Failure>& failure) {
  std::string report = "modemenu: ";
  if (!failure) return report.append("the menu could not go on").append(kCheckTellsMore);
  if (!failure->file().empty()) report.append(fileAsFound(*failure)).append(": ");
  // What stopped a host from starting (no process, no memory) is nothing --check can see;
  // a host here that is not run because of its owner it tells of.
  if (failure->operation() == Operation::Run) {
    report += "could not be started: " + failure->reason();
    return failure->cause() == Cause::ProgramNotTrusted ? report.append(kCheckTellsMore) : report;
  }
  report += failure->error() == ENOENT ? "missing" : failure->reason();
  return report.append(kCheckTellsMore);
}

// A report after which the program ends with status 1, as a failure ended it.
Screen reportThenEnd(Session& s, std::string_view first, std::string_view second,
                     int promptRow) {
  showReport(s, first, second, promptRow, "HIT ANY KEY TO RETURN TO DOS");
  s.console.clearScreen();
  return endProgram(s, 1, endingReport(s.failure));
}

// The second line of the report of a file that could not be written: the cause.
std::string_view unwrittenCause(const std::optional<Failure>& failure) {
  constexpr std::string_view kNoRoom = "THE DISK IS FULL.  MAKE ROOM ON IT AND TRY AGAIN.";
  constexpr std::string_view kNotPermitted = "YOU MAY NOT WRITE THIS FILE OR ITS DIRECTORY.";
  constexpr std::string_view kOther =
      "CHECK THAT THE DISK HAS ROOM AND THAT THE FILE MAY BE WRITTEN.";
  if (!failure) return kOther;
  switch (failure->cause()) {
    case Cause::None: break;
    case Cause::LockNotHadInTime:
      return "ANOTHER COPY OF THIS MENU IS SAVING.  TRY AGAIN IN A MOMENT.";
    case Cause::LinkNotTrusted: return "IT IS A LINK THAT ANOTHER USER MADE.  IT WAS NOT FOLLOWED.";
    case Cause::ChangedSinceRead: return "THE FILE WAS REMOVED OR CUT SHORT SINCE IT WAS READ.";
    case Cause::ReadOnly: return kNotPermitted;
    case Cause::NotConfirmed:
      return "THE DISK DID NOT CONFIRM IT.  IT MAY HOLD THE OLD TEXT OR THE NEW.";
    case Cause::FileTooLarge:
    case Cause::FileEndsEarly:
    case Cause::SeveralNamesMatch:
    case Cause::NotAFile:
    case Cause::FileReplaced:
    case Cause::ProgramNotTrusted:
    case Cause::CommandTooLong:
    case Cause::OutOfRange: return kOther;
  }
  switch (failure->error()) {
    case ENOSPC:
    case EDQUOT: return kNoRoom;
    case EACCES:
    case EPERM: return kNotPermitted;
    case EROFS: return "THE DISK IS READ-ONLY.";
    default: return kOther;
  }
}

}  // namespace

Screen modeMissingRoute(Session& s) {
  return reportThenMainMenu(
      s, "THE MODE FILE " + s.working.selectedMode + " DOES NOT EXIST.  EITHER CREATE ONE FROM",
      "WITHIN FLIGHT SIMULATOR OR CORRECT YOUR MENU FILENAME.");
}

Screen reportThenMainMenu(Session& s, std::string_view first, std::string_view second) {
  showReport(s, first, second, 16, "HIT ANY KEY TO RETURN TO MENU");
  return returnToMainMenu(s);
}

Screen reportUnwrittenFile(Session& s, std::string_view what) {
  return reportThenMainMenu(s, what, unwrittenCause(s.failure));
}

Screen missingSubmenuRoute(Session& s) {
  return reportThenEnd(s, "YOU ARE MISSING A SUBMENUx.DAT FILE.  CHECK YOUR FLIGHT",
                "SIMULATOR SUBDIRECTORY.", 17);
}

Screen generalErrorRoute(Session& s) {
  return reportThenEnd(s, "THERE IS AN ERROR SOMEWHERE.  MAKE SURE THIS PROGRAM IS LOCATED",
                "IN THE SAME SUBDIRECTORY WITH THE FLIGHT SIMULATOR FILES.", 15);
}

Screen selectionFileFailureScreen(Session& s) {
  const std::string name = selectionFileName(s.settings.simulatorVersion);
  return reportUnwrittenFile(s, "THE SELECTION FILE " + name + " COULD NOT BE WRITTEN.");
}

Screen saveFailureScreen(Session& s) {
  const std::string file = "THE MENU FILE " + submenuFileName(s.working.editedSubmenu);
  // After a rename whose flush failed the file may already hold the new text.
  if (s.failure && s.failure->cause() == Cause::NotConfirmed) {
    return reportUnwrittenFile(s, file + " MAY NOT HAVE BEEN SAVED.");
  }
  return reportUnwrittenFile(s, file + " COULD NOT BE SAVED.  IT IS UNCHANGED.");
}

Screen installSaveFailureRoute(Session& s) {
  return std::exchange(s.route, Screen{saveFailureScreen});
}

}  // namespace modemenu
