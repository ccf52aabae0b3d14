#pragma once

#include <string>

namespace modemenu {

class Disk;

// A mode file: the test that one exists, and its name as the selection file holds it.

// Fails (throws Failure) unless `modeFileName` followed by ".MOD" can be opened; the name
// is tested exactly as given.
void testModeFile(const Disk& disk, const std::string& modeFileName);

// The mode file name as the selection file holds it: blank-filled to 8 characters when
// shorter, otherwise whole.
std::string blankFilled(const std::string& modeFileName);

// The selection file's one line, line end included, for a blank-filled name.
std::string selectionLine(const std::string& filledName);

}  // namespace modemenu
