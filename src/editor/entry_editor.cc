#include "editor/entry_editor.h"

#include "console/text.h"
#include "editor/questions.h"
#include "menufiles/fields.h"
#include "menufiles/mode_file.h"
#include "screens/failure_screens.h"
#include "screens/frame.h"
#include "screens/screens.h"

namespace modemenu {
namespace {

void drawEntryEditor(Session& s) {
  Console& c = s.console;
  const DisplayProfile& p = s.working.profile;
  const Submenu& submenu = s.working.loadedSubmenu;
  const std::string& title = loadedTitle(s.working);
  c.clearScreen();
  drawScreenFrame(s);
  c.setColour(p.textFg, p.textBg);
  // Centred on the title alone.
  c.moveCursor(2, centredColumn(37, title.size()));
  c.printText("EDIT ");
  c.printLine(title);
  for (int k = 1; k <= kEntryCount; ++k) {
    const ModeEntry& entry = submenu.entries[k - 1];
    c.moveCursor(3 + 2 * k, 5);
    c.printKeyLabel(k, "F" + std::to_string(k) + ":   ");
    c.printLine(entry.modeFileName);
    c.moveCursor(4 + 2 * k, 11);
    c.printLine(entry.description);
  }
  c.setColour(p.white, p.black);
  c.moveCursor(24, 5);
  c.printText("SELECT A MODE FILENAME/DESCRIPTION TO EDIT OR F10 TO RETURN");
  c.printText(" TO EDIT MENU");
  // The hidden cursor rests at the start of the prompt, where a screen reader reads it.
  c.moveCursor(24, 5);
}

// Asks until the typed mode file name can be stored; empty means delete.
std::string askFileName(Session& s, const std::string& digit) {
  Console& c = s.console;
  const auto ask = [&] {
    // No colour is set here: the first prompt is in WHITE on BLACK, a repeated one in
    // textFg on textBg.
    c.moveCursor(24, 5);
    c.printText(std::string(73, ' '));
    c.moveCursor(23, 6);
    c.printText("ENTER THE F");
    c.printText(digit);
    c.printText(" FILENAME (8 CHARACTERS, NO EXTENSION) OR ENTER TO DELETE: ");
    return readInBar(s, 24, 36, kModeFileNameLimit);
  };
  return askUntilAccepted(s, 24, 13, ask, [](std::string& name) -> std::string_view {
    if (name.size() > kModeFileNameLimit) {
      return "THE FILENAME MUST HAVE 8 CHARACTERS MAXIMUM.  TRY AGAIN...";
    }
    if (typedFieldFault(name) != TypedFieldFault::None) {
      return "NO COMMAS OR LEADING QUOTES IN A FILENAME.  TRY AGAIN...";
    }
    return {};
  });
}

// Asks until the typed description, cut to its limit, can be stored.
std::string askDescription(Session& s, const std::string& digit) {
  Console& c = s.console;
  const auto ask = [&] {
    c.moveCursor(23, 5);
    c.printText(std::string(72, ' '));
    c.moveCursor(23, 18);
    c.printText("NEW F");
    c.printText(digit);
    c.printText(" DESCRIPTION: (68 CHARACTERS MAXIMUM): ");
    return readInBar(s, 24, 7, kDescriptionLimit);
  };
  return askUntilAccepted(s, 23, 17, ask, [](std::string& description) -> std::string_view {
    // The cut comes first, so a comma among the characters cut away is no fault.
    if (description.size() > kDescriptionLimit) description.resize(kDescriptionLimit);
    switch (typedFieldFault(description)) {
      case TypedFieldFault::Comma: return "NO COMMAS PLEASE.  PLEASE RE-ENTER DESCRIPTION";
      case TypedFieldFault::LeadingQuote:
        return "NO LEADING QUOTES PLEASE.  PLEASE RE-ENTER DESCRIPTION";
      case TypedFieldFault::None: return {};
    }
    return {};
  });
}

}  // namespace

Screen entryEditor(Session& s) {
  WorkingVariables& w = s.working;
  drawEntryEditor(s);
  const int fkey = waitForFunctionKey(s);
  if (fkey == 10) {
    // Leaving ends the save-anyway route of this visit.
    s.route = Screen{missingSubmenuRoute};
    return Screen{editorMainScreen};
  }
  w.editedEntry = fkey;
  const std::string digit = std::to_string(w.editedEntry);
  std::string name = askFileName(s, digit);
  if (name.empty()) return Screen{deleteConfirmation};
  std::string description = askDescription(s, digit);

  ModeEntry& entry = w.loadedSubmenu.entries[w.editedEntry - 1];
  entry = {upperCased(std::move(name)), std::move(description)};
  // From here until F10 a missing mode file, or one that cannot be opened, offers to save
  // anyway.
  s.route = Screen{saveAnywayRoute};
  testModeFile(s.disk, entry.modeFileName);
  saveLoadedSubmenu(s);
  return Screen{entryEditor};
}

void saveLoadedSubmenu(Session& s) {
  WorkingVariables& w = s.working;
  const ModeEntry edited = w.loadedSubmenu.entries[w.editedEntry - 1];
  const Screen kept = installSaveFailureRoute(s);
  // The area as written, other copies' saves included, is what the editor shows next.
  w.loadedSubmenu = saveEntry(s.disk, submenuFileName(w.editedSubmenu), w.editedEntry, edited);
  shareLoadedTitle(w);
  s.route = kept;
}

}  // namespace modemenu
