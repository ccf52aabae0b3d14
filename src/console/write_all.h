#pragma once

#include <unistd.h>

#include <cerrno>
#include <string_view>

namespace modemenu {

// Writes all of `bytes` to `fd`, going on after a short or an interrupted write; false when
// the descriptor refuses the rest. It calls only write(2), so signal handlers may use it.
inline bool writeAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

}  // namespace modemenu
