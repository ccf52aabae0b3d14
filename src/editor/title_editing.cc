#include <utility>

#include "editor/questions.h"
#include "menufiles/fields.h"
#include "screens/screens.h"

namespace modemenu {
namespace {

// A failed title save. The file is read before anything is written, and one that does not
// read (a failure of the reading, the only one a save reports as such) goes where every area
// file that does not read goes; a lock not had or a failed write is the save's own failure.
Screen titleSaveFailureRoute(Session& s) {
  if (s.failure && s.failure->operation() == Operation::Read) return Screen{missingSubmenuRoute};
  return Screen{saveFailureScreen};
}

// The area prompt over the F8..F10 lines; the area's number, or 0 for F10.
int chooseArea(Session& s) {
  Console& c = s.console;
  const DisplayProfile& p = s.working.profile;
  for (int row : {19, 21, 23}) {
    c.moveCursor(row, 5);
    c.printText(std::string(70, ' '));
  }
  c.setColour(p.white, p.black);
  c.moveCursor(23, 12);
  c.printText("SELECT AREA MENU TITLE TO EDIT (F1 - F7) OR F10 TO ABORT");
  // The hidden cursor rests at the start of the prompt, where a screen reader reads it.
  c.moveCursor(23, 12);
  const int fkey = waitForFunctionKey(s, kAreaCount);
  return fkey == 10 ? 0 : fkey;
}

// Asks until the typed title can be stored; returns it cut to the limit.
std::string askTitle(Session& s, int area) {
  Console& c = s.console;
  const DisplayProfile& p = s.working.profile;
  const auto ask = [&] {
    c.moveCursor(22, 5);
    c.printText(std::string(70, ' '));
    c.setColour(p.white, p.black);
    c.moveCursor(22, 14);
    c.printText("ENTER NEW MENU TITLE FOR ");
    c.printText("F" + std::to_string(area));
    c.printText(" (40 CHARACTERS MAXIMUM):");
    c.moveCursor(23, 12);
    c.printText(std::string(63, ' '));
    // The title is echoed in the bar's own colours.
    return readInBar(s, 23, 20, kTitleLimit, true);
  };
  return askUntilAccepted(s, 22, 18, ask, [](std::string& title) -> std::string_view {
    // Both tests look at the whole text, before the cut.
    switch (typedFieldFault(title)) {
      case TypedFieldFault::Comma: return "NO COMMAS ALLOWED.  PLEASE RE-ENTER NEW TITLE";
      case TypedFieldFault::LeadingQuote:
        return "NO LEADING QUOTES ALLOWED.  PLEASE RE-ENTER NEW TITLE";
      case TypedFieldFault::None: break;
    }
    if (title.size() > kTitleLimit) title.resize(kTitleLimit);
    return {};
  });
}

}  // namespace

Screen titleEditing(Session& s) {
  WorkingVariables& w = s.working;
  int area = chooseArea(s);
  if (area == 0) return Screen{editorMainScreen};
  w.editedSubmenu = area;
  std::string title = askTitle(s, area);

  // The entries are taken from the file as it is now, so that earlier saves survive.
  const Screen kept = std::exchange(s.route, Screen{titleSaveFailureRoute});
  saveTitle(s.disk, submenuFileName(w.editedSubmenu), title);
  s.route = kept;
  return returnToMainMenu(s);
}

}  // namespace modemenu
