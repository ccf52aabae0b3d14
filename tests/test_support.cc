/*
 * Gives the tests their surroundings: environment variables, child processes, users, file locks, a
 * clock without real waiting, sample menu files and the text of a screen. A program's run goes
 * through runCaptured, whose raw wait status exitedWith then judges; the user commands behind
 * TestUser take the same path. Calls that change the process for good, such as becomeNobody,
 * belong in inChild, which brings back nothing but pass or fail. The screen helpers build on one
 * another, from code page 437 bytes per row to UTF-8 lines to one picture.
 */
#include "test_support.h"

#include <algorithm>
#include <fcntl.h>
#include <sys/file.h>
#include <grp.h>
#include <pwd.h>
#include <sched.h>
#include <sys/mount.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <utility>

#include "console/cp437.h"
#include "console/disk/disk.h"
#include "console/write_all.h"

namespace modemenu::test {

ScopedVariable::ScopedVariable(const char* name, const char* value) : name_(name) {
  // Copied before setenv, which may overwrite what getenv points to. old_ stays empty if the
  // variable was not set, so the destructor can tell unset from empty.
  if (const char* old = getenv(name)) old_ = old;
  setenv(name, value, 1);
}

ScopedVariable::~ScopedVariable() {
  if (old_) {
    setenv(name_, old_->c_str(), 1);
  } else {
    unsetenv(name_);
  }
}

namespace {

std::string readAll(int fd) {
  std::string text;
  char buffer[4096];
  for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;) text.append(buffer, n);
  return text;
}

}  // namespace

std::string readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

std::vector<std::string> filesUnder(const std::filesystem::path& root) {
  std::vector<std::string> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    if (!entry.is_directory()) files.push_back(std::filesystem::relative(entry.path(), root).string());
  }
  std::sort(files.begin(), files.end());
  return files;
}

Captured runCaptured(const std::string& program, const std::vector<std::string>& args,
                     const char* outputTo, const std::optional<std::string>& input) {
  int out[2], err[2], in[2];
  if (pipe(out) != 0 || pipe(err) != 0 || pipe(in) != 0) throw std::runtime_error("pipe failed");
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(input ? in[0] : open("/dev/null", O_RDONLY), 0);
    // Were this left open, the child would hold the write end of its own input and never see it
    // end.
    close(in[1]);
    dup2(outputTo ? open(outputTo, O_WRONLY) : out[1], 1);
    dup2(err[1], 2);
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  // The parent's copies of the write ends must go before reading, or readAll would wait for an end
  // of file that never comes.
  close(out[1]);
  close(err[1]);
  close(in[0]);
  // A small input: the pipe takes it whole before the program reads any. A program that has
  // ended already makes the write fail, which must not end the tests.
  if (input) {
    void (*before)(int) = signal(SIGPIPE, SIG_IGN);
    writeAll(in[1], *input);
    signal(SIGPIPE, before);
  }
  close(in[1]);
  Captured result;
  // Small outputs: neither pipe fills while the other is read.
  result.out = readAll(out[0]);
  result.err = readAll(err[0]);
  close(out[0]);
  close(err[0]);
  waitpid(pid, &result.status, 0);
  return result;
}

::testing::AssertionResult exitedWith(int status, int code) {
  // WIFEXITED matters: a kill by signal 9 leaves a status whose WEXITSTATUS is 0 and would pass
  // for exit 0.
  if (WIFEXITED(status) && WEXITSTATUS(status) == code) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "wait status " << status << ", not exit " << code;
}

std::size_t openDescriptors() {
  namespace fs = std::filesystem;
  return static_cast<std::size_t>(
      std::distance(fs::directory_iterator("/proc/self/fd"), fs::directory_iterator()));
}

// Failures of EXPECT in the body are recorded in the child and lost with it, so the body must
// report through its result. An exception counts as false.
bool inChild(const std::function<bool()>& body) {
  const pid_t pid = fork();
  if (pid == 0) {
    bool passed = false;
    try {
      passed = body();
    } catch (...) {
    }
    _exit(passed ? 0 : 1);
  }
  int status = 0;
  // pid > 0 comes first because waitpid(-1) after a failed fork would wait for any child.
  return pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) &&
         WEXITSTATUS(status) == 0;
}

