// Saves in a flight directory that other users share: another user who swaps a directory
// link or the area file's name under a save, copies of the program saving at once in a
// directory none of them may list, an in-place rewrite on a full disk, the temporary files
// of copies that are gone, and reads under a low file limit.

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/mman.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "console/disk/disk.h"
#include "console/disk/temporary.h"
#include "console/failure.h"
#include "menufiles/submenu_file.h"
#include "test_support.h"

namespace modemenu {
namespace {

namespace fs = std::filesystem;
using test::inChild;
using test::runningAsRoot;
using test::submenuBytes;
using test::TempDir;
using test::TestUser;

// An area whose every field names `owner`, so that a byte of it is known wherever it lands.
Submenu areaOf(const std::string& owner) {
  Submenu area;
  area.title = owner + " TITLE";
  for (int k = 1; k <= kEntryCount; ++k) {
    area.entries[k - 1] = {owner.substr(0, 4) + std::to_string(k), owner + " ENTRY " + std::to_string(k)};
  }
  return area;
}

void writeBytes(const fs::path& path, std::string_view bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

void writeOwned(const fs::path& path, std::string_view bytes, uid_t owner, gid_t group,
                mode_t mode) {
  writeBytes(path, bytes);
  ASSERT_EQ(::chown(path.c_str(), owner, group), 0);
  ASSERT_EQ(::chmod(path.c_str(), mode), 0);
}

struct stat statusOf(const fs::path& path) {
  struct stat status {};
  EXPECT_EQ(::lstat(path.c_str(), &status), 0) << path;
  return status;
}

bool temporaryIn(const fs::path& directory) {
  for (const fs::directory_entry& entry : fs::directory_iterator(directory)) {
    if (entry.path().filename().string().starts_with(".modemenu-")) return true;
  }
  return false;
}

// Another user at work beside the saves: a child process that runs `step` as `user` again
// and again until it is stopped, counting the rounds.
class OtherUser {
 public:
  OtherUser(const TestUser& user, std::function<void()> step)
      : rounds_(static_cast<std::atomic<long>*>(::mmap(nullptr, sizeof(std::atomic<long>),
                                                        PROT_READ | PROT_WRITE,
                                                        MAP_SHARED | MAP_ANONYMOUS, -1, 0))) {
    new (rounds_) std::atomic<long>(0);
    pid_ = ::fork();
    if (pid_ == 0) {
      if (!user.become()) _exit(1);
      for (;;) {
        step();
        rounds_->fetch_add(1);
      }
    }
  }
  ~OtherUser() {
    stop();
    ::munmap(rounds_, sizeof(std::atomic<long>));
  }
  // Stops it; the rounds it made.
  long stop() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
      pid_ = -1;
    }
    return rounds_->load();
  }
  long rounds() const { return rounds_->load(); }

