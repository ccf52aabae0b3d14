#pragma once

#include <chrono>
#include <string_view>

#include "console/disk/lock_waits.h"

namespace modemenu::diskio {

constexpr auto kSaveLockWait = std::chrono::seconds(5);
constexpr auto kReadLockWait = std::chrono::milliseconds(250);
constexpr auto kReadGroupWait = std::chrono::seconds(1);
constexpr auto kLockRetry = std::chrono::milliseconds(10);

enum class Locked { Yes, NotOffered, NotInTime };

// Locks the file behind `fd`, shared or exclusive (`operation`), trying again after each rest
// of `waits` until `deadline`. A failure names `file`. A rest that lasts far longer than it
// was asked to (the program stopped by the user, say) does not count against the wait.
Locked lockFile(int fd, int operation, LockWaits::Clock::time_point& deadline,
                std::string_view file, LockWaits& waits, LockWaits::For purpose);

}  // namespace modemenu::diskio
