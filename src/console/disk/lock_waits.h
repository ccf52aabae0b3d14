#pragma once

#include <chrono>

namespace modemenu {

// What a wait for another copy's lock runs on: its clock, and a rest between two tries. The
// program gives it the console's clock, so that a wait attends to the terminal meanwhile and
// tests run it on their virtual clock; without one the disk sleeps on the system's clock.
class LockWaits {
 public:
  using Clock = std::chrono::steady_clock;
  enum class For { Read, Save };

  virtual ~LockWaits() = default;
  virtual Clock::time_point now() = 0;
  // Rests until `until` at most; `waited` is how long the wait has lasted so far.
  virtual void rest(Clock::time_point until, Clock::duration waited, For purpose) = 0;
};

// The system's clock, and a rest that sleeps.
LockWaits& systemLockWaits();

}  // namespace modemenu
