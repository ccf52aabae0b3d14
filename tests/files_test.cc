// The text files: the field rules on hand-made bytes, the name lookup of the old file
// system, and the writing of a file as a whole with the old file kept on every failure.

#include <signal.h>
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
#include <vector>

#include <gtest/gtest.h>

#include "console/failure.h"
#include "console/files.h"
#include "test_support.h"

namespace modemenu {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;
using test::ScopedUmask;
using test::TempDir;

using test::becomeNobody;
using test::inChild;
using test::kNobody;
using test::kUsersGroup;
using test::runningAsRoot;

// The names in the current directory, sorted.
std::vector<std::string> entries() {
  // A directory is listed in no fixed order and without the dot entries, so the names are sorted
  // to be compared with a literal list. The order is by byte, which puts capitals before small
  // letters.
  std::vector<std::string> names;
  for (const fs::directory_entry& entry : fs::directory_iterator(".")) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// Follows symbolic links, so for a link this is the status of its target. A failure is recorded
// and a zeroed status returned, since an ASSERT cannot be used in a function that returns a value.
struct stat statusOf(const std::string& name) {
  struct stat status {};
  EXPECT_EQ(::stat(name.c_str(), &status), 0) << name;
  return status;
}

// ---------------------------------------------------------------------------------------
// Fields

struct FieldCase {
  const char* label;
  std::string bytes;
  std::vector<std::string> fields;  // every field, after which nothing but blanks is left
};

class FieldRules : public ::testing::TestWithParam<FieldCase> {};

// The same grammar seen through a file on disk. Here the end shows as a Failure from readField(),
// not as an empty optional, so the call after the last listed field must throw.
TEST_P(FieldRules, SplitsBytesIntoFieldsAndFailsAtTheEnd) {
  TempDir dir;
  // The name is relative, here and in the tests below: the temporary directory is also the current
  // one, which is where TextFiles looks.
  dir.write("F.DAT", GetParam().bytes);
  TextFiles files;
  files.openForReading("F.DAT");
  for (const std::string& expected : GetParam().fields) {
    EXPECT_EQ(files.readField(), expected);
  }
  EXPECT_THROW(files.readField(), Failure);
}

// To trace one case, "A\rB\r\r\nC": the first carriage return ends A, the second ends B, the third
// forms a line end with the line feed and so gives an empty field, and C runs to the end of the
// file. A line feed alone ends nothing, which is why "T\nU\nV" is one field.
const FieldCase kFieldCases[] = {
    {"BlanksAroundUnquoted", "  ABC  ,DEF", {"ABC", "DEF"}},
    {"EmptyFile", "", {}},
    {"EmptyLine", "\r\n", {""}},
    {"EmptyLineAfterLineEnd", "A\r\n\r\nB", {"A", "", "B"}},
    {"BlanksOnlyLine", "   \r\nX", {"", "X"}},
    {"OnlyBlanksBeforeEnd", "A\r\n    ", {"A"}},
    {"EmptyFieldsBetweenCommas", "A,,B,", {"A", "", "B"}},
    {"LineFeedOnlyLinesRunOn", "T\nU\nV,W\n", {"TUV", "W"}},
    {"LineFeedStartsField", "A,\nB\r\n", {"A", "B"}},
    {"CarriageReturnAfterLineFeedIsKept", "A\n\rB,C", {"A\rB", "C"}},
    {"CarriageReturnWithoutLineFeed", "A\rB\r\r\nC", {"A", "B", "", "C"}},
    {"EndOfFileByteEndsFile", "A\r\n\x1a" "B\r\n", {"A"}},
    {"EndOfFileByteInsideField", "AB\x1a" "CD", {"AB"}},
    {"NulDropped", "A\0B,\"C\0D\"\r\n\0\r\n"s, {"AB", "CD", ""}},
    {"QuotedAcrossLineEnds", "\"A,\r\nB\"  ,C\r\n", {"A,\r\nB", "C"}},
    {"QuotedThenLineEnd", "\"X\"  \r\nY", {"X", "Y"}},
    {"QuotedThenCarriageReturnAlone", "\"X\"\rY", {"X", "Y"}},
    {"QuotedThenOtherByte", "\"X\"Y,Z", {"X", "Y", "Z"}},
    {"QuotedKeepsBlanksAndTabs", "  \" \tA \" , B", {" \tA ", "B"}},
    {"QuotedRunsToEnd", "\"AB\r\nC", {"AB\r\nC"}},
    {"QuotedEndedByEndOfFileByte", "\"AB\x1a" "CD\"", {"AB"}},
    {"QuoteInsideUnquoted", "AB\"C\",D", {"AB\"C\"", "D"}},
    {"TabsTrimmedAtStartOnly", "\t A \t ,\t\r\n", {"A \t", ""}},
};

INSTANTIATE_TEST_SUITE_P(Files, FieldRules, ::testing::ValuesIn(kFieldCases),
                         [](const auto& info) { return std::string(info.param.label); });

// 2,000,000 bytes go into the file before the comma, and 1,800,000 come back once the line feeds
// are dropped. The second read shows that the position after so long a field is still right.
TEST(FilesReading, FieldsHaveNoLengthLimit) {
  TempDir dir;
  std::string longField;
  for (int i = 0; i < 200000; ++i) longField += "ABCDEFGHI\n";
  dir.write("BIG.DAT", longField + ",END");
  longField.erase(std::remove(longField.begin(), longField.end(), '\n'), longField.end());
  TextFiles files;
  files.openForReading("BIG.DAT");
  EXPECT_EQ(files.readField(), longField);
  EXPECT_EQ(files.readField(), "END");
}

// Walks one object through its states: nothing open, open for reading, closed, open for writing,
// discarded. In each state the calls that do not fit must throw, and the file must come out with
// its old bytes.
TEST(FilesReading, NeedsAFileOpenForReading) {
  TempDir dir;
  dir.write("A.DAT", "X\r\n");
  TextFiles files;
  EXPECT_THROW(files.readField(), Failure);
  EXPECT_THROW(files.writeLine("X"), Failure);
  files.openForReading("A.DAT");
  EXPECT_THROW(files.writeLine("X"), Failure);
  files.closeAll();
  EXPECT_THROW(files.readField(), Failure);
  files.openForWriting("A.DAT");
  EXPECT_THROW(files.readField(), Failure);
  files.discard();
  files.closeAll();  // with nothing open: nothing happens
  EXPECT_EQ(dir.read("A.DAT"), "X\r\n");
}

// Covers the four pairs of reading and writing. The second open must throw without closing the
// first file, losing its place or dropping its pending lines.
TEST(FilesReading, AnotherOpenFailsAndLeavesTheOpenFileAsItWas) {
  for (bool firstWrites : {false, true}) {
    for (bool secondWrites : {false, true}) {
      SCOPED_TRACE(testing::Message() << "first writes " << firstWrites << ", second writes "
                                      << secondWrites);
      TempDir dir;
      dir.write("A.DAT", "ONE,TWO\r\n");
      dir.write("B.DAT", "B\r\n");
      TextFiles files;
      if (firstWrites) {
        files.openForWriting("A.DAT");
        files.writeLine("NEW");
      } else {
        files.openForReading("A.DAT");
        EXPECT_EQ(files.readField(), "ONE");
      }
      if (secondWrites) {
        EXPECT_THROW(files.openForWriting("B.DAT"), Failure);
      } else {
        EXPECT_THROW(files.openForReading("B.DAT"), Failure);
      }
      // ONE was read before the refused open, so TWO shows that the reading position survived. For
      // a file being written the proof comes after closeAll(), when NEW must be in A.DAT.
      if (!firstWrites) {
        EXPECT_EQ(files.readField(), "TWO");
      }
      files.closeAll();
      EXPECT_EQ(dir.read("A.DAT"), firstWrites ? "NEW\r\n" : "ONE,TWO\r\n");
      EXPECT_EQ(dir.read("B.DAT"), "B\r\n");
    }
  }
}

// ---------------------------------------------------------------------------------------
// Names

TEST(FilesNames, ExactSpellingWinsAndSeveralCaseBlindMatchesAreInvalid) {
  // Needs a file system that tells capitals from small letters, as the two names must be two
  // files.
  TempDir dir;
  dir.write("MENU.DAT", "UPPER");
  dir.write("menu.dat", "LOWER");
  TextFiles files;
  files.openForReading("menu.dat");
  EXPECT_EQ(files.readField(), "LOWER");
  files.closeAll();
  files.openForReading("MENU.DAT");
  EXPECT_EQ(files.readField(), "UPPER");
  files.closeAll();
  EXPECT_THROW(files.openForReading("Menu.Dat"), Failure);
  EXPECT_THROW(files.openForWriting("Menu.Dat"), Failure);
  // The ambiguous name was also opened for writing, and that must not have created a third file
  // called Menu.Dat.
  EXPECT_EQ(entries(), (std::vector<std::string>{"MENU.DAT", "menu.dat"}));
}

TEST(FilesNames, CaseBlindMatchIsReadAndWrittenUnderItsOwnSpelling) {
  TempDir dir;
  dir.write("SUBMENU1.DAT", "OLD\r\n");
  TextFiles files;
  files.openForReading("submenu1.dat");
  EXPECT_EQ(files.readField(), "OLD");
  files.closeAll();
  // The match found is SUBMENU1.DAT, and the save must go there. Using the name as asked for would
  // leave a second file beside it, which the listing below would show.
  files.openForWriting("SubMenu1.Dat");
  files.writeLine("NEW");
  files.closeAll();
  EXPECT_EQ(entries(), std::vector<std::string>{"SUBMENU1.DAT"});
  EXPECT_EQ(dir.read("SUBMENU1.DAT"), "NEW\r\n");
}

// The exact name is looked up first and taken as it stands, whatever the entry is; other
// spellings are looked for only when no entry has it.
TEST(FilesNames, AnExactNameIsTakenEvenWhenItCannotBeReadAndNeedsNoListing) {
  TempDir dir;
  dir.write("menu.dat", "LOWER");
  // Both exact names are unusable while a readable file differs from them only in case. A lookup
  // that fell back to other spellings after a failed open would read LOWER instead of throwing.
  fs::create_symlink("GONE.DAT", "MENU.DAT");
  fs::create_directory("AREA.DAT");
  dir.write("area.dat", "LOWER");
  TextFiles files;
  EXPECT_THROW(files.openForReading("MENU.DAT"), Failure) << "a dangling link";
  EXPECT_THROW(files.openForReading("AREA.DAT"), Failure) << "a directory";

  dir.write("SUBMENU1.DAT", "TITLE");
  // A directory that may be searched but not listed: only exact names can be found there.
  fs::permissions(dir.path(), fs::perms::owner_exec | fs::perms::group_exec |
                                  fs::perms::others_exec);
  // True only when the exact name is read and the other spelling fails. Finding submenu1.dat would
  // take a listing of the directory, which its permissions now refuse.
  auto exactOnly = [] {
    TextFiles files;
    files.openForReading("SUBMENU1.DAT");
    const bool exactRead = files.readField() == "TITLE";
    files.closeAll();
    try {
      files.openForReading("submenu1.dat");
      return false;
    } catch (const Failure&) {
      return exactRead;
    }
  };
  // Root passes over the directory's permissions, so the check would prove nothing there. The
  // change of user happens in a child process, which leaves the test process as root for the tests
  // that follow.
  EXPECT_TRUE(runningAsRoot() ? inChild([&] { return becomeNobody() && exactOnly(); })
                              : exactOnly());
}

struct BadName {
  const char* label;
  std::string name;
  bool failsForWriting;  // a missing file is created by writing
};

// Each name must fail for reading, and all but the missing one for writing too. The valid A.DAT is
// opened after every failure, which would itself throw if the failed attempt had left a file open.
TEST(FilesNames, InvalidOrUnusableNamesFailToOpen) {
  TempDir dir;
  dir.write("A.DAT", "A\r\n");
  fs::create_directory("SUB");
  dir.write("SUB/B.DAT", "B\r\n");
  // A plain open of a pipe for reading waits until someone opens it for writing, so code that did
  // not guard against this would hang here rather than fail.
  ASSERT_EQ(mkfifo("PIPE.DAT", 0644), 0);
  fs::create_symlink("GONE.DAT", "DANGLING.DAT");
  // Several names point at something that exists, so failing to find it is not what refuses them.
  // SUB/B.DAT and ./A.DAT are real files, "sub" matches the directory SUB when case is ignored,
  // and the name with the NUL would become A.DAT if it were passed on as a C string. 300 letters
  // exceed the 255 bytes Linux file systems commonly allow.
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
  TextFiles files;
  for (const BadName& bad : names) {
    SCOPED_TRACE(bad.label);
    EXPECT_THROW(files.openForReading(bad.name), Failure);
    if (bad.failsForWriting) {
      EXPECT_THROW(files.openForWriting(bad.name), Failure);
    }
    // Nothing is left open by the failed opening.
    files.openForReading("A.DAT");
    EXPECT_EQ(files.readField(), "A");
    files.closeAll();
  }
  // Neither the failed writes nor their preparations may have added, removed or renamed an entry.
  EXPECT_EQ(entries(), before);
  EXPECT_TRUE(fs::is_directory("SUB"));
}

// ---------------------------------------------------------------------------------------
// Writing

TEST(FilesWriting, NewFileHoldsExactlyTheLinesEachEndedByCarriageReturnLineFeed) {
  TempDir dir;
  // Fixes the mode expected below: a new file asks for 0666, and the mask 022 takes away the write
  // bits of group and others, leaving 0644.
  ScopedUmask mask(022);
  TextFiles files;
  files.openForWriting("NEW.DAT");
  EXPECT_FALSE(dir.exists("NEW.DAT"));  // nothing is written before closeAll
  files.writeLine("TITLE");
  files.writeLine("");
  files.writeLine(" A,\"B\" ");
  // Writing passes every byte on as it stands, even the NUL that reading drops and the end-of-file
  // byte that reading stops at. The s suffix keeps the NUL in the string.
  files.writeLine("\0\x1a"s);
  files.closeAll();
  EXPECT_EQ(dir.read("NEW.DAT"), "TITLE\r\n\r\n A,\"B\" \r\n\0\x1a\r\n"s);
  // A save may use a helper file beside the target, but none may remain once closeAll() has
  // returned.
  EXPECT_EQ(entries(), std::vector<std::string>{"NEW.DAT"});
  EXPECT_EQ(statusOf("NEW.DAT").st_mode & 07777, 0644u);
}

// The new content is 3 bytes against 1000 old ones, so any remainder of the old file would show.
TEST(FilesWriting, ReplacesALongerFileWholeKeepingItsPermissionsAndOwner) {
  TempDir dir;
  dir.write("OLD.DAT", std::string(1000, 'O'));
  ASSERT_EQ(chmod("OLD.DAT", 0640), 0);
  // Only root can give a file away. Under root the file belongs to someone other than the saver,
  // so keeping the owner takes a deliberate step; for other users the comparison below holds more
  // easily.
  if (runningAsRoot()) {
    ASSERT_EQ(chown("OLD.DAT", kNobody, kNobody), 0);
  }
  const struct stat before = statusOf("OLD.DAT");
  TextFiles files;
  files.openForWriting("OLD.DAT");
  files.writeLine("X");
  // The line is still held back at this point, and the file on disk changes only in closeAll().
  EXPECT_EQ(dir.read("OLD.DAT"), std::string(1000, 'O'));
  files.closeAll();
  EXPECT_EQ(dir.read("OLD.DAT"), "X\r\n");
  const struct stat after = statusOf("OLD.DAT");
  EXPECT_EQ(after.st_mode & 07777, 0640u);
  EXPECT_EQ(after.st_uid, before.st_uid);
  EXPECT_EQ(after.st_gid, before.st_gid);
  EXPECT_EQ(entries(), std::vector<std::string>{"OLD.DAT"});
}

// The link is found under another spelling, and the save must reach the file behind it. A rename
// onto LINK.DAT itself would turn the link into a plain file and leave real/T.DAT old.
TEST(FilesWriting, SymbolicLinkIsWrittenThroughAndKept) {
  TempDir dir;
  fs::create_directory("real");
  dir.write("real/T.DAT", "OLD\r\n");
  fs::create_symlink("real/T.DAT", "LINK.DAT");
  TextFiles files;
  files.openForWriting("link.dat");
  files.writeLine("NEW");
  files.closeAll();
  EXPECT_TRUE(fs::is_symlink("LINK.DAT"));
  EXPECT_EQ(fs::read_symlink("LINK.DAT"), "real/T.DAT");
  EXPECT_EQ(dir.read("real/T.DAT"), "NEW\r\n");
  EXPECT_EQ(entries(), (std::vector<std::string>{"LINK.DAT", "real"}));
  // The one entry is T.DAT, so no helper file was left in the target's directory either.
  EXPECT_EQ(std::distance(fs::directory_iterator("real"), fs::directory_iterator()), 1);
}

// A rename would give A.DAT a new inode and leave B.DAT with the old bytes. The unchanged inode
// and the link count of 2 show that the file itself was rewritten, and the exact content shows
// that it was also cut from 500 bytes to 7.
TEST(FilesWriting, HardLinkedFileIsRewrittenInPlaceForBothNames) {
  TempDir dir;
  dir.write("A.DAT", std::string(500, 'O'));
  ASSERT_EQ(link("A.DAT", "B.DAT"), 0);
  const ino_t inode = statusOf("A.DAT").st_ino;
  TextFiles files;
  files.openForWriting("A.DAT");
  files.writeLine("SHORT");
  files.closeAll();
  EXPECT_EQ(dir.read("A.DAT"), "SHORT\r\n");
  EXPECT_EQ(dir.read("B.DAT"), "SHORT\r\n");
  EXPECT_EQ(statusOf("A.DAT").st_ino, inode);
  EXPECT_EQ(statusOf("A.DAT").st_nlink, 2u);
  EXPECT_EQ(entries(), (std::vector<std::string>{"A.DAT", "B.DAT"}));
}

// Root can write a file whatever its mode says, so when the tests run as root these opens fail
// only if the mode bits themselves are looked at. The link must lead to the same refusal as the
// file.
TEST(FilesWriting, ReadOnlyFileFailsAtOnceAndStaysAsItWas) {
  TempDir dir;
  dir.write("RO.DAT", "KEEP\r\n");
  ASSERT_EQ(chmod("RO.DAT", 0444), 0);
  fs::create_symlink("RO.DAT", "LINK.DAT");
  TextFiles files;
  EXPECT_THROW(files.openForWriting("RO.DAT"), Failure);
  EXPECT_THROW(files.openForWriting("LINK.DAT"), Failure);
  EXPECT_THROW(files.writeLine("X"), Failure);  // nothing is open
  files.closeAll();
  EXPECT_EQ(dir.read("RO.DAT"), "KEEP\r\n");
  EXPECT_EQ(statusOf("RO.DAT").st_mode & 07777, 0444u);
}

TEST(FilesWriting, DiscardLeavesEverythingUntouched) {
  TempDir dir;
  dir.write("A.DAT", "OLD\r\n");
  TextFiles files;
  files.openForWriting("A.DAT");
  files.writeLine("NEW");
  files.discard();
  files.openForWriting("N.DAT");
  files.writeLine("NEW");
  files.discard();
  {
    // Never closed, so the destructor has to drop the pending line. Saving there would put NEW
    // into A.DAT.
    TextFiles dropped;
    dropped.openForWriting("A.DAT");
    dropped.writeLine("NEW");
  }
  EXPECT_EQ(dir.read("A.DAT"), "OLD\r\n");
  EXPECT_EQ(entries(), std::vector<std::string>{"A.DAT"});
  files.openForReading("A.DAT");  // the discarded file is no longer open
  EXPECT_EQ(files.readField(), "OLD");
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
    // The limit and the ignored signal are settings of a whole process, so they are made in a
    // child and end with it. The child returns true only when closeAll() throws, and the parent
    // then looks at what is left on disk.
    EXPECT_TRUE(inChild([] {
      // Going over the limit raises SIGXFSZ, which kills the process by default. With the signal
      // ignored the write returns an error instead, as it would on a full disk.
      signal(SIGXFSZ, SIG_IGN);
      rlimit limit{};
      getrlimit(RLIMIT_FSIZE, &limit);
      limit.rlim_cur = 4096;
      if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return false;
      TextFiles files;
      files.openForWriting("MENU.DAT");
      // With its line end this makes 10,002 bytes, well over the 4096 allowed, while the 100 old
      // bytes fit and can be put back.
      files.writeLine(std::string(10000, 'N'));
      try {
        files.closeAll();
        return false;
      } catch (const Failure&) {
      }
      files.openForReading("MENU.DAT");  // the failed file was closed
      return true;
    }));
    EXPECT_EQ(dir.read("MENU.DAT"), old);
    // The same entries as before also means that a partly written replacement was removed.
    EXPECT_EQ(entries(), before);
  }
}

// With no room for a file beside it, an existing file is rewritten in its place, and a
// new file fails at once.
TEST(FilesWriteFailure, ReadOnlyDirectoryRewritesExistingFileInPlace) {
  TempDir dir;
  dir.write("MENU.DAT", std::string(300, 'O'));
  // The child will run as nobody, who must own both the directory and the file. Then only the
  // missing write permission on the directory stands in the way, not the ownership of the file.
  if (runningAsRoot()) {
    ASSERT_EQ(chown(".", kNobody, kNobody), 0);
    ASSERT_EQ(chown("MENU.DAT", kNobody, kNobody), 0);
  }
  // Set after MENU.DAT was made, as from here on nobody but root can add, remove or rename an
  // entry.
  ASSERT_EQ(chmod(".", 0555), 0);
  const ino_t inode = statusOf("MENU.DAT").st_ino;
  EXPECT_TRUE(inChild([] {
    if (runningAsRoot() && !becomeNobody()) return false;
    TextFiles files;
    // Creating a file needs a writable directory, so the open has to throw already, before the
    // caller has written any line.
    try {
      files.openForWriting("NEW.DAT");
      return false;
    } catch (const Failure&) {
    }
    files.openForWriting("MENU.DAT");
    files.writeLine("NEW");
    files.closeAll();
    return true;
  }));
  EXPECT_EQ(dir.read("MENU.DAT"), "NEW\r\n");
  // The same inode shows a rewrite in place; a replacement would have brought a new one.
  EXPECT_EQ(statusOf("MENU.DAT").st_ino, inode);
  EXPECT_EQ(entries(), std::vector<std::string>{"MENU.DAT"});
}

TEST(FilesWriteFailure, FileTheUserMayNotWriteFailsAtOnce) {
  if (!runningAsRoot()) GTEST_SKIP() << "needs a file owned by another user";
  TempDir dir;
  dir.write("ROOT.DAT", "KEEP\r\n");
  ASSERT_EQ(chmod("ROOT.DAT", 0644), 0);
  // With the directory open to everybody, nobody could replace ROOT.DAT by a rename. The refusal
  // therefore has to come from the permissions of the file itself.
  ASSERT_EQ(chmod(".", 0777), 0);
  EXPECT_TRUE(inChild([] {
    if (!becomeNobody()) return false;
    TextFiles files;
    try {
      files.openForWriting("ROOT.DAT");
      return false;
    } catch (const Failure&) {
    }
    // Others may still read a file of mode 0644, and this open also shows that the refused one
    // left nothing open.
    files.openForReading("ROOT.DAT");
    return files.readField() == "KEEP";
  }));
  EXPECT_EQ(dir.read("ROOT.DAT"), "KEEP\r\n");
}

// ---------------------------------------------------------------------------------------
// Size

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressSanitizer = true;
#else
constexpr bool kAddressSanitizer = false;
#endif

// Bytes this process has read through read(2) and its kin so far.
long long bytesRead() {
  std::ifstream io("/proc/self/io");
  std::string key;
  long long value = 0;
  while (io >> key >> value) {
    if (key == "rchar:") return value;
  }
  return -1;
}

// Opening must cost the same for any size, and the limit must be noticed when the first field is
// read, not before. The sparse files have a length but take up next to no disk space.
TEST(FilesSize, OpeningReadsNoByteAndAFileOverTheLimitFailsToRead) {
  TempDir dir;
  // 1ULL << 40 is 1 TiB, a length some file systems refuse, in which case there is nothing to
  // test.
  if (!test::makeSparseFile("HUGE.DAT", 1ULL << 40)) GTEST_SKIP() << "no 1 TiB sparse file here";
  // One byte over the limit, to check the boundary itself and not just an enormous file.
  ASSERT_TRUE(test::makeSparseFile("OVER.DAT", TextFiles::kReadLimit + 1));
  dir.write("SMALL.DAT", std::string(4 << 20, 'A'));
  TextFiles files;
  const long long before = bytesRead();
  for (const char* name : {"HUGE.DAT", "SMALL.DAT"}) {
    files.openForReading(name);
    files.closeAll();
  }
  // The counter also grows by what bytesRead() takes from /proc, so a little is allowed for.
  // Reading the 4 MiB of SMALL.DAT would go far beyond 4096.
  EXPECT_LT(bytesRead() - before, 4096) << "the test of a file's existence read it";
  for (const char* name : {"HUGE.DAT", "OVER.DAT"}) {
    SCOPED_TRACE(name);
    files.openForReading(name);
    EXPECT_THROW(files.readField(), Failure);
    files.closeAll();
  }
  files.openForReading("SMALL.DAT");
  EXPECT_EQ(files.readField(), std::string(4 << 20, 'A'));
}

// A read that runs out of memory is a failed read like any other, not an end of the program.
TEST(FilesSize, AReadThatRunsOutOfMemoryFails) {
  if (kAddressSanitizer) GTEST_SKIP() << "AddressSanitizer reserves more address than any limit";
  TempDir dir;
  // 64 MiB, four times the room the child leaves itself below.
  ASSERT_TRUE(test::makeSparseFile("BIG.DAT", 64 << 20));
  EXPECT_TRUE(inChild([] {
    std::ifstream statm("/proc/self/statm");
    // The first number in statm is the size of the address space in pages. Adding 16 MiB to it
    // lets small allocations succeed while a buffer for the whole file cannot be had.
    long long pages = 0;
    statm >> pages;
    const rlim_t room = static_cast<rlim_t>(pages * sysconf(_SC_PAGESIZE)) + (16 << 20);
    const rlimit limit{room, room};
    // Limits the address space for the rest of the process's life, which is why this runs in a
    // child.
    if (setrlimit(RLIMIT_AS, &limit) != 0) return false;
    TextFiles files;
    files.openForReading("BIG.DAT");
    try {
      files.readField();
      return false;
    } catch (const Failure&) {
    }
    // Runs after the failed read to show that the object can still be used and closed.
    files.closeAll();
    return true;
  }));
}

// ---------------------------------------------------------------------------------------
// The lock that copies of the program share

// The directory's lock as another copy of the program holds it: another open of ".".
class OtherCopysLock {
 public:
  // A flock belongs to the open file, not to the process. Opening the directory a second time
  // therefore gives a lock that conflicts with the one TextFiles takes, even though both are in
  // this process. The operation is LOCK_EX for a copy that saves and LOCK_SH for one that reads.
  explicit OtherCopysLock(int operation) : fd_(::open(".", O_RDONLY | O_DIRECTORY)) {
    EXPECT_EQ(::flock(fd_, operation), 0);
  }
  ~OtherCopysLock() { release(); }
  void release() {
    // Closing the only descriptor lets the lock go. The -1 makes a second call do nothing, as when
    // the destructor runs after an early release.
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }
  // Lets go after `delay`, from another thread.
  std::thread releaseAfter(std::chrono::milliseconds delay) {
    // The thread keeps a pointer to this object, so the caller must join it before the object goes
    // out of scope. That also keeps the thread and the destructor from both working on fd_ at
    // once.
    return std::thread([this, delay] {
      std::this_thread::sleep_for(delay);
      release();
    });
  }

