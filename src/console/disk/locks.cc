/*
 * Polls a non-blocking flock until the lock is had, not offered or out of time, with clock and
 * rests taken from the given LockWaits.
 */
#include "console/disk/locks.h"

#include <sys/file.h>

#include <algorithm>
#include <cerrno>
#include <thread>

#include "console/failure.h"

namespace modemenu {

LockWaits& systemLockWaits() {
  class SystemWaits final : public LockWaits {
   public:
    Clock::time_point now() override { return Clock::now(); }
    void rest(Clock::time_point until, Clock::duration, For) override {
      std::this_thread::sleep_until(until);
    }
  };
  static SystemWaits waits;
  return waits;
}

namespace diskio {

Locked lockFile(int fd, int operation, LockWaits::Clock::time_point& deadline,
                std::string_view file, LockWaits& waits, LockWaits::For purpose) {
  const LockWaits::Clock::time_point start = waits.now();
  for (;;) {
    // Tried before the deadline is looked at, so even an expired deadline gets one attempt.
    if (::flock(fd, operation | LOCK_NB) == 0) return Locked::Yes;
    const int error = errno;
    if (error == ENOLCK || error == EOPNOTSUPP) return Locked::NotOffered;
    if (error == EINTR) continue;
    if (error != EWOULDBLOCK) throw Failure(Operation::Lock, file, error);
    const LockWaits::Clock::time_point now = waits.now();
    if (now >= deadline) return Locked::NotInTime;
    const LockWaits::Clock::time_point until = std::min(now + kLockRetry, deadline);
    waits.rest(until, now - start, purpose);
    // A rest that ends 500 ms late moves the caller's own deadline by 500 ms; one that ends 8 ms
    // late moves nothing.
    if (const auto late = waits.now() - until; late > kLockRetry) deadline += late;
  }
}

}  // namespace diskio
}  // namespace modemenu
