// The text files: the field rules on hand-made bytes, the name lookup of the old file
// system, and the writing of a file as a whole with the old file kept on every failure.

#include <grp.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "console/failure.h"
#include "console/files.h"
#include "test_support.h"

namespace modemenu {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;
using test::TempDir;

constexpr uid_t kNobody = 65534;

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

// Runs `body` in a child process and tells whether it returned true, so that a test can
// lower a limit or give up privileges without touching the test process.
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
  return pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) &&
         WEXITSTATUS(status) == 0;
}

bool runningAsRoot() { return geteuid() == 0; }

// In a child: carries on as an ordinary user, whom permissions apply to.
bool becomeNobody() {
  return setgroups(0, nullptr) == 0 && setresgid(kNobody, kNobody, kNobody) == 0 &&
         setresuid(kNobody, kNobody, kNobody) == 0;
}

// The file mask set for the life of the object, then put back.
class ScopedUmask {
 public:
  explicit ScopedUmask(mode_t mask) : saved_(umask(mask)) {}
  ~ScopedUmask() { umask(saved_); }

 private:
  mode_t saved_;
};

// ---------------------------------------------------------------------------------------
// Fields

struct FieldCase {
  const char* label;
  std::string bytes;
  std::vector<std::string> fields;  // every field, after which nothing but blanks is left
};

class FieldRules : public ::testing::TestWithParam<FieldCase> {};

TEST_P(FieldRules, SplitsBytesIntoFieldsAndFailsAtTheEnd) {
  TempDir dir;
  dir.write("F.DAT", GetParam().bytes);
  TextFiles files;
  files.openForReading("F.DAT");
  for (const std::string& expected : GetParam().fields) {
    EXPECT_EQ(files.readField(), expected);
  }
  EXPECT_THROW(files.readField(), Failure);
}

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
  EXPECT_EQ(entries(), (std::vector<std::string>{"MENU.DAT", "menu.dat"}));
}

TEST(FilesNames, CaseBlindMatchIsReadAndWrittenUnderItsOwnSpelling) {
  TempDir dir;
  dir.write("SUBMENU1.DAT", "OLD\r\n");
  TextFiles files;
  files.openForReading("submenu1.dat");
  EXPECT_EQ(files.readField(), "OLD");
  files.closeAll();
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
  EXPECT_EQ(entries(), before);
  EXPECT_TRUE(fs::is_directory("SUB"));
}

// ---------------------------------------------------------------------------------------
// Writing

TEST(FilesWriting, NewFileHoldsExactlyTheLinesEachEndedByCarriageReturnLineFeed) {
  TempDir dir;
  ScopedUmask mask(022);
  TextFiles files;
  files.openForWriting("NEW.DAT");
  EXPECT_FALSE(dir.exists("NEW.DAT"));  // nothing is written before closeAll
  files.writeLine("TITLE");
  files.writeLine("");
  files.writeLine(" A,\"B\" ");
  files.writeLine("\0\x1a"s);
  files.closeAll();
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
  TextFiles files;
  files.openForWriting("OLD.DAT");
  files.writeLine("X");
  EXPECT_EQ(dir.read("OLD.DAT"), std::string(1000, 'O'));
  files.closeAll();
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
  TextFiles files;
  files.openForWriting("link.dat");
  files.writeLine("NEW");
  files.closeAll();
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
    EXPECT_TRUE(inChild([] {
      signal(SIGXFSZ, SIG_IGN);
      rlimit limit{};
      getrlimit(RLIMIT_FSIZE, &limit);
      limit.rlim_cur = 4096;
      if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return false;
      TextFiles files;
      files.openForWriting("MENU.DAT");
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
    TextFiles files;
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
  EXPECT_EQ(statusOf("MENU.DAT").st_ino, inode);
  EXPECT_EQ(entries(), std::vector<std::string>{"MENU.DAT"});
}

TEST(FilesWriteFailure, FileTheUserMayNotWriteFailsAtOnce) {
  if (!runningAsRoot()) GTEST_SKIP() << "needs a file owned by another user";
  TempDir dir;
  dir.write("ROOT.DAT", "KEEP\r\n");
  ASSERT_EQ(chmod("ROOT.DAT", 0644), 0);
  ASSERT_EQ(chmod(".", 0777), 0);
  EXPECT_TRUE(inChild([] {
    if (!becomeNobody()) return false;
    TextFiles files;
    try {
      files.openForWriting("ROOT.DAT");
      return false;
    } catch (const Failure&) {
    }
    files.openForReading("ROOT.DAT");
    return files.readField() == "KEEP";
  }));
  EXPECT_EQ(dir.read("ROOT.DAT"), "KEEP\r\n");
}

}  // namespace
}  // namespace modemenu