bool runningAsRoot() { return geteuid() == 0; }

bool ownMountNamespace() {
  // Private from the root down, or mounts made here could spread to the namespace left behind.
  return ::unshare(CLONE_NEWNS) == 0 &&
         ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
}

bool becomeNobody(const std::vector<gid_t>& groups) {
  // The user id goes last, as without root the groups and group id could no longer be changed.
  // Setting the saved ids too leaves no way back.
  return setgroups(groups.size(), groups.data()) == 0 &&
         setresgid(kNobody, kNobody, kNobody) == 0 && setresuid(kNobody, kNobody, kNobody) == 0;
}

Submenu areaReadAt(const std::filesystem::path& path) {
  return inDirectory(path.parent_path(),
                     [&] { return readSubmenu(Disk(), path.filename().string()); });
}

int trialRounds(int quick, int full) { return getenv("MODEMENU_FULL_TRIALS") ? full : quick; }

namespace {

// Runs a user-administration command, again for a while when another holds its files' lock.
bool administer(const std::string& command, const std::vector<std::string>& args) {
  // Every failure is retried, not just a held lock, so a lasting one costs at least five seconds:
  // 50 pauses of 100 ms.
  for (int attempt = 0; attempt < 50; ++attempt) {
    if (exitedWith(runCaptured(command, args).status, 0)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return false;
}

}  // namespace

TestUser::TestUser() {
  static int made = 0;
  name_ = "mmtest" + std::to_string(getpid()) + "x" + std::to_string(made++);
  if (!runningAsRoot() || access("/usr/sbin/useradd", X_OK) != 0) return;
  if (!administer("/usr/sbin/useradd", {"--system", "--no-create-home", "--user-group",
                                        "--shell", "/usr/sbin/nologin", name_})) {
    return;
  }
  made_ = true;
  if (const passwd* entry = getpwnam(name_.c_str())) {
    uid_ = entry->pw_uid;
    gid_ = entry->pw_gid;
  } else {
    made_ = false;
  }
}

TestUser::~TestUser() {
  // The lookup also catches an account that exists although useradd reported failure.
  if (made_ || getpwnam(name_.c_str())) administer("/usr/sbin/userdel", {name_});
}

bool TestUser::become() const {
  return made_ && setgroups(1, &gid_) == 0 && setresgid(gid_, gid_, gid_) == 0 &&
         setresuid(uid_, uid_, uid_) == 0;
}

// flock ties a lock to one opening of the file, so this one conflicts with a lock taken through
// another opening even within the same process.
OtherCopysLock::OtherCopysLock(int operation, const std::string& file)
    : fd_(::open(file.c_str(), O_RDONLY)) {
  EXPECT_EQ(::flock(fd_, operation), 0);
}

void OtherCopysLock::release() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

// The thread uses this object, which must live until the caller has joined it. beforeRelease runs
// with the lock still held.
std::thread OtherCopysLock::releaseAfter(std::chrono::milliseconds delay,
                                         std::function<void()> beforeRelease) {
  return std::thread([this, delay, beforeRelease = std::move(beforeRelease)] {
    std::this_thread::sleep_for(delay);
    if (beforeRelease) beforeRelease();
    release();
  });
}

// Moves the clock instead of sleeping, and never backwards. Due actions run in the order they were
// added, with now_ already at the end of the wait: one due after 2 s, in a rest of 5 s, sees 5 s.
// Emptying each before its call makes it run once.
void VirtualLockWaits::rest(Clock::time_point until, Clock::duration, For) {
  now_ = std::max(now_, until);
  for (auto& [when, action] : actions_) {
    if (action && when <= now_) std::exchange(action, {})();
  }
}

void VirtualLockWaits::at(Clock::duration after, std::function<void()> action) {
  actions_.emplace_back(now_ + after, std::move(action));
}

bool makeSparseFile(const std::filesystem::path& path, std::uintmax_t size) {
  std::ofstream(path, std::ios::binary);
  std::error_code error;
  std::filesystem::resize_file(path, size, error);
  return !error;
}

// rchar counts the bytes returned by read calls, cached ones and the reading of this very file
// included, so use the difference of two calls.
long long bytesRead() {
  std::ifstream io("/proc/self/io");
  std::string key;
  long long value = 0;
  while (io >> key >> value) {
    if (key == "rchar:") return value;
  }
  return -1;
}

std::string submenuBytes(const Submenu& submenu) {
  std::string bytes = submenu.title + "\r\n";
  for (const ModeEntry& entry : submenu.entries) {
    bytes += entry.modeFileName + "\r\n" + entry.description + "\r\n";
  }
  return bytes;
}

Submenu sampleSubmenu(int area) {
  Submenu submenu;
  submenu.title = "AREA " + std::to_string(area);
  for (int k = 1; k <= 9; ++k) {
    std::string id = std::to_string(area) + "_" + std::to_string(k);
    submenu.entries[k - 1] = {"A" + id, "DESCRIPTION " + id};
  }
  return submenu;
}

void writeSampleMenus(const TempDir& dir) {
  for (int area = 1; area <= 7; ++area) {
    dir.write(submenuFileName(area), submenuBytes(sampleSubmenu(area)));
  }
}

std::string textAt(const ScreenModel& screen, int row, int column, int length) {
  std::string bytes;
  // Columns start at 1, and text is cut at the right edge: length 5 from column kColumns - 2 gives
  // three characters.
  for (int i = 0; i < length && column + i <= kColumns; ++i) {
    bytes.push_back(static_cast<char>(screen.cell(row, column + i).ch));
  }
  return cp437ToUtf8(bytes);
}

std::vector<std::string> screenRowBytes(const ScreenModel& screen) {
  std::vector<std::string> rows;
  for (int row = 1; row <= kRows; ++row) {
    std::string bytes = screen.rowBytes(row);
    // In a blank row the search gives npos, and npos + 1 is 0, so the whole row is erased.
    bytes.erase(bytes.find_last_not_of(' ') + 1);
    rows.push_back(bytes);
  }
  return rows;
}

std::vector<std::string> screenLines(const ScreenModel& screen) {
  std::vector<std::string> lines = screenRowBytes(screen);
  for (std::string& line : lines) line = cp437ToUtf8(line);
  return lines;
}

std::string screenPicture(const ScreenModel& screen) {
  std::string picture;
  for (const std::string& line : screenLines(screen)) picture += line + "\n";
  return picture;
}

std::string fixture(const std::string& path) {
  std::ifstream in(std::string(MODEMENU_SOURCE_DIR) + "/tests/fixtures/" + path, std::ios::binary);
  if (!in) throw std::runtime_error("no fixture " + path);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

::testing::AssertionResult coloured(const ScreenModel& screen, int row, int column, int length,
                                    int fg, int bg) {
  for (int c = column; c < column + length; ++c) {
    const Cell& cell = screen.cell(row, c);
    if (cell.fg != fg || cell.bg != bg) {
      return ::testing::AssertionFailure() << "cell " << row << "," << c << " is "
                                           << int(cell.fg) << " on " << int(cell.bg);
    }
  }
  return ::testing::AssertionSuccess();
}

namespace {

// The figure after `key` (as "VmHWM:") in a process's status, in KiB; -1 where it cannot be
// read.
long statusKib(pid_t pid, std::string_view key) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    // stol skips the blanks and stops at the unit: "VmHWM:   1234 kB" gives 1234.
    if (line.starts_with(key)) return std::stol(line.substr(key.size()));
  }
  return -1;
}

}  // namespace

long peakMemoryKib(pid_t pid) { return statusKib(pid, "VmHWM:"); }
long residentMemoryKib(pid_t pid) { return statusKib(pid, "VmRSS:"); }

// Sets the kernel's peak back to the present resident size, so a later peakMemoryKib of this
// process covers only what came after.
bool resetPeakMemory() { return static_cast<bool>(std::ofstream("/proc/self/clear_refs") << "5"); }

}  // namespace modemenu::test