 private:
  int fd_;
};

TEST(FilesLock, ASaveGivesUpAfterFiveSecondsOfAnotherCopysLock) {
  TempDir dir;
  OtherCopysLock other(LOCK_EX);
  TextFiles files;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_THROW(files.lockForSaving(), Failure);
  // The bound is 100 ms under the five seconds, which allows for a slightly short wait. The steady
  // clock is not moved by changes of the system time.
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(4900));
  other.release();
  // Would throw if the failed attempt had left the object believing that it holds the lock, or had
  // kept a lock open.
  files.lockForSaving();  // the failed attempt left nothing behind
  files.unlockSaving();
}

TEST(FilesLock, SavesAndReadsWaitForEachOtherAndReadsShare) {
  TempDir dir;
  dir.write("A.DAT", "FIELD\r\n");
  using std::chrono::milliseconds;
  // Runs one step and gives the time it took, so that each bound below covers just the call that
  // should or should not wait.
  const auto waited = [](const std::function<void()>& step) {
    const auto start = std::chrono::steady_clock::now();
    step();
    return std::chrono::steady_clock::now() - start;
  };
  TextFiles files;
  {
    SCOPED_TRACE("a read waits for another copy's save");
    OtherCopysLock other(LOCK_EX);
    std::thread releaser = other.releaseAfter(milliseconds(300));
    files.openForReading("A.DAT");
    // The open stands outside the measured step, so the wait must come from readField(). The bound
    // is 290 and not 300 because the releasing thread starts its delay a little before the
    // measurement begins.
    EXPECT_GE(waited([&] { EXPECT_EQ(files.readField(), "FIELD"); }), milliseconds(290));
    files.closeAll();
    releaser.join();
  }
  {
    SCOPED_TRACE("a save waits for another copy's read");
    // A shared lock is enough to hold up a save, since the save needs the directory to itself.
    OtherCopysLock other(LOCK_SH);
    std::thread releaser = other.releaseAfter(milliseconds(300));
    EXPECT_GE(waited([&] { files.lockForSaving(); }), milliseconds(290));
    releaser.join();
    SCOPED_TRACE("and reads its file under its own lock");
    // The object now holds the lock for saving. If the read took a lock of its own through another
    // open of the directory, it would be held up by the object's own save.
    files.openForReading("A.DAT");
    EXPECT_EQ(files.readField(), "FIELD");
    files.closeAll();
    // Asking twice is an error and not a wait, and the refusal must leave the lock held, to be let
    // go by the next call.
    EXPECT_THROW(files.lockForSaving(), Failure);  // it holds it already
    files.unlockSaving();
  }
  {
    SCOPED_TRACE("reads share the lock");
    OtherCopysLock other(LOCK_SH);
    files.openForReading("A.DAT");
    // The other shared lock is held until the end of this block, so a read that had to wait for it
    // could not finish within the second.
    EXPECT_LT(waited([&] { files.readField(); }), milliseconds(1000));
    files.closeAll();
  }
}

