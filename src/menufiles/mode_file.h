#pragma once

#include <functional>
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

// What the caller of prepareFlight does between its steps: the screens change the failure
// route in force and show the loading screen there; the command line does nothing.
struct FlightStages {
  std::function<void()> selectionFileNext{};  // the mode file opens; the selection file is next
  std::function<void()> writingNext{};        // the selection file is resolved, not yet written
  std::function<void()> hostNext{};           // the selection file is written
};

// Everything a flight on a chosen mode does before its host starts: the mode-file test on
// `modeFileName` exactly as given, then the name blank-filled in place, then the selection
// file of `simulatorVersion` written. Fails (throws Failure) at the first step that fails.
void prepareFlight(const Disk& disk, int simulatorVersion, std::string& modeFileName,
                   const FlightStages& stages = {});

}  // namespace modemenu
