#pragma once

// Every screen of the program, and where each hands over. A screen runs until it knows
// what comes next and returns it (screens/session.h); none calls another. A screen may end
// with one of the shared steps (returnToMainMenu, launch, startHost), which does its work
// and names the screen that follows; no step calls a screen either.
//
//   setUpProfile -> mainMenu --+-- F1..F7 -> submenuScreen -- F1..F9: the host -> mainMenu
//                              +-- F8: the host on the last selection -> mainMenu
//                              +-- F9 -> editorMainScreen --+-- F1..F7 -> entryEditor
//                              |                            +-- F8 -> titleEditing -> mainMenu
//                              |                            +-- F9 -> modeOverview
//                              |                            +-- F10 -> mainMenu
//                              +-- F10: the end
//
// Failure routes: a failed operation goes to the route in force (session.route), installed
// by the screen that knows what a failure there means; session.failure says what failed.

#include "screens/session.h"

namespace modemenu {

// The selector (src/selector).

// The first screen, and the one every way back leads to: the seven area titles against
// F1..F7, F8 to fly the last selected mode, F9 to edit the menus, F10 to leave.
Screen mainMenu(Session& session);
// One area's title and the descriptions of its nine entries against F1..F9; a choice
// launches the host on that entry's mode, F10 goes back to the main menu.
Screen submenuScreen(Session& session);
// The launch could not open, write or close the selection file: which file and why; the
// host is not started.
Screen selectionFileFailureScreen(Session& session);

// The editor (src/editor).

// The hub of the menu editor: the seven area titles, F1..F7 to edit an area's entries,
// F8 to rename an area, F9 for the overview of all areas, F10 back to the main menu.
Screen editorMainScreen(Session& session);
// The nine entries of the area in loadedSubmenu: F1..F9 ask for that entry's mode file name
// and description, test the mode file and save the area; an empty name asks whether to
// delete the entry. F10 goes back to the editor main screen.
Screen entryEditor(Session& session);
// Over rows 23 and 24 of the entry editor: Y (either case) deletes entry editedEntry and
// saves the area, N goes back to the entry editor with nothing changed.
Screen deleteConfirmation(Session& session);
// Renames an area: F1..F7 choose it, the new title is typed over the lower rows of the
// editor main screen, the area file is rewritten with its entries as they stand, and the
// main menu follows. F10 at the area prompt goes back to the editor main screen.
Screen titleEditing(Session& session);
// The seven areas side by side: each area's name, the start of its title and the mode file
// names of its nine entries, read afresh from the seven files. F1 lists the mode files of
// the directory through the shell; F10 goes back to the editor main screen.
Screen modeOverview(Session& session);
// The failure routes (src/screens/failure_screens.cc, src/editor/entry_questions.cc).

// The mode file of a launch is missing: a report, then the main menu.
Screen modeMissingRoute(Session& session);
// A menu file is missing or short: a report, then the program ends with status 1 and names
// the file and the cause on stderr.
Screen missingSubmenuRoute(Session& session);
// The host could not be started, after F8 or a launch: a report, then the program ends
// with status 1 and the cause on stderr.
Screen generalErrorRoute(Session& session);
// The entry editor's mode-file test failed: Y (either case) saves the changed area anyway;
// N drops the change and goes back to the main menu.
Screen saveAnywayRoute(Session& session);
// An editor's save failed and the area file is as it was: which file and why, any key, then
// the main menu.
Screen saveFailureScreen(Session& session);

}  // namespace modemenu
