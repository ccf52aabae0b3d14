#pragma once

#include <chrono>
#include <functional>
#include <string_view>

namespace modemenu::diskio {

constexpr auto kSaveLockWait = std::chrono::seconds(5);
constexpr auto kReadLockWait = std::chrono::milliseconds(250);
constexpr auto kReadGroupWait = std::chrono::seconds(1);
constexpr auto kLockRetry = std::chrono::milliseconds(10);

enum class Locked { Yes, NotOffered, NotInTime };

// Locks the file behind `fd`, shared or exclusive (`operation`), waiting until `deadline`
// and calling `whileWaiting` between the tries. A failure names `file`. Time that
// `whileWaiting` spends (stopped by the user, say) does not count against the wait.
Locked lockFile(int fd, int operation, std::chrono::steady_clock::time_point& deadline,
                std::string_view file, const std::function<void()>& whileWaiting = {});

}  // namespace modemenu::diskio
