/*
 * Formats the resize request ahead of time into a static buffer, so that giving the size back
 * takes only ioctl and write, with no allocation inside a signal handler.
 */
#include "console/terminal/window_size.h"

#include <signal.h>
#include <sys/ioctl.h>

#include <algorithm>
#include <array>
#include <cstring>

#include "console/write_all.h"

namespace modemenu::window_size {
namespace {

// What the give-back needs, prepared while no handler can run.
struct Remembered {
  volatile sig_atomic_t pending = 0;
  Size asked{0, 0};
  std::array<char, 32> request{};
  std::size_t requestLength = 0;
};
Remembered remembered;

}  // namespace

std::optional<Size> roomFor(Size now, Size needed) {
  if (now.lines >= needed.lines && now.columns >= needed.columns) return std::nullopt;
  // A window of 24 by 100 that needs 30 by 80 is asked for 30 by 100.
  return Size{std::max(now.lines, needed.lines), std::max(now.columns, needed.columns)};
}

std::string request(Size size) {
  return "\x1b[8;" + std::to_string(size.lines) + ';' + std::to_string(size.columns) + 't';
}

void remember(Size found, Size asked) {
  const std::string bytes = request(found);
  // With 32-bit ints the longest request is 28 bytes, so the cut never shortens one.
  remembered.requestLength = std::min(bytes.size(), remembered.request.size());
  std::memcpy(remembered.request.data(), bytes.data(), remembered.requestLength);
  remembered.asked = asked;
  remembered.pending = 1;
}

void giveBack(int output) {
  if (!remembered.pending) return;
  // Cleared before the size check: a later call, or a handler interrupting from here on, returns
  // at once, even where the check fails.
  remembered.pending = 0;
  winsize now{};
  if (ioctl(output, TIOCGWINSZ, &now) != 0) return;
  if (Size{now.ws_row, now.ws_col} != remembered.asked) return;
  writeAll(output, {remembered.request.data(), remembered.requestLength});
}

}  // namespace modemenu::window_size
