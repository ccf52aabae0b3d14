#pragma once

#include <functional>
#include <string>

#include "menufiles/submenu_file.h"
#include "screens/session.h"

namespace modemenu {

// Runs `save`, one of the saves of the area file `fileName`. When it fails the file stays
// as it was and the result is false, with the file's name kept for saveFailureScreen.
bool saveAreaFile(Session& session, const std::string& fileName,
                  const std::function<void()>& save);

// Says which area file could not be saved, waits for any key, then the main menu.
Screen saveFailureScreen(Session& session);

}  // namespace modemenu
