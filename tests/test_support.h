#pragma once

// Shared pieces of the tests: a fresh working directory, the screen read back as text, and
// the whole program run on the script terminal (ScriptRun).

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "console/console.h"
#include "screens/script_run.h"
#include "temp_dir.h"
#include "menufiles/submenu_file.h"
#include "screens/session.h"

// Whether this build runs under AddressSanitizer, whose runtime takes address space and
// descriptors of its own, so that limits on them mean something else.
#if defined(__SANITIZE_ADDRESS__)
#define MODEMENU_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define MODEMENU_ASAN 1
#endif
#endif

namespace modemenu::test {

#ifdef MODEMENU_ASAN
inline constexpr bool kAddressSanitizer = true;
#else
inline constexpr bool kAddressSanitizer = false;
#endif

// Sets a variable of the tests' own environment while it lives, then puts it back.
class ScopedVariable {
 public:
  ScopedVariable(const char* name, const char* value);
  ~ScopedVariable();
  ScopedVariable(const ScopedVariable&) = delete;
  ScopedVariable& operator=(const ScopedVariable&) = delete;

 private:
  const char* name_;
  std::optional<std::string> old_;
};

// The file mask set for the life of the object, then put back.
class ScopedUmask {
 public:
  explicit ScopedUmask(mode_t mask) : saved_(umask(mask)) {}
  ~ScopedUmask() { umask(saved_); }
  ScopedUmask(const ScopedUmask&) = delete;
  ScopedUmask& operator=(const ScopedUmask&) = delete;

 private:
  mode_t saved_;
};

// What a program run without a terminal wrote and how it ended.
struct Captured {
  int status = -1;  // the waitpid status
  std::string out;
  std::string err;
};
// Runs `program` with `args`, its input empty (or `input` through a pipe) and its two
// outputs caught apart; the standard output goes to the file `outputTo` instead, when one is
// named.
Captured runCaptured(const std::string& program, const std::vector<std::string>& args,
                     const char* outputTo = nullptr,
                     const std::optional<std::string>& input = std::nullopt);
// The wait status is an exit with `code`.
::testing::AssertionResult exitedWith(int status, int code);
// The bytes of the file at `path`, empty if it cannot be read.
std::string readFile(const std::filesystem::path& path);
// The files under `root` (not its directories), as paths from it, sorted.
std::vector<std::string> filesUnder(const std::filesystem::path& root);

// The descriptors this process holds open.
std::size_t openDescriptors();

// Runs `body` in a child process and tells whether it returned true, so that a test can
// lower a limit or give up privileges without touching the test process.
bool inChild(const std::function<bool()>& body);
// In a child: a mount namespace of its own, whose mounts go with it and reach no other
// process; false where mounts cannot be made.
bool ownMountNamespace();

inline constexpr uid_t kNobody = 65534;
inline constexpr gid_t kUsersGroup = 100;
bool runningAsRoot();
// In a child: carries on as the ordinary user nobody, whom permissions apply to, a member
// of `groups` only.
bool becomeNobody(const std::vector<gid_t>& groups = {});

// Runs `step` with `directory` as the current directory, then goes back.
template <typename Step>
auto inDirectory(const std::filesystem::path& directory, Step step) {
  struct Back {
    std::filesystem::path to = std::filesystem::current_path();
    ~Back() { std::filesystem::current_path(to); }
  } back;
  std::filesystem::current_path(directory);
  return step();
}

// What the area file at `path` reads as through the program's own reader; throws Failure
// where it does not read as an area.
Submenu areaReadAt(const std::filesystem::path& path);

// The number of rounds a long loop of trials runs: `quick` in the suite, `full` where the
// environment sets MODEMENU_FULL_TRIALS (tools/disk-trials runs them so).
int trialRounds(int quick, int full);

// An ordinary user made for a test (useradd, with a group of its own) and removed again
// with it; none where users cannot be made (not root, no useradd), which `made` tells.
class TestUser {
 public:
  TestUser();
  ~TestUser();
  TestUser(const TestUser&) = delete;
  TestUser& operator=(const TestUser&) = delete;

  bool made() const { return made_; }
  uid_t uid() const { return uid_; }
  gid_t gid() const { return gid_; }
  // In a child: carries on as this user, a member of its own group only.
  bool become() const;

 private:
  std::string name_;
  bool made_ = false;
  uid_t uid_ = 0;
  gid_t gid_ = 0;
};

// The lock of the file `file` as another copy of the program holds it, shared or exclusive
// (`operation`): another open of the file.
class OtherCopysLock {
 public:
  OtherCopysLock(int operation, const std::string& file);
  ~OtherCopysLock() { release(); }
  OtherCopysLock(const OtherCopysLock&) = delete;
  OtherCopysLock& operator=(const OtherCopysLock&) = delete;
  void release();
  // Lets go after `delay`, from another thread, having first run `beforeRelease` there.
  std::thread releaseAfter(std::chrono::milliseconds delay,
                           std::function<void()> beforeRelease = {});

 private:
  int fd_;
};

// The waits for locks on a virtual clock that moves only while the disk rests. An action
// set with `at` runs once the clock has reached its time, as another copy that lets go then.
class VirtualLockWaits final : public LockWaits {
 public:
  Clock::time_point now() override { return now_; }
  void rest(Clock::time_point until, Clock::duration waited, For purpose) override;
  void at(Clock::duration after, std::function<void()> action);
  Clock::duration elapsed() const { return now_ - Clock::time_point{}; }

 private:
  Clock::time_point now_{};
  std::vector<std::pair<Clock::time_point, std::function<void()>>> actions_;
};

// A sparse file of `size` bytes (no block written), or false where the file system cannot
// hold one.
bool makeSparseFile(const std::filesystem::path& path, std::uintmax_t size);

// Bytes this process has read through read(2) and its kin so far.
long long bytesRead();

// The peak of a process's resident memory so far, and its resident memory now, in KiB; -1
// where it cannot be read.
long peakMemoryKib(pid_t pid);
long residentMemoryKib(pid_t pid);
// Starts this process's peak afresh from its resident memory now.
bool resetPeakMemory();

// The bytes of a menu file holding `submenu`: 19 lines, each ended by CR LF.
std::string submenuBytes(const Submenu& submenu);
// A sample area: title "AREA n", entries with mode names "An_k" and descriptions.
Submenu sampleSubmenu(int area);
// Writes SUBMENU1.DAT..SUBMENU7.DAT with the sample areas.
void writeSampleMenus(const TempDir& dir);

// The numbers of the PC text palette that the screens use.
namespace pc {
inline constexpr int Black = 0, Blue = 1, Green = 2, Cyan = 3, Red = 4, LightGrey = 7,
                     LightBlue = 9, Yellow = 14;
}  // namespace pc

// The screen as 25 rows of its code page 437 bytes, trailing blanks dropped.
std::vector<std::string> screenRowBytes(const ScreenModel& screen);
// The same rows as UTF-8 text.
std::vector<std::string> screenLines(const ScreenModel& screen);
// The same lines joined with newlines, for whole-picture comparisons.
std::string screenPicture(const ScreenModel& screen);
// The text of `length` cells from (row, column), as UTF-8.
std::string textAt(const ScreenModel& screen, int row, int column, int length);

// The text of tests/fixtures/<path>, an expected picture or file.
std::string fixture(const std::string& path);
// Every cell of `length` cells from (row, column) is in fg on bg.
::testing::AssertionResult coloured(const ScreenModel& screen, int row, int column, int length,
                                    int fg, int bg);

}  // namespace modemenu::test
