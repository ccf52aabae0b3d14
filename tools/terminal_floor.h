#pragma once

// The floor: the fewest bytes with which any program could bring an xterm-like terminal to
// show a picture of the screen model, worked out from the model's cells alone.

#include <cstddef>

#include "console/screen.h"

namespace modemenu::bench {

// From a screen of unknown contents: the cursor hidden, the screen cleared in the
// picture's commonest background, then every other cell drawn.
std::size_t floorBytes(const ScreenModel& picture);

// From a terminal showing `before`: every cell that looks different in `after` drawn
// again, and no other, the cursor and the rendition starting as the first cell wants them;
// or, where that is shorter, the screen cleared and `after` drawn whole.
std::size_t floorBytes(const ScreenModel& before, const ScreenModel& after);

// The terminal as a change finds it: the cursor (from 1) and the colours in force (ANSI
// numbers, -1 for the default).
struct TerminalState {
  int row = 1;
  int column = 1;
  int fg = -1;
  int bg = -1;
  int blink = 0;
};

// The same from the terminal as it stands: the cursor and the colours where `from` says.
std::size_t floorBytes(const ScreenModel& before, const ScreenModel& after,
                       const TerminalState& from);

// How many cells look different between the two pictures.
int changedCells(const ScreenModel& before, const ScreenModel& after);

}  // namespace modemenu::bench