// ---------------------------------------------------------------------------------------
// Symbolic links

// A link, or a chain of links, is written through only when each link belongs to the user
// running the program or to the owner of the file at the end; the link stays.
TEST(FilesLinks, WrittenThroughOnlyWhenEveryLinkBelongsToTheUserOrTheFilesOwner) {
  // A link takes the identity of whoever makes it, so only root can prepare links owned by
  // different users. The tests then save as root.
  if (!runningAsRoot()) GTEST_SKIP() << "links of another user are planted with lchown as root";
  struct Case {
    const char* label;
    std::vector<uid_t> linkOwners;  // from the name written to the link next to the file
    uid_t fileOwner;
    bool written;
  };
  // The saver is root, user 0. A link of nobody is accepted when nobody also owns the file at the
  // end, and refused when root does. In a chain one foreign link is enough for a refusal, whether
  // it comes first or last.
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
    // Open to all but without the sticky bit. In sticky directories that all may write to, Linux
    // can itself refuse to follow other users' links, and the refusal would then not be the
    // program's own.
    ASSERT_EQ(chmod(".", 0777), 0);
    dir.write("TARGET", "OLD\r\n");
    ASSERT_EQ(chown("TARGET", c.fileOwner, c.fileOwner), 0);
    std::string next = "TARGET";
    // Builds the chain from the file backwards, as each link needs the name of the next. For
    // owners {0, kNobody} it first makes LINK1, owned by nobody and pointing to TARGET, then
    // CF.FS4, owned by root and pointing to LINK1.
    for (std::size_t i = c.linkOwners.size(); i-- > 0;) {
      const std::string link = i == 0 ? "CF.FS4" : "LINK" + std::to_string(i);
      fs::create_symlink(next, link);
      // lchown changes the owner of the link itself, where chown would follow it and change
      // TARGET.
      ASSERT_EQ(lchown(link.c_str(), c.linkOwners[i], c.linkOwners[i]), 0);
      next = link;
    }
    TextFiles files;
    if (c.written) {
      files.openForWriting("CF.FS4");
      files.writeLine("NEW");
      files.closeAll();
    } else {
      EXPECT_THROW(files.openForWriting("CF.FS4"), Failure);
    }
    EXPECT_EQ(dir.read("TARGET"), c.written ? "NEW\r\n" : "OLD\r\n");
    EXPECT_EQ(statusOf("TARGET").st_uid, c.fileOwner);
    EXPECT_TRUE(fs::is_symlink("CF.FS4"));
  }
}

