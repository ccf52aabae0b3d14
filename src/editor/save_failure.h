#pragma once

#include <string>

#include "menufiles/submenu_file.h"
#include "startup/session.h"

namespace modemenu {

// Writes a whole area file. When the write fails the old file stays as it was and the
// result is false, with the file's name kept for saveFailureScreen.
bool writeAreaFile(Session& session, const std::string& fileName, const Submenu& submenu);

// Says which area file could not be saved, waits for any key, then the main menu.
Screen saveFailureScreen(Session& session);

}  // namespace modemenu
