#pragma once

// Asking the terminal's window for room, where the window operation CSI 8 ; rows ; columns t
// really resizes it (TerminalFeatures::resizesWindow): once at the start where the window
// is smaller than the picture, and at the end to give the window its size back, only where
// it still has the size that was asked for (the user may have chosen another).

#include <optional>
#include <string>

namespace modemenu::window_size {

struct Size {
  int lines;
  int columns;
  bool operator==(const Size&) const = default;
};

// The size to ask a window of size `now` for, so that `needed` fits: never smaller than the
// window already is in either direction. None where it is large enough already.
std::optional<Size> roomFor(Size now, Size needed);

// The window operation that asks for `size`.
std::string request(Size size);

// Notes, before any signal handler may run, that the window was asked for `asked` and was
// `found` before; `giveBack` then sends the request for `found`, once, where the window on
// `output` is `asked` at that moment. Async-signal-safe, for the handlers of fatal signals.
void remember(Size found, Size asked);
void giveBack(int output);

}  // namespace modemenu::window_size
