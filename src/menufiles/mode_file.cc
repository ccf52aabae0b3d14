#include "menufiles/mode_file.h"

#include "console/console.h"

namespace modemenu {

void testModeFile(Console& console, const std::string& modeFileName) {
  console.openForReading(modeFileName + ".MOD");
  console.closeAll();
}

void testModeFile(TextFiles& files, const std::string& modeFileName) {
  files.openForReading(modeFileName + ".MOD");
  files.closeAll();
}

std::string blankFilled(const std::string& modeFileName) {
  std::string filled = modeFileName;
  if (filled.size() < 8) filled.resize(8, ' ');
  return filled;
}

}  // namespace modemenu
