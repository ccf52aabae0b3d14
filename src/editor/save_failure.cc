/*
 * Turns a Failure thrown by a save into a false result, keeping the file name in unsavedFile, from
 * which saveFailureScreen builds its message.
 */
#include "editor/save_failure.h"

#include "screens/failure_screens.h"

namespace modemenu {

bool saveAreaFile(Session& s, const std::string& fileName, const std::function<void()>& save) {
  try {
    save();
    return true;
  } catch (const Failure&) {
    s.working.unsavedFile = fileName;
    return false;
  }
}

Screen saveFailureScreen(Session& s) {
  return reportUnwrittenFile(
      s, "THE MENU FILE " + s.working.unsavedFile + " COULD NOT BE SAVED.  IT IS UNCHANGED.");
}

}  // namespace modemenu
