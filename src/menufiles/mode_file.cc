/*
 * Checks that a mode file opens, then pads its name and writes it to the selection file, so a
 * failed check leaves the old selection in place.
 */
#include "menufiles/mode_file.h"

#include "console/disk/disk.h"
#include "menufiles/fields.h"
#include "menufiles/host.h"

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

void prepareFlight(const Disk& disk, int simulatorVersion, std::string& modeFileName,
                   const FlightStages& stages) {
  // Stages default to empty, and calling an empty std::function would throw.
  const auto reach = [](const std::function<void()>& stage) {
    if (stage) stage();
  };
  testModeFile(disk, modeFileName);
  // Padding must follow the test, or "CITY" would be looked up as "CITY    .MOD", blanks included.
  modeFileName = blankFilled(modeFileName);
  reach(stages.selectionFileNext);
  const WriteTarget selection = disk.targetForWriting(selectionFileName(simulatorVersion));
  reach(stages.writingNext);
  disk.replace(selection, selectionLine(modeFileName));
  reach(stages.hostNext);
}

}  // namespace modemenu