// A link put in the file's place between the opening and the writing is not followed.
TEST(FilesLinks, ALinkSwappedInAfterTheCheckIsNotFollowed) {
  // Runs with one name and with two, because a rewrite in place opens the name again for writing
  // while a replacement renames over it, and either could be led astray by the link.
  for (bool hardLinked : {false, true}) {
    SCOPED_TRACE(hardLinked ? "rewritten in place" : "replaced");
    TempDir dir;
    dir.write("MENU.DAT", "OLD\r\n");
    if (hardLinked) {
      ASSERT_EQ(link("MENU.DAT", "OTHER.DAT"), 0);
    }
    dir.write("VICTIM", "KEEP\r\n");
    TextFiles files;
    files.openForWriting("MENU.DAT");
    files.writeLine("NEW");
    // The file passed its checks when it was opened. Now the name leads elsewhere, and closeAll()
    // must notice this rather than trust what was found earlier.
    fs::remove("MENU.DAT");
    fs::create_symlink("VICTIM", "MENU.DAT");
    EXPECT_THROW(files.closeAll(), Failure);
    EXPECT_EQ(dir.read("VICTIM"), "KEEP\r\n");
    // The save must not have replaced the planted link by a rename either; it stays as it was
    // found.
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
  // Nobody cannot give a new file to root, so in each case a replacement would lose the owner. In
  // the sticky directory the rename is refused as well, since only the owner of the file or of the
  // directory, or root, may replace an entry there. In each case the mode lets the saver write to
  // the file itself, through the group or as anyone.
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
    // Comes after chown, which can clear the set-group-id bit.
    ASSERT_EQ(chmod("SUBMENU1.DAT", c.fileMode), 0);
    const ino_t inode = statusOf("SUBMENU1.DAT").st_ino;
    EXPECT_TRUE(inChild([&] {
      // The groups must be set along with the change of user, as membership of the file's group is
      // what gives write access in two of the cases.
      if (!becomeNobody(c.saverGroups)) return false;
      TextFiles files;
      files.openForWriting("SUBMENU1.DAT");
      files.writeLine("NEW");
      files.closeAll();
      return true;
    }));
    const struct stat after = statusOf("SUBMENU1.DAT");
    EXPECT_EQ(dir.read("SUBMENU1.DAT"), "NEW\r\n");
    EXPECT_EQ(after.st_uid, 0u);
    EXPECT_EQ(after.st_gid, c.fileGroup);
    EXPECT_EQ(after.st_mode & 07777, c.fileMode);
    // An unchanged inode proves the rewrite in place. Owner, group and mode alone could also have
    // been restored on a new file.
    EXPECT_EQ(after.st_ino, inode);
    EXPECT_EQ(entries(), std::vector<std::string>{"SUBMENU1.DAT"});
  }
}

