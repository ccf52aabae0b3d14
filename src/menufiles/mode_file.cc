#include "menufiles/mode_file.h"

#include "console/disk/disk.h"
#include "menufiles/fields.h"

namespace modemenu {

void testModeFile(const Disk& disk, const std::string& modeFileName) {
  disk.testOpens(modeFileName + ".MOD");
}

std::string blankFilled(const std::string& modeFileName) {
  std::string filled = modeFileName;
  if (filled.size() < 8) filled.resize(8, ' ');
  return filled;
}

std::string selectionLine(const std::string& filledName) {
  return filledName + "." + std::string(kLineEnd);
}

}  // namespace modemenu
