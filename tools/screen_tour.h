#pragma once

// The tour of the screens that the terminal benchmark measures and the painter's tests draw:
// every screen the keys reach without typing, and back, from the real screens on the script
// terminal in the current directory.

#include <string>
#include <vector>

#include "console/screen.h"

namespace modemenu::bench {

// A key of a transition: a function key, or a character.
struct Key {
  int function = 0;
  char character = 0;
};

// The picture the screens show after `keys` from the start, once they wait for another.
ScreenModel pictureAfter(const std::vector<Key>& keys);

// A step of the tour: its key and the picture it brings.
struct TourStep {
  std::string name;
  Key key;
  ScreenModel before;
  ScreenModel picture;
};

// Main menu, editor, overview, DIR/W/P, editor, title editing, editor, entry editor,
// editor, main menu, submenu, main menu: a step for each change.
std::vector<TourStep> tourOfTheScreens();

}  // namespace modemenu::bench