// The attribute `name` of `path`, or nothing.
std::optional<std::string> attribute(const std::string& path, const char* name) {
  // getxattr fills the buffer and returns the true size, to which the string is then cut. A
  // missing attribute and a value over 4096 bytes both give a negative result and so come back as
  // nothing.
  std::string value(4096, '\0');
  const ssize_t size = ::getxattr(path.c_str(), name, value.data(), value.size());
  if (size < 0) return std::nullopt;
  value.resize(static_cast<std::size_t>(size));
  return value;
}

// True only when the shell reports success, so a missing setfacl counts as a failure and leads to
// a skipped test.
bool run(const std::string& command) { return std::system(command.c_str()) == 0; }

TEST(FilesOwnership, AReplacementKeepsTheACLAndTheExtendedAttributes) {
  TempDir dir;
  dir.write("SUBMENU1.DAT", "OLD\r\n");
  dir.write("SUBMENU2.DAT", "OLD\r\n");  // made before the directory's default ACL
  if (::setxattr("SUBMENU1.DAT", "user.flight", "kept", 4, 0) != 0) {
    GTEST_SKIP() << "no extended attributes on this file system";
  }
  // Both files exist before the default ACL is set, so neither has inherited it. A replacement
  // file created from now on does inherit it, and the save has to put the old file's own ACL in
  // its place, or none for SUBMENU2.DAT.
  if (!run("setfacl -m u:65534:rw SUBMENU1.DAT && setfacl -d -m u:65534:r .")) {
    GTEST_SKIP() << "no ACLs on this file system";
  }
  const std::optional<std::string> acl = attribute("SUBMENU1.DAT", "system.posix_acl_access");
  // Without this a missing ACL before and after would compare as equal and prove nothing.
  ASSERT_TRUE(acl);
  const struct stat before = statusOf("SUBMENU1.DAT");
  for (const char* name : {"SUBMENU1.DAT", "SUBMENU2.DAT"}) {
    TextFiles files;
    files.openForWriting(name);
    files.writeLine("NEW");
    files.closeAll();
    EXPECT_EQ(dir.read(name), "NEW\r\n");
  }
  const struct stat after = statusOf("SUBMENU1.DAT");
  EXPECT_NE(after.st_ino, before.st_ino) << "the owner's save is a rename";
  // On a file with an ACL the group bits of the mode show the ACL's mask, so a change to the mask
  // would show up here too.
  EXPECT_EQ(after.st_mode & 07777, before.st_mode & 07777);
  EXPECT_EQ(attribute("SUBMENU1.DAT", "system.posix_acl_access"), acl);
  EXPECT_EQ(attribute("SUBMENU1.DAT", "user.flight"), "kept");
  EXPECT_EQ(attribute("SUBMENU2.DAT", "system.posix_acl_access"), std::nullopt)
      << "the directory's default ACL is not given to a file that had none";
}

}  // namespace
}  // namespace modemenu
