#include "editor/editor_main.h"

namespace modemenu {

// In progress: the editor screens replace this.
Screen editorMainScreen(Session& session) { return returnToMainMenu(session); }

}  // namespace modemenu
