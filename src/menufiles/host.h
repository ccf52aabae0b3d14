#pragma once

#include <string>

namespace modemenu {

// The host program's command and its selection file for a simulator version (3 or 4).
inline std::string hostCommand(int simulatorVersion) {
  return simulatorVersion == 3 ? "FS3" : "FS4";
}
inline std::string selectionFileName(int simulatorVersion) {
  return simulatorVersion == 3 ? "CF.FS3" : "CF.FS4";
}

}  // namespace modemenu