 private:
  std::atomic<long>* rounds_;
  pid_t pid_ = -1;
};

// Points the link `link` at `target` in one step, as a rename of a fresh link over it.
void pointLink(const fs::path& link, const fs::path& target) {
  const fs::path fresh = link.string() + ".new";
  ::unlink(fresh.c_str());
  if (::symlink(target.c_str(), fresh.c_str()) == 0) ::rename(fresh.c_str(), link.c_str());
}

// ---------------------------------------------------------------------------------------
// A directory link on the way, swapped under the saves

// SUBMENU2.DAT and CF.FS4 are root's links into hx/d, and the other user swaps hx/d between
// a directory of its own and one only root may enter. Whichever directory a save meets, it
// reads and replaces the file it found there and nothing else: root's files stay root's and
// hold only their own entries, and no temporary file is left in either. Where hx belongs to
// root (a shared, sticky directory), the other user's link to root's directory is not
// followed at all, and root's files stay byte for byte as they were.
TEST(SharedDirectory, ADirectoryLinkSwappedUnderSavesAndLaunchesNeverMovesTheWrite) {
  if (!runningAsRoot()) GTEST_SKIP() << "needs root to make another user";
  TestUser other;
  if (!other.made()) GTEST_SKIP() << "no user could be made (useradd)";
  const int saves = test::trialRounds(150, 2000);
  for (const bool otherOwnsHx : {true, false}) {
    SCOPED_TRACE(otherOwnsHx ? "hx belongs to the other user" : "hx is root's shared directory");
    TempDir dir;
    ASSERT_EQ(::chmod(".", 0755), 0);
    const fs::path vault = dir.path() / "vault", own = dir.path() / "own", hx = dir.path() / "hx";
    fs::create_directories(vault);
    fs::create_directories(own);
    fs::create_directories(hx);
    ASSERT_EQ(::chmod(vault.c_str(), 0700), 0);
    ASSERT_EQ(::chown(own.c_str(), other.uid(), other.gid()), 0);
    if (otherOwnsHx) {
      ASSERT_EQ(::chown(hx.c_str(), other.uid(), other.gid()), 0);
    } else {
      ASSERT_EQ(::chmod(hx.c_str(), 01777), 0);
    }
    const std::string rootArea = submenuBytes(areaOf("ROOT"));
    writeOwned(vault / "important.conf", rootArea, 0, 0, 0600);
    writeOwned(vault / "cf", "KEEP\r\n", 0, 0, 0600);
    writeOwned(own / "important.conf", submenuBytes(areaOf("THEIRS")), other.uid(), other.gid(), 0644);
    writeOwned(own / "cf", "THEIRS\r\n", other.uid(), other.gid(), 0644);
    fs::create_symlink("hx/d/important.conf", "SUBMENU2.DAT");
    fs::create_symlink("hx/d/cf", "CF.FS4");
    ASSERT_TRUE(inChild([&] {
      if (!other.become()) return false;
      pointLink(hx / "d", own);
      return fs::is_symlink(hx / "d");
    }));

    bool towardsVault = false;
    OtherUser flipper(other, [&] {
      towardsVault = !towardsVault;
      pointLink(hx / "d", towardsVault ? vault : own);
    });
    Disk disk;
    int written = 0, refused = 0;
    // At least `saves`, and on until some have got through, as the swaps may keep the way
    // to the other user's directory shut for a while on a slow machine.
    int made = 0;
    for (int i = 1; i <= saves || (written == 0 && i <= 10 * saves); ++i, ++made) {
      try {
        saveTitle(disk, "SUBMENU2.DAT", "SAVE " + std::to_string(i));
        const WriteTarget selection = disk.targetForWriting("CF.FS4");
        disk.replace(selection, "MODE" + std::to_string(i) + "   .\r\n");
        ++written;
      } catch (const Failure& failure) {
        ++refused;
        ASSERT_TRUE(failure.cause() == Cause::LinkNotTrusted || failure.error() == ENOENT ||
                    failure.cause() == Cause::FileReplaced) << failure.what();
      }
    }
    const long flips = flipper.stop();
    std::cout << (otherOwnsHx ? "hx the other user's: " : "hx shared: ") << made
              << " saves and launches, " << written << " written, " << refused
              << " refused, " << flips << " flips\n";
    EXPECT_GT(flips, 0);
    EXPECT_GT(written, 0);

    for (const fs::path& file : {vault / "important.conf", vault / "cf"}) {
      EXPECT_EQ(statusOf(file).st_uid, 0u) << file;
      EXPECT_EQ(statusOf(file).st_mode & 07777, 0600u) << file;
    }
    for (const fs::path& file : {own / "important.conf", own / "cf"}) {
      EXPECT_EQ(statusOf(file).st_uid, other.uid()) << file;
    }
    EXPECT_EQ(test::areaReadAt(vault / "important.conf").entries, areaOf("ROOT").entries);
    EXPECT_EQ(test::areaReadAt(own / "important.conf").entries, areaOf("THEIRS").entries);
    if (!otherOwnsHx) {
      EXPECT_EQ(test::readFile(vault / "important.conf"), rootArea);
      EXPECT_EQ(test::readFile(vault / "cf"), "KEEP\r\n");
    }
    EXPECT_FALSE(temporaryIn(vault));
    EXPECT_FALSE(temporaryIn(own));
    EXPECT_FALSE(temporaryIn(hx));
    EXPECT_TRUE(fs::is_symlink("SUBMENU2.DAT"));
  }
}

// ---------------------------------------------------------------------------------------
// The area file's name swapped between a link and a file

// The other user swaps SUBMENU2.DAT, over and over, between a link to a file only root may
// read and a file of its own. Root's title saves read the file they then replace, so the
// other user's file never holds a byte of root's, and root's file is never written.
TEST(SharedDirectory, ANameSwappedBetweenALinkAndAFileNeverLeaksTheFileItCannotRead) {
  if (!runningAsRoot()) GTEST_SKIP() << "needs root to make another user";
  TestUser other;
  if (!other.made()) GTEST_SKIP() << "no user could be made (useradd)";
  TempDir dir;
  ASSERT_EQ(::chmod(".", 0777), 0);
  const fs::path vault = dir.path() / "vault";
  fs::create_directories(vault);
  ASSERT_EQ(::chmod(vault.c_str(), 0700), 0);
  const std::string secret = submenuBytes(areaOf("SECRET"));
  writeOwned(vault / "secret.dat", secret, 0, 0, 0600);
  ASSERT_TRUE(inChild([&] {
    if (!other.become()) return false;
    writeBytes("SUBMENU2.DAT", submenuBytes(areaOf("THEIRS")));
    return ::symlink((vault / "secret.dat").c_str(), "SWAP") == 0;
  }));
  // A save that meets the file may rename its new file over the link an instant later;
  // the other user then plants the link again. A short rest between swaps leaves the saves
  // a chance to meet either state whole.
  OtherUser swapper(other, [&] {
    ::renameat2(AT_FDCWD, "SWAP", AT_FDCWD, "SUBMENU2.DAT", RENAME_EXCHANGE);
    ::usleep(100);
    if (!fs::is_symlink("SWAP") && !fs::is_symlink("SUBMENU2.DAT")) {
      ::unlink("SWAP");
      ::symlink((vault / "secret.dat").c_str(), "SWAP");
    }
  });
  Disk disk;
  const int saves = test::trialRounds(300, 3000);
  int written = 0, made = 0;
  for (int i = 1; i <= saves || (written == 0 && i <= 10 * saves); ++i, ++made) {
    try {
      saveTitle(disk, "SUBMENU2.DAT", "ROOT SAVE " + std::to_string(i));
      ++written;
    } catch (const Failure&) {
    }
  }
  const long swaps = swapper.stop();
  std::cout << made << " title saves, " << written << " written, " << swaps << " swaps\n";
  EXPECT_GT(swaps, 0);
  EXPECT_GT(written, 0);
  EXPECT_EQ(test::readFile(vault / "secret.dat"), secret);
  for (const char* name : {"SUBMENU2.DAT", "SWAP"}) {
    // Stopped between taking its link away and planting it again, it leaves one name free.
    if (fs::is_symlink(name) || !fs::exists(fs::symlink_status(name))) continue;
    const std::string theirs = test::readFile(name);
    EXPECT_EQ(theirs.find("SECRET"), std::string::npos) << theirs;
    EXPECT_EQ(statusOf(name).st_uid, other.uid());
    EXPECT_EQ(test::areaReadAt(dir.path() / name).entries, areaOf("THEIRS").entries);
  }
  EXPECT_FALSE(temporaryIn(dir.path()));
}

// ---------------------------------------------------------------------------------------
// Copies saving at once where the directory cannot be listed

// Ten copies, each saving its own field of one area again and again, in a directory that
// they may write and search but not list: each save holds the file's lock from its reading
// to its writing, so no copy's save undoes another's and every field ends as its copy's
// last save left it.
TEST(SharedDirectory, TenCopiesInADirectoryNoneMayListLoseNoSave) {
  if (!runningAsRoot()) GTEST_SKIP() << "needs root to save as a user whom permissions bind";
  TempDir dir;
  ASSERT_EQ(::chmod(".", 0755), 0);
  const fs::path flight = dir.path() / "flight";
  fs::create_directories(flight);
  writeOwned(flight / "SUBMENU1.DAT", submenuBytes(test::sampleSubmenu(1)), test::kNobody,
             test::kNobody, 0644);
  ASSERT_EQ(::chown(flight.c_str(), test::kNobody, test::kNobody), 0);
  ASSERT_EQ(::chmod(flight.c_str(), 0300), 0);
  ASSERT_TRUE(inChild([&] {
    return test::becomeNobody() && ::opendir(flight.c_str()) == nullptr && errno == EACCES;
  })) << "the directory can be listed";

  constexpr int kCopies = 10;
  const int saves = test::trialRounds(30, 300);
  const auto fieldOf = [](int copy, int save) {
    return "COPY " + std::to_string(copy) + " SAVE " + std::to_string(save);
  };
  std::vector<pid_t> copies;
  for (int copy = 0; copy < kCopies; ++copy) {
    const pid_t pid = ::fork();
    if (pid == 0) {
      bool passed = test::becomeNobody() && ::chdir(flight.c_str()) == 0;
      Disk disk;
      for (int save = 1; passed && save <= saves; ++save) {
        try {
          if (copy == 0) {
            saveTitle(disk, "SUBMENU1.DAT", fieldOf(copy, save));
          } else {
            saveEntry(disk, "SUBMENU1.DAT", copy, {"C" + std::to_string(copy), fieldOf(copy, save)});
          }
        } catch (const Failure& failure) {
          std::cerr << "copy " << copy << ": " << failure.what() << "\n";
          passed = false;
        }
      }
      _exit(passed ? 0 : 1);
    }
    copies.push_back(pid);
  }
  for (const pid_t pid : copies) {
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(test::exitedWith(status, 0));
  }
  Submenu expected = test::sampleSubmenu(1);
  expected.title = fieldOf(0, saves);
  for (int copy = 1; copy < kCopies; ++copy) {
    expected.entries[copy - 1] = {"C" + std::to_string(copy), fieldOf(copy, saves)};
  }
  ASSERT_EQ(::chmod(flight.c_str(), 0700), 0);
  EXPECT_EQ(test::readFile(flight / "SUBMENU1.DAT"), submenuBytes(expected));
  std::cout << kCopies << " copies, " << saves << " saves each, in a directory of mode 0300\n";
}

// ---------------------------------------------------------------------------------------
// An in-place rewrite on a full disk

// Runs `body` in a child with a tmpfs of `kilobytes` mounted at `at`, in a mount namespace
// of the child's own; false where mounts cannot be made or the body fails.
bool onSmallTmpfs(const fs::path& at, int kilobytes, const std::function<bool()>& body) {
  return inChild([&] {
    const std::string size = "size=" + std::to_string(kilobytes) + "k";
    if (!test::ownMountNamespace() || ::mount("tmpfs", at.c_str(), "tmpfs", 0, size.c_str()) != 0 ||
        ::chdir(at.c_str()) != 0) {
      return false;
    }
    return body();
  });
}

// Fills the file system of the current directory to the last block.
void fillUp(const char* name) {
  const int fd = ::open(name, O_WRONLY | O_CREAT | O_TRUNC, 0600);
  const std::string block(4096, 'F');
  while (::write(fd, block.data(), block.size()) > 0) {
  }
  while (::write(fd, "F", 1) > 0) {
  }
  ::close(fd);
}

// An area file whose title is a hole of 8 KiB (it reads as NUL bytes) and that has a second
// name, so that a save rewrites it in its own place, over blocks that are not there yet.
std::string makeSparseArea() {
  const std::string rest = submenuBytes(test::sampleSubmenu(2)).substr(std::string("AREA 2").size());
  const int fd = ::open("SUBMENU2.DAT", O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ::pwrite(fd, rest.data(), rest.size(), 8192);
  ::close(fd);
  ::link("SUBMENU2.DAT", "SECOND.DAT");
  return std::string(8192, '\0') + rest;
}

TEST(SharedDirectory, AnInPlaceRewriteOnAFullDiskFailsBeforeChangingAByte) {
  if (!runningAsRoot()) GTEST_SKIP() << "only root mounts a small tmpfs";
  TempDir dir;
  fs::create_directory("small");
  const fs::path small = dir.path() / "small";
  if (!onSmallTmpfs(small, 256, [] { return true; })) GTEST_SKIP() << "no tmpfs mounts here";
  EXPECT_TRUE(onSmallTmpfs(small, 256, [] {
    const std::string before = makeSparseArea();
    fillUp("FILLER");
    Disk disk;
    for (const std::string& title : {std::string("SHORT"), std::string(40, 'L')}) {
      try {
        saveTitle(disk, "SUBMENU2.DAT", title);
        return false;
      } catch (const Failure& failure) {
        if (failure.operation() != Operation::Write || failure.error() != ENOSPC) return false;
      }
      if (test::readFile("SUBMENU2.DAT") != before) return false;
    }
    ::unlink("FILLER");
    const Submenu saved = saveTitle(disk, "SUBMENU2.DAT", "ROOM AGAIN");
    return saved.title == "ROOM AGAIN" && readSubmenu(disk, "SECOND.DAT") == saved &&
           test::readFile("SUBMENU2.DAT") == submenuBytes(saved);
  }));
}

// ---------------------------------------------------------------------------------------
// Temporary files

// Named temporary files that copies which are gone left behind are removed by the next
// save: only files of the program's own name form, its mark right, that no live copy
// locks and that were not just written. A user's own file of a like name stays.
TEST(SharedDirectory, TemporaryFilesOfCopiesThatAreGoneAreRemovedByTheNextSave) {
  TempDir dir;
  test::writeSampleMenus(dir);
  std::string wrongMark = diskio::temporaryName();
  wrongMark.back() = wrongMark.back() == 'a' ? 'b' : 'a';
  const struct {
    const char* what;
    std::string name;
    bool old;
    bool locked;
    bool removed;
  } files[] = {
      {"left by a copy that is gone", diskio::temporaryName(), true, false, true},
      {"its copy still live", diskio::temporaryName(), true, true, false},
      {"just written", diskio::temporaryName(), false, false, false},
      {"a user's notes", ".modemenu-notes", true, false, false},
      {"a like name without the mark", ".modemenu-abcdefghijkl", true, false, false},
      {"a mark that does not match", wrongMark, true, false, false},
  };
  const timespec anHourAgo[2] = {{::time(nullptr) - 3600, 0}, {::time(nullptr) - 3600, 0}};
  std::vector<int> locks;
  for (const auto& file : files) {
    dir.write(file.name, "PART OF A SAVE");
    if (file.old) {
      ASSERT_EQ(::utimensat(AT_FDCWD, file.name.c_str(), anHourAgo, 0), 0);
    }
    if (file.locked) {
      locks.push_back(::open(file.name.c_str(), O_RDONLY));
      ASSERT_EQ(::flock(locks.back(), LOCK_EX), 0);
    }
  }
  Disk disk;
  saveTitle(disk, "SUBMENU1.DAT", "SAVED");
  for (const auto& file : files) {
    EXPECT_EQ(dir.exists(file.name), !file.removed) << file.what << ": " << file.name;
  }
  for (const int fd : locks) ::close(fd);
}

TEST(SharedDirectory, ATemporaryNameHasTheExactFormWithItsMark) {
  for (int i = 0; i < 100; ++i) {
    const std::string name = diskio::temporaryName();
    EXPECT_TRUE(diskio::isTemporaryName(name)) << name;
    EXPECT_EQ(name.size(), 27u) << name;
    EXPECT_FALSE(diskio::isTemporaryName(name + "x")) << name;
    EXPECT_FALSE(diskio::isTemporaryName(name.substr(0, 26))) << name;
  }
}

// The events of kind `mask` that `step` causes in the current directory.
int eventsDuring(std::uint32_t mask, const std::function<void()>& step) {
  const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  ::inotify_add_watch(watch, ".", mask);
  step();
  alignas(inotify_event) char buffer[4096];
  int events = 0;
  for (ssize_t got; (got = ::read(watch, buffer, sizeof buffer)) > 0;) {
    for (char* at = buffer; at < buffer + got;) {
      const auto* event = reinterpret_cast<const inotify_event*>(at);
      ++events;
      at += sizeof(inotify_event) + event->len;
    }
  }
  ::close(watch);
  return events;
}

// A save that rewrites its file in place, and the check before a new file, make no file.
TEST(SharedDirectory, NoTemporaryFileWhereNothingNeedsOne) {
  TempDir dir;
  test::writeSampleMenus(dir);
  ASSERT_EQ(::link("SUBMENU1.DAT", "SECOND.DAT"), 0);
  Disk disk;
  EXPECT_EQ(eventsDuring(IN_CREATE, [&] {
              saveTitle(disk, "SUBMENU1.DAT", "IN PLACE");
              disk.targetForWriting("CF.FS4");
            }),
            0);
  EXPECT_EQ(readSubmenu(disk, "SECOND.DAT").title, "IN PLACE");
  EXPECT_FALSE(dir.exists("CF.FS4"));
}

// ---------------------------------------------------------------------------------------
// A low file limit

// A read needs the one descriptor of the file it reads and no other, its lock included:
// under a limit that leaves it that one, it still waits for another copy's save.
TEST(SharedDirectory, AReadNeedsNoDescriptorBeyondItsFile) {
  TempDir dir;
  test::writeSampleMenus(dir);
  test::OtherCopysLock saving(LOCK_EX, "SUBMENU3.DAT");
  EXPECT_TRUE(inChild([] {
    // UndefinedBehaviorSanitizer checks the first virtual call of a type through a pipe,
    // which the limit leaves no room for: the lock waits' first call comes before it.
    readMenuTitle(Disk(), "SUBMENU7.DAT");
    const int lowestFree = ::open("/dev/null", O_RDONLY);
    ::close(lowestFree);
    ::close_range(static_cast<unsigned>(lowestFree), ~0U, 0);
    const rlimit limit{static_cast<rlim_t>(lowestFree) + 1, static_cast<rlim_t>(lowestFree) + 1};
    if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) return false;
    const Disk disk;
    const auto start = std::chrono::steady_clock::now();
    const bool read = readSubmenu(disk, "SUBMENU3.DAT") == test::sampleSubmenu(3);
    const bool waited = std::chrono::steady_clock::now() - start >= std::chrono::milliseconds(200);
    return read && waited && readMenuTitle(disk, "SUBMENU7.DAT") == "AREA 7";
  }));
}

}  // namespace
}  // namespace modemenu
