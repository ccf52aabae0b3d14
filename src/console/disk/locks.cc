#include "console/disk/locks.h"

#include <sys/file.h>

#include <cerrno>
#include <thread>

#include "console/failure.h"

namespace modemenu::diskio {

Locked lockFile(int fd, int operation, std::chrono::steady_clock::time_point& deadline,
                std::string_view file, const std::function<void()>& whileWaiting) {
  using Clock = std::chrono::steady_clock;
  for (;;) {
    if (::flock(fd, operation | LOCK_NB) == 0) return Locked::Yes;
    const int error = errno;
    if (error == ENOLCK || error == EOPNOTSUPP) return Locked::NotOffered;
    if (error == EINTR) continue;
    if (error != EWOULDBLOCK) throw Failure(Operation::Lock, file, error);
    if (Clock::now() >= deadline) return Locked::NotInTime;
    if (whileWaiting) {
      const Clock::time_point before = Clock::now();
      whileWaiting();
      deadline += Clock::now() - before;
    }
    std::this_thread::sleep_for(kLockRetry);
  }
}

}  // namespace modemenu::diskio
