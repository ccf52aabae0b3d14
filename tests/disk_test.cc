// The disk: the name lookup of the old file system, files read whole, the writing of a
// file as a whole with the old file kept on every failure, the lock that copies share, and
// the cause that every failure carries.

#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "console/failure.h"
#include "console/disk/disk.h"
#include "test_support.h"

namespace modemenu {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;
using test::OtherCopysLock;
using test::ScopedUmask;
using test::TempDir;

using test::becomeNobody;
using test::inChild;
using test::kNobody;
using test::kUsersGroup;
using test::runningAsRoot;

// The names in the current directory, sorted.
std::vector<std::string> entries() {
  std::vector<std::string> names;
  for (const fs::directory_entry& entry : fs::directory_iterator(".")) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

struct stat statusOf(const std::string& name) {
  struct stat status {};
  EXPECT_EQ(::stat(name.c_str(), &status), 0) << name;
  return status;
}

// Replaces `name` whole with `bytes`, as every save does.
void replaceWhole(const Disk& disk, std::string_view name, std::string_view bytes) {
  disk.replace(disk.targetForWriting(name), bytes);
}

// Whether `step` fails, and with what: the operation, the file as named, the reason.
template <typename Step>
testing::AssertionResult failsWith(Step step, Operation operation, std::string_view file,
                                   std::variant<int, Cause> reason) {
  try {
    step();
  } catch (const Failure& failure) {
    const bool same = failure.operation() == operation && failure.file() == file &&
                      (std::holds_alternative<int>(reason)
                           ? failure.error() == std::get<int>(reason)
                           : failure.cause() == std::get<Cause>(reason));
    if (same) return testing::AssertionSuccess();
    return testing::AssertionFailure() << "failed otherwise: " << failure.what();
  }
  return testing::AssertionFailure() << "did not fail";
}

// Every operation takes its file whole in one call, so none leaves a file open, whether it
// succeeds or fails; a target holds its directory, a save lock that and its file, each only
// while it lives.
TEST(FilesOpen, NoOperationLeavesAFileOpen) {
  TempDir dir;
  dir.write("A.DAT", "ONE,TWO\r\n");
  const Disk disk;
  const std::size_t before = test::openDescriptors();
  EXPECT_EQ(disk.read("A.DAT"), "ONE,TWO\r\n");
  disk.testOpens("A.DAT");
  EXPECT_THROW(disk.read("MISSING.DAT"), Failure);
  {
    const WriteTarget target = disk.targetForWriting("B.DAT");
    EXPECT_EQ(test::openDescriptors(), before + 1) << "a target holds its directory alone";
    disk.replace(target, "B\r\n");
    const WriteTarget swapped = disk.targetForWriting("B.DAT");
    fs::remove("B.DAT");
    fs::create_directory("B.DAT");
    EXPECT_THROW(disk.replace(swapped, "X\r\n"), Failure);
  }
  EXPECT_EQ(test::openDescriptors(), before);
  {
    Disk saving;
    const Disk::SaveLock lock(saving, "A.DAT");
    EXPECT_EQ(test::openDescriptors(), before + 2) << "the directory and the locked file";
  }
  EXPECT_EQ(test::openDescriptors(), before);
}

// ---------------------------------------------------------------------------------------
// Names

TEST(FilesNames, ExactSpellingWinsAndSeveralCaseBlindMatchesAreInvalid) {
  TempDir dir;
  dir.write("MENU.DAT", "UPPER");
  dir.write("menu.dat", "LOWER");
  const Disk disk;
  EXPECT_EQ(disk.read("menu.dat"), "LOWER");
  EXPECT_EQ(disk.read("MENU.DAT"), "UPPER");
  EXPECT_TRUE(failsWith([&] { disk.read("Menu.Dat"); }, Operation::Open, "Menu.Dat",
                        Cause::SeveralNamesMatch));
  EXPECT_TRUE(failsWith([&] { disk.targetForWriting("Menu.Dat"); }, Operation::Open,
                        "Menu.Dat", Cause::SeveralNamesMatch));
  EXPECT_EQ(entries(), (std::vector<std::string>{"MENU.DAT", "menu.dat"}));
}

TEST(FilesNames, CaseBlindMatchIsReadAndWrittenUnderItsOwnSpelling) {
  TempDir dir;
  dir.write("SUBMENU1.DAT", "OLD\r\n");
  const Disk disk;
  EXPECT_EQ(disk.read("submenu1.dat"), "OLD\r\n");
  replaceWhole(disk, "SubMenu1.Dat", "NEW\r\n");
  EXPECT_EQ(entries(), std::vector<std::string>{"SUBMENU1.DAT"});
  EXPECT_EQ(dir.read("SUBMENU1.DAT"), "NEW\r\n");
}

// The exact name is looked up first and taken as it stands, whatever the entry is; other
// spellings are looked for only when no entry has it.
TEST(FilesNames, AnExactNameIsTakenEvenWhenItCannotBeReadAndNeedsNoListing) {
  TempDir dir;
  dir.write("menu.dat", "LOWER");
  fs::create_symlink("GONE.DAT", "MENU.DAT");
  fs::create_directory("AREA.DAT");
  dir.write("area.dat", "LOWER");
  const Disk disk;
  EXPECT_TRUE(failsWith([&] { disk.testOpens("MENU.DAT"); }, Operation::Open, "MENU.DAT",
                        ENOENT)) << "a dangling link";
  EXPECT_TRUE(failsWith([&] { disk.read("AREA.DAT"); }, Operation::Open, "AREA.DAT",
                        Cause::NotAFile)) << "a directory";

  dir.write("SUBMENU1.DAT", "TITLE");
  // A directory that may be searched but not listed: only exact names can be found there.
  fs::permissions(dir.path(), fs::perms::owner_exec | fs::perms::group_exec |
                                  fs::perms::others_exec);
  auto exactOnly = [] {
    const Disk disk;
    const bool exactRead = disk.read("SUBMENU1.DAT") == "TITLE";
    try {
      disk.testOpens("submenu1.dat");
      return false;
    } catch (const Failure&) {
      return exactRead;
    }
  };
  EXPECT_TRUE(runningAsRoot() ? inChild([&] { return becomeNobody() && exactOnly(); })
                              : exactOnly());
}

struct BadName {
  const char* label;
  std::string name;
  bool failsForWriting;  // a missing file is created by writing
};

TEST(FilesNames, InvalidOrUnusableNamesFailToOpen) {
  TempDir dir;
  dir.write("A.DAT", "A\r\n");
  fs::create_directory("SUB");
  dir.write("SUB/B.DAT", "B\r\n");
  ASSERT_EQ(mkfifo("PIPE.DAT", 0644), 0);
  fs::create_symlink("GONE.DAT", "DANGLING.DAT");
  const BadName names[] = {
      {"empty", "", true},
      {"path", "SUB/B.DAT", true},
      {"current directory path", "./A.DAT", true},
      {"NUL byte", "A.DAT\0X"s, true},
      {"too long", std::string(300, 'A'), true},
      {"directory", "sub", true},
      {"dot", ".", true},
      {"pipe", "PIPE.DAT", true},
      {"dangling link", "DANGLING.DAT", true},
      {"missing", "MISSING.DAT", false},
  };
  const std::vector<std::string> before = entries();
  const Disk disk;
  for (const BadName& bad : names) {
    SCOPED_TRACE(bad.label);
    EXPECT_THROW(disk.testOpens(bad.name), Failure);
    EXPECT_THROW(disk.read(bad.name), Failure);
    if (bad.failsForWriting) {
      EXPECT_THROW(disk.targetForWriting(bad.name), Failure);
    }
    EXPECT_EQ(disk.read("A.DAT"), "A\r\n");
  }
  EXPECT_EQ(entries(), before);
  EXPECT_TRUE(fs::is_directory("SUB"));
}

// ---------------------------------------------------------------------------------------
// Writing

TEST(FilesWriting, NewFileHoldsExactlyTheBytesGiven) {
  TempDir dir;
  ScopedUmask mask(022);
  const Disk disk;
  const WriteTarget target = disk.targetForWriting("NEW.DAT");
  EXPECT_FALSE(dir.exists("NEW.DAT"));  // nothing is written before the replacement
  disk.replace(target, "TITLE\r\n\r\n A,\"B\" \r\n\0\x1a\r\n"s);
  EXPECT_EQ(dir.read("NEW.DAT"), "TITLE\r\n\r\n A,\"B\" \r\n\0\x1a\r\n"s);
  EXPECT_EQ(entries(), std::vector<std::string>{"NEW.DAT"});
  EXPECT_EQ(statusOf("NEW.DAT").st_mode & 07777, 0644u);
}

TEST(FilesWriting, ReplacesALongerFileWholeKeepingItsPermissionsAndOwner) {
  TempDir dir;
  dir.write("OLD.DAT", std::string(1000, 'O'));
  ASSERT_EQ(chmod("OLD.DAT", 0640), 0);
  if (runningAsRoot()) {
    ASSERT_EQ(chown("OLD.DAT", kNobody, kNobody), 0);
  }
  const struct stat before = statusOf("OLD.DAT");
  const Disk disk;
  const WriteTarget target = disk.targetForWriting("OLD.DAT");
  EXPECT_EQ(dir.read("OLD.DAT"), std::string(1000, 'O'));
  disk.replace(target, "X\r\n");
  EXPECT_EQ(dir.read("OLD.DAT"), "X\r\n");
  const struct stat after = statusOf("OLD.DAT");
  EXPECT_EQ(after.st_mode & 07777, 0640u);
  EXPECT_EQ(after.st_uid, before.st_uid);
  EXPECT_EQ(after.st_gid, before.st_gid);
  EXPECT_EQ(entries(), std::vector<std::string>{"OLD.DAT"});
}

TEST(FilesWriting, SymbolicLinkIsWrittenThroughAndKept) {
  TempDir dir;
  fs::create_directory("real");
  dir.write("real/T.DAT", "OLD\r\n");
  fs::create_symlink("real/T.DAT", "LINK.DAT");
  replaceWhole(Disk(), "link.dat", "NEW\r\n");
  EXPECT_TRUE(fs::is_symlink("LINK.DAT"));
  EXPECT_EQ(fs::read_symlink("LINK.DAT"), "real/T.DAT");
  EXPECT_EQ(dir.read("real/T.DAT"), "NEW\r\n");
  EXPECT_EQ(entries(), (std::vector<std::string>{"LINK.DAT", "real"}));
  EXPECT_EQ(std::distance(fs::directory_iterator("real"), fs::directory_iterator()), 1);
}

TEST(FilesWriting, HardLinkedFileIsRewrittenInPlaceForBothNames) {
  TempDir dir;
  dir.write("A.DAT", std::string(500, 'O'));
  ASSERT_EQ(link("A.DAT", "B.DAT"), 0);
  const ino_t inode = statusOf("A.DAT").st_ino;
  replaceWhole(Disk(), "A.DAT", "SHORT\r\n");
  EXPECT_EQ(dir.read("A.DAT"), "SHORT\r\n");
  EXPECT_EQ(dir.read("B.DAT"), "SHORT\r\n");
  EXPECT_EQ(statusOf("A.DAT").st_ino, inode);
  EXPECT_EQ(statusOf("A.DAT").st_nlink, 2u);
  EXPECT_EQ(entries(), (std::vector<std::string>{"A.DAT", "B.DAT"}));
}

TEST(FilesWriting, ReadOnlyFileFailsAtOnceAndStaysAsItWas) {
  TempDir dir;
  dir.write("RO.DAT", "KEEP\r\n");
  ASSERT_EQ(chmod("RO.DAT", 0444), 0);
  fs::create_symlink("RO.DAT", "LINK.DAT");
  const Disk disk;
  EXPECT_TRUE(failsWith([&] { disk.targetForWriting("RO.DAT"); }, Operation::Open, "RO.DAT",
                        Cause::ReadOnly));
  EXPECT_TRUE(failsWith([&] { disk.targetForWriting("LINK.DAT"); }, Operation::Open,
                        "LINK.DAT", Cause::ReadOnly));
  EXPECT_EQ(dir.read("RO.DAT"), "KEEP\r\n");
  EXPECT_EQ(statusOf("RO.DAT").st_mode & 07777, 0444u);
}

TEST(FilesWriting, ATargetNeverReplacedLeavesEverythingUntouched) {
  TempDir dir;
  dir.write("A.DAT", "OLD\r\n");
  const Disk disk;
  disk.targetForWriting("A.DAT");
  disk.targetForWriting("N.DAT");
  EXPECT_EQ(dir.read("A.DAT"), "OLD\r\n");
  EXPECT_EQ(entries(), std::vector<std::string>{"A.DAT"});
  EXPECT_EQ(disk.read("A.DAT"), "OLD\r\n");
}

// ---------------------------------------------------------------------------------------
// Failures of the system below

// Under a file size limit the write fails as on a full disk; both ways of writing, the
// replacement beside the file and the rewrite of a hard-linked file, keep the old bytes.
TEST(FilesWriteFailure, SizeLimitLeavesTheOldFileByteForByte) {
  for (bool hardLinked : {false, true}) {
    SCOPED_TRACE(hardLinked ? "hard-linked" : "single name");
    TempDir dir;
    const std::string old(100, 'O');
    dir.write("MENU.DAT", old);
    if (hardLinked) {
      ASSERT_EQ(link("MENU.DAT", "OTHER.DAT"), 0);
    }
    const std::vector<std::string> before = entries();
    EXPECT_TRUE(inChild([] {
      signal(SIGXFSZ, SIG_IGN);
      rlimit limit{};
      getrlimit(RLIMIT_FSIZE, &limit);
      limit.rlim_cur = 4096;
      if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return false;
      const Disk disk;
      const WriteTarget target = disk.targetForWriting("MENU.DAT");
      if (!failsWith([&] { disk.replace(target, std::string(10000, 'N') + "\r\n"); },
                     Operation::Write, "MENU.DAT", EFBIG)) {
        return false;
      }
      disk.testOpens("MENU.DAT");
      return true;
    }));
    EXPECT_EQ(dir.read("MENU.DAT"), old);
    EXPECT_EQ(entries(), before);
  }
}

// With no room for a file beside it, an existing file is rewritten in its place, and a
// new file fails at once.
TEST(FilesWriteFailure, ReadOnlyDirectoryRewritesExistingFileInPlace) {
  TempDir dir;
  dir.write("MENU.DAT", std::string(300, 'O'));
  if (runningAsRoot()) {
    ASSERT_EQ(chown(".", kNobody, kNobody), 0);
    ASSERT_EQ(chown("MENU.DAT", kNobody, kNobody), 0);
  }
  ASSERT_EQ(chmod(".", 0555), 0);
  const ino_t inode = statusOf("MENU.DAT").st_ino;
  EXPECT_TRUE(inChild([] {
    if (runningAsRoot() && !becomeNobody()) return false;
    const Disk disk;
    if (!failsWith([&] { disk.targetForWriting("NEW.DAT"); }, Operation::Open, "NEW.DAT",
                   EACCES)) {
      return false;
    }
    replaceWhole(disk, "MENU.DAT", "NEW\r\n");
    return true;
  }));
  EXPECT_EQ(dir.read("MENU.DAT"), "NEW\r\n");
  EXPECT_EQ(statusOf("MENU.DAT").st_ino, inode);
  EXPECT_EQ(entries(), std::vector<std::string>{"MENU.DAT"});
}

// Makes `file` show the file `source` in its place, in a mount namespace of this process's
// own; false where mounts cannot be made.
bool bindMountOver(const char* source, const char* file) {
  return test::ownMountNamespace() && ::mount(source, file, nullptr, MS_BIND, nullptr) == 0;
}

// A file mounted in its place cannot be renamed over (EBUSY): the replacement that the
// directory refuses rewrites the file in its own place.
TEST(FilesWriteFailure, ARefusedRenameRewritesTheFileInPlace) {
  if (!runningAsRoot()) GTEST_SKIP() << "only root bind-mounts a file over another";
  TempDir dir;
  dir.write("MENU.DAT", "UNDER THE MOUNT\r\n");
  dir.write("MOUNTED", std::string(300, 'O'));
  if (!inChild([] { return bindMountOver("MOUNTED", "MENU.DAT"); })) {
    GTEST_SKIP() << "no bind mounts here";
  }
  EXPECT_TRUE(inChild([] {
    if (!bindMountOver("MOUNTED", "MENU.DAT")) return false;
    const ino_t inode = statusOf("MENU.DAT").st_ino;
    replaceWhole(Disk(), "MENU.DAT", "NEW\r\n");
    return Disk().read("MENU.DAT") == "NEW\r\n" && statusOf("MENU.DAT").st_ino == inode;
  }));
  EXPECT_EQ(dir.read("MOUNTED"), "NEW\r\n");
  EXPECT_EQ(dir.read("MENU.DAT"), "UNDER THE MOUNT\r\n");
  EXPECT_EQ(entries(), (std::vector<std::string>{"MENU.DAT", "MOUNTED"}));
}

TEST(FilesWriteFailure, FileTheUserMayNotWriteFailsAtOnce) {
  if (!runningAsRoot()) GTEST_SKIP() << "needs a file owned by another user";
  TempDir dir;
  dir.write("ROOT.DAT", "KEEP\r\n");
  ASSERT_EQ(chmod("ROOT.DAT", 0644), 0);
  ASSERT_EQ(chmod(".", 0777), 0);
  EXPECT_TRUE(inChild([] {
    if (!becomeNobody()) return false;
    const Disk disk;
    if (!failsWith([&] { disk.targetForWriting("ROOT.DAT"); }, Operation::Open, "ROOT.DAT",
                   EACCES)) {
      return false;
    }
    return disk.read("ROOT.DAT") == "KEEP\r\n";
  }));
  EXPECT_EQ(dir.read("ROOT.DAT"), "KEEP\r\n");
}

// ---------------------------------------------------------------------------------------
// Size

TEST(FilesSize, OpeningReadsNoByteAndAFileOverTheLimitFailsToRead) {
  TempDir dir;
  if (!test::makeSparseFile("HUGE.DAT", 1ULL << 40)) GTEST_SKIP() << "no 1 TiB sparse file here";
  ASSERT_TRUE(test::makeSparseFile("OVER.DAT", Disk::kReadLimit + 1));
  dir.write("SMALL.DAT", std::string(4 << 20, 'A'));
  const Disk disk;
  const long long before = test::bytesRead();
  for (const char* name : {"HUGE.DAT", "SMALL.DAT"}) disk.testOpens(name);
  EXPECT_LT(test::bytesRead() - before, 4096) << "the test of a file's existence read it";
  for (const char* name : {"HUGE.DAT", "OVER.DAT"}) {
    EXPECT_TRUE(failsWith([&] { disk.read(name); }, Operation::Read, name,
                          Cause::FileTooLarge));
  }
  EXPECT_EQ(disk.read("SMALL.DAT"), std::string(4 << 20, 'A'));
}

// A read that runs out of memory is a failed read like any other, not an end of the program.
TEST(FilesSize, AReadThatRunsOutOfMemoryFails) {
  if (test::kAddressSanitizer) GTEST_SKIP() << "AddressSanitizer reserves more address than any limit";
  TempDir dir;
  ASSERT_TRUE(test::makeSparseFile("BIG.DAT", 64 << 20));
  EXPECT_TRUE(inChild([] {
    std::ifstream statm("/proc/self/statm");
    long long pages = 0;
    statm >> pages;
    const rlim_t room = static_cast<rlim_t>(pages * sysconf(_SC_PAGESIZE)) + (16 << 20);
    const rlimit limit{room, room};
    if (setrlimit(RLIMIT_AS, &limit) != 0) return false;
    return static_cast<bool>(
        failsWith([] { Disk().read("BIG.DAT"); }, Operation::Read, "BIG.DAT", ENOMEM));
  }));
}

// ---------------------------------------------------------------------------------------
// The lock that copies of the program share

TEST(FilesLock, ASaveGivesUpAfterFiveSecondsOfAnotherCopysLock) {
  TempDir dir;
  dir.write("A.DAT", "FIELD\r\n");
  OtherCopysLock other(LOCK_EX, "A.DAT");
  test::VirtualLockWaits waits;
  Disk disk;
  disk.waitWith(waits);
  EXPECT_TRUE(failsWith([&] { Disk::SaveLock lock(disk, "A.DAT"); }, Operation::Lock, "A.DAT",
                        Cause::LockNotHadInTime));
  EXPECT_GE(waits.elapsed(), std::chrono::seconds(5));
  EXPECT_LT(waits.elapsed(), std::chrono::milliseconds(5100));
  other.release();
  const Disk::SaveLock lock(disk, "A.DAT");  // the failed attempt left nothing behind
}

// Each wait on the virtual clock of the disk's lock waits, another copy letting go at a
// moment of it.
TEST(FilesLock, SavesAndReadsWaitForEachOtherAndReadsShare) {
  TempDir dir;
  dir.write("A.DAT", "FIELD\r\n");
  using std::chrono::milliseconds;
  test::VirtualLockWaits waits;
  const auto waited = [&](const std::function<void()>& step) {
    const auto start = waits.elapsed();
    step();
    return waits.elapsed() - start;
  };
  Disk disk;
  disk.waitWith(waits);
  {
    SCOPED_TRACE("a read waits for another copy's save");
    OtherCopysLock other(LOCK_EX, "A.DAT");
    waits.at(milliseconds(150), [&] { other.release(); });
    EXPECT_EQ(waited([&] { EXPECT_EQ(disk.read("A.DAT"), "FIELD\r\n"); }), milliseconds(150));
  }
  {
    SCOPED_TRACE("but a lock held for longer stops no read: a quarter of a second each");
    OtherCopysLock other(LOCK_EX, "A.DAT");
    EXPECT_EQ(waited([&] { EXPECT_EQ(disk.read("A.DAT"), "FIELD\r\n"); }), milliseconds(250));
    SCOPED_TRACE("and seven reads of one group, as the main menu makes, share one second");
    EXPECT_EQ(waited([&] {
                const Disk::ReadGroup group(disk);
                for (int i = 0; i < 7; ++i) EXPECT_EQ(disk.read("A.DAT"), "FIELD\r\n");
              }),
              milliseconds(1000));
  }
  {
    SCOPED_TRACE("a save waits for another copy's read");
    OtherCopysLock other(LOCK_SH, "A.DAT");
    waits.at(milliseconds(300), [&] { other.release(); });
    std::optional<Disk::SaveLock> lock;
    EXPECT_EQ(waited([&] { lock.emplace(disk, "A.DAT"); }), milliseconds(300));
    SCOPED_TRACE("and reads its file under its own lock");
    EXPECT_EQ(disk.read("A.DAT"), "FIELD\r\n");
    EXPECT_THROW(Disk::SaveLock(disk, "A.DAT"), Failure);  // it holds it already
  }
  {
    SCOPED_TRACE("reads share the lock");
    OtherCopysLock other(LOCK_SH, "A.DAT");
    EXPECT_EQ(waited([&] { disk.read("A.DAT"); }), milliseconds(0));
  }
}

// ---------------------------------------------------------------------------------------
// Symbolic links

// A link, or a chain of links, saved by root: each link that belongs to root, or to the
// owner of the file at the end, is followed; another user's link in root's directory that
// leads to root's file is not. The link stays.
TEST(FilesLinks, WrittenThroughOnlyWhenEveryLinkBelongsToTheUserOrTheFilesOwner) {
  if (!runningAsRoot()) GTEST_SKIP() << "links of another user are planted with lchown as root";
  struct Case {
    const char* label;
    std::vector<uid_t> linkOwners;  // from the name written to the link next to the file
    uid_t fileOwner;
    bool written;
  };
  const Case cases[] = {
      {"own link", {0}, kNobody, true},
      {"planted link", {kNobody}, 0, false},
      {"link of the file's owner", {kNobody}, kNobody, true},
      {"planted link behind an own one", {0, kNobody}, 0, false},
      {"own link behind a planted one", {kNobody, 0}, 0, false},
      {"chain of the file's owner", {kNobody, kNobody}, kNobody, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    TempDir dir;
    ASSERT_EQ(chmod(".", 0777), 0);
    dir.write("TARGET", "OLD\r\n");
    ASSERT_EQ(chown("TARGET", c.fileOwner, c.fileOwner), 0);
    std::string next = "TARGET";
    for (std::size_t i = c.linkOwners.size(); i-- > 0;) {
      const std::string link = i == 0 ? "CF.FS4" : "LINK" + std::to_string(i);
      fs::create_symlink(next, link);
      ASSERT_EQ(lchown(link.c_str(), c.linkOwners[i], c.linkOwners[i]), 0);
      next = link;
    }
    const Disk disk;
    if (c.written) {
      replaceWhole(disk, "CF.FS4", "NEW\r\n");
    } else {
      EXPECT_TRUE(failsWith([&] { disk.targetForWriting("CF.FS4"); }, Operation::Open,
                            "CF.FS4", Cause::LinkNotTrusted));
    }
    EXPECT_EQ(dir.read("TARGET"), c.written ? "NEW\r\n" : "OLD\r\n");
    EXPECT_EQ(statusOf("TARGET").st_uid, c.fileOwner);
    EXPECT_TRUE(fs::is_symlink("CF.FS4"));
  }
}

// For a user whom permissions bind, a link is followed when it belongs to that user, to
// root, to the owner of the directory that holds it or to the owner of the file it leads
// to; another user's link in a directory that user may only write into is not.
TEST(FilesLinks, AnOrdinaryUserFollowsTheLinksThatTheKernelsProtectionWouldFollow) {
  if (!runningAsRoot()) GTEST_SKIP() << "needs root to make the links' owners";
  test::TestUser other;
  if (!other.made()) GTEST_SKIP() << "no user could be made (useradd)";
  enum Owner { Root, Other, Saver };
  struct Case {
    const char* label;
    Owner directoryOwner;
    Owner linkOwner;
    Owner fileOwner;
    bool written;
  };
  const Case cases[] = {
      {"root's link to another user's file", Root, Root, Other, true},
      {"the saver's own link", Root, Saver, Root, true},
      {"the link of the directory's owner", Other, Other, Root, true},
      {"the link of the file's owner", Root, Other, Other, true},
      {"another user's link in a shared directory", Root, Other, Root, false},
  };
  const auto uidOf = [&](Owner owner) {
    return owner == Root ? 0 : owner == Other ? other.uid() : kNobody;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    TempDir dir;
    ASSERT_EQ(chmod(".", 0777), 0);
    ASSERT_EQ(chown(".", uidOf(c.directoryOwner), uidOf(c.directoryOwner)), 0);
    fs::create_directory("files");
    ASSERT_EQ(chmod("files", 0755), 0);
    dir.write("files/TARGET", "OLD\r\n");
    ASSERT_EQ(chown("files/TARGET", uidOf(c.fileOwner), uidOf(c.fileOwner)), 0);
    ASSERT_EQ(chmod("files/TARGET", 0666), 0);
    fs::create_symlink("files/TARGET", "SUBMENU1.DAT");
    ASSERT_EQ(lchown("SUBMENU1.DAT", uidOf(c.linkOwner), uidOf(c.linkOwner)), 0);
    EXPECT_TRUE(inChild([&] {
      if (!becomeNobody()) return false;
      const Disk disk;
      if (!c.written) {
        return static_cast<bool>(failsWith([&] { disk.targetForWriting("SUBMENU1.DAT"); },
                                           Operation::Open, "SUBMENU1.DAT", Cause::LinkNotTrusted));
      }
      replaceWhole(disk, "SUBMENU1.DAT", "NEW\r\n");
      return true;
    }));
    EXPECT_EQ(dir.read("files/TARGET"), c.written ? "NEW\r\n" : "OLD\r\n");
    EXPECT_EQ(statusOf("files/TARGET").st_uid, uidOf(c.fileOwner));
    EXPECT_TRUE(fs::is_symlink("SUBMENU1.DAT"));
  }
}

// A link on the way to the file, not only the last one, is held to the same rule.
TEST(FilesLinks, ADirectoryLinkOnTheWayIsHeldToTheRule) {
  if (!runningAsRoot()) GTEST_SKIP() << "links of another user are planted with lchown as root";
  TempDir dir;
  ASSERT_EQ(chmod(".", 0777), 0);
  fs::create_directory("vault");
  dir.write("vault/TARGET", "OLD\r\n");
  fs::create_symlink("vault", "way");
  ASSERT_EQ(lchown("way", kNobody, kNobody), 0);
  fs::create_symlink("way/TARGET", "CF.FS4");
  const Disk disk;
  EXPECT_TRUE(failsWith([&] { disk.targetForWriting("CF.FS4"); }, Operation::Open, "CF.FS4",
                        Cause::LinkNotTrusted));
  ASSERT_EQ(lchown("way", 0, 0), 0);
  replaceWhole(disk, "CF.FS4", "NEW\r\n");
  EXPECT_EQ(dir.read("vault/TARGET"), "NEW\r\n");
}

// A link put in the file's place between the opening and the writing is not followed.
TEST(FilesLinks, ALinkSwappedInAfterTheCheckIsNotFollowed) {
  for (bool hardLinked : {false, true}) {
    SCOPED_TRACE(hardLinked ? "rewritten in place" : "replaced");
    TempDir dir;
    dir.write("MENU.DAT", "OLD\r\n");
    if (hardLinked) {
      ASSERT_EQ(link("MENU.DAT", "OTHER.DAT"), 0);
    }
    dir.write("VICTIM", "KEEP\r\n");
    const Disk disk;
    const WriteTarget target = disk.targetForWriting("MENU.DAT");
    fs::remove("MENU.DAT");
    fs::create_symlink("VICTIM", "MENU.DAT");
    EXPECT_THROW(disk.replace(target, "NEW\r\n"), Failure);
    EXPECT_EQ(dir.read("VICTIM"), "KEEP\r\n");
    EXPECT_TRUE(fs::is_symlink("MENU.DAT"));
  }
}

// ---------------------------------------------------------------------------------------
// Ownership, permissions, ACLs and extended attributes

// Every replacement keeps the file's owner, group and mode; one that the rename cannot keep
// them for, or that the directory refuses to rename, rewrites the file in its place.
TEST(FilesOwnership, ASaveByAnotherUserKeepsOwnerGroupAndModeInPlace) {
  if (!runningAsRoot()) GTEST_SKIP() << "files of another user and group need root to set up";
  struct Case {
    const char* label;
    mode_t directoryMode;
    gid_t fileGroup;
    mode_t fileMode;
    std::vector<gid_t> saverGroups;
  };
  const Case cases[] = {
      {"a member of the file's group, shared directory", 0777, kUsersGroup, 0664, {kUsersGroup}},
      {"another user in a sticky directory", 01777, 0, 0666, {}},
      {"set-group-id bit kept", 0777, kUsersGroup, 02664, {kUsersGroup}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    TempDir dir;
    ASSERT_EQ(chmod(".", c.directoryMode), 0);
    dir.write("SUBMENU1.DAT", std::string(200, 'O'));
    ASSERT_EQ(chown("SUBMENU1.DAT", 0, c.fileGroup), 0);
    ASSERT_EQ(chmod("SUBMENU1.DAT", c.fileMode), 0);
    const ino_t inode = statusOf("SUBMENU1.DAT").st_ino;
    EXPECT_TRUE(inChild([&] {
      if (!becomeNobody(c.saverGroups)) return false;
      replaceWhole(Disk(), "SUBMENU1.DAT", "NEW\r\n");
      return true;
    }));
    const struct stat after = statusOf("SUBMENU1.DAT");
    EXPECT_EQ(dir.read("SUBMENU1.DAT"), "NEW\r\n");
    EXPECT_EQ(after.st_uid, 0u);
    EXPECT_EQ(after.st_gid, c.fileGroup);
    EXPECT_EQ(after.st_mode & 07777, c.fileMode);
    EXPECT_EQ(after.st_ino, inode);
    EXPECT_EQ(entries(), std::vector<std::string>{"SUBMENU1.DAT"});
  }
}

// The attribute `name` of `path`, or nothing.
std::optional<std::string> attribute(const std::string& path, const char* name) {
  std::string value(4096, '\0');
  const ssize_t size = ::getxattr(path.c_str(), name, value.data(), value.size());
  if (size < 0) return std::nullopt;
  value.resize(static_cast<std::size_t>(size));
  return value;
}

bool run(const std::string& command) { return std::system(command.c_str()) == 0; }

TEST(FilesOwnership, AReplacementKeepsTheACLAndTheExtendedAttributes) {
  TempDir dir;
  dir.write("SUBMENU1.DAT", "OLD\r\n");
  dir.write("SUBMENU2.DAT", "OLD\r\n");  // made before the directory's default ACL
  if (::setxattr("SUBMENU1.DAT", "user.flight", "kept", 4, 0) != 0) {
    GTEST_SKIP() << "no extended attributes on this file system";
  }
  if (!run("setfacl -m u:65534:rw SUBMENU1.DAT && setfacl -d -m u:65534:r .")) {
    GTEST_SKIP() << "no ACLs on this file system";
  }
  const std::optional<std::string> acl = attribute("SUBMENU1.DAT", "system.posix_acl_access");
  ASSERT_TRUE(acl);
  const struct stat before = statusOf("SUBMENU1.DAT");
  for (const char* name : {"SUBMENU1.DAT", "SUBMENU2.DAT"}) {
    replaceWhole(Disk(), name, "NEW\r\n");
    EXPECT_EQ(dir.read(name), "NEW\r\n");
  }
  const struct stat after = statusOf("SUBMENU1.DAT");
  EXPECT_NE(after.st_ino, before.st_ino) << "the owner's save is a rename";
  EXPECT_EQ(after.st_mode & 07777, before.st_mode & 07777);
  EXPECT_EQ(attribute("SUBMENU1.DAT", "system.posix_acl_access"), acl);
  EXPECT_EQ(attribute("SUBMENU1.DAT", "user.flight"), "kept");
  EXPECT_EQ(attribute("SUBMENU2.DAT", "system.posix_acl_access"), std::nullopt)
      << "the directory's default ACL is not given to a file that had none";
}

}  // namespace
}  // namespace modemenu
