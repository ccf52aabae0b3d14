// What a save leaves on the disk when the power goes: the order of its writes, flushes,
// cuts and renames, a flush that fails after the rename, and a power cut at every step of
// the rename path and of the in-place path, played on the disk's calls as recorded.

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "console/disk/disk.h"
#include "console/failure.h"
#include "power_cut.h"
#include "test_support.h"

namespace modemenu {
namespace {

namespace fs = std::filesystem;
using test::RecordingCalls;
using Kind = RecordingCalls::Kind;

const std::string kOld = "OLD TITLE\r\nFIRST,ENTRY\r\n";
const std::string kLonger = "A LONGER NEW TITLE\r\nITS FIRST,AND LONGER ENTRY\r\n";
const std::string kShorter = "NEW\r\nA,B\r\n";
const std::string kNewer = "THE NEWEST TITLE OF ALL\r\nX,Y\r\n";


// A.DAT holding `bytes`; with a second hard link, which makes every save rewrite it in
// place. Its old bytes are safely on the disk.
void makeFile(const std::string& bytes, bool inPlace, RecordingCalls& calls) {
  fs::remove("A.DAT");
  fs::remove("LINK.DAT");
  std::ofstream("A.DAT", std::ios::binary) << bytes;
  if (inPlace) fs::create_hard_link("A.DAT", "LINK.DAT");
  calls.knowOnDisk("A.DAT", bytes);
}

// Puts `bytes` into A.DAT itself (the inode the hard link shares), as a cut left them.
void putBack(const std::string& bytes) {
  std::ofstream("A.DAT", std::ios::binary | std::ios::trunc) << bytes;
}

// What A.DAT reads as once a cut has left `bytes` in it: what the disk reads, up to the
// byte 26 that ends a file for the field reader.
std::string readAfterCut(const Disk& disk, const std::string& bytes) {
  putBack(bytes);
  const std::string read = disk.read("A.DAT");
  return read.substr(0, read.find('\x1a'));
}

// One save of `bytes` over A.DAT through `calls`; false when the power went first.
bool save(RecordingCalls& calls, const std::string& bytes) {
  Disk disk;
  disk.writeWith(calls);
  try {
    disk.replace(disk.targetForWriting("A.DAT"), bytes);
    return true;
  } catch (const test::PowerCut&) {
    return false;
  }
}

std::size_t indexOf(const std::vector<RecordingCalls::Call>& calls, Kind kind,
                    std::size_t from = 0) {
  for (std::size_t i = from; i < calls.size(); ++i) {
    if (calls[i].kind == kind) return i;
  }
  return calls.size();
}

// The calls of one save of `bytes` over the old A.DAT, which had done.
std::vector<RecordingCalls::Call> callsOfASave(bool inPlace, const std::string& bytes) {
  RecordingCalls calls;
  makeFile(kOld, inPlace, calls);
  EXPECT_TRUE(save(calls, bytes));
  EXPECT_EQ(test::readFile("A.DAT"), bytes);
  return calls.calls();
}

TEST(DiskOrder, TheRenamePathFlushesTheDataBeforeTheRenameAndTheDirectoryAfter) {
  test::TempDir dir;
  const auto log = callsOfASave(false, kLonger);
  const std::size_t rename = indexOf(log, Kind::Rename);
  ASSERT_LT(rename, log.size());
  const std::size_t write = indexOf(log, Kind::Write);
  EXPECT_EQ(log[write].file, log[rename].file) << "the new bytes go to the file renamed";
  const std::size_t dataFlush = indexOf(log, Kind::SyncFile, write);
  EXPECT_LT(dataFlush, rename);
  EXPECT_EQ(log[dataFlush].file, log[write].file);
  EXPECT_LT(indexOf(log, Kind::SyncDirectory, rename), log.size()) << "no flush after it";
}

TEST(DiskOrder, TheInPlacePathFlushesTheRecordBeforeItOverwritesOrCuts) {
  test::TempDir dir;
  const auto log = callsOfASave(true, kShorter);
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log[0].kind, Kind::Write);
  EXPECT_EQ(log[0].offset, static_cast<off_t>(kOld.size())) << "the record, after the old bytes";
  const std::size_t recordFlush = indexOf(log, Kind::SyncFile);
  const std::size_t overwrite = indexOf(log, Kind::Write, 1);
  const std::size_t cut = indexOf(log, Kind::Cut);
  EXPECT_LT(recordFlush, overwrite);
  EXPECT_LT(overwrite, cut);
  EXPECT_LT(indexOf(log, Kind::SyncFile, overwrite), cut) << "the new bytes flushed first";
  EXPECT_EQ(log[cut].offset, static_cast<off_t>(kShorter.size()));
  EXPECT_EQ(indexOf(log, Kind::Rename), log.size());
}

// A flush that fails before the rename leaves the old file and says why; one that fails
// after it is a failed save too, whose cause says that the file may be old or new.
TEST(DiskOrder, AFailedFlushIsAFailedSaveThatClaimsOnlyWhatIsKnown) {
  const struct {
    const char* name;
    Kind failing;
    Cause cause;
    std::set<std::string> contents;
  } cases[] = {
      {"the data's flush", Kind::SyncFile, Cause::None, {kOld}},
      {"the directory's flush", Kind::SyncDirectory, Cause::NotConfirmed, {kOld, kLonger}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir dir;
    RecordingCalls calls;
    makeFile(kOld, false, calls);
    calls.fail(c.failing, EIO);
    try {
      save(calls, kLonger);
      ADD_FAILURE() << "the save was reported done";
    } catch (const Failure& failure) {
      EXPECT_EQ(failure.operation(), Operation::Write);
      EXPECT_EQ(failure.cause(), c.cause) << failure.what();
      if (c.cause == Cause::None) {
        EXPECT_EQ(failure.error(), EIO);
      }
    }
    EXPECT_EQ(calls.contentsAfterCut("A.DAT"), c.contents);
  }
}

// With descriptors for the target, its file and the directory's flush but none for a new
// file, the save rewrites the file in its place; it never renames where it could not flush
// the directory after, and what it reports done is on the disk.
TEST(DiskOrder, UnderADescriptorLimitNoSaveIsReportedDoneThatIsNotOnTheDisk) {
  test::TempDir dir;
  for (const std::size_t spare : {2u, 3u, 4u}) {
    SCOPED_TRACE(std::to_string(spare) + " descriptors to spare");
    EXPECT_TRUE(test::inChild([&] {
      // UndefinedBehaviorSanitizer checks the first virtual call of a type through a pipe,
      // which the limit leaves no room for: a save before it makes that call.
      RecordingCalls first;
      makeFile(kOld, false, first);
      save(first, kOld);
      RecordingCalls calls;
      makeFile(kOld, false, calls);
      const rlim_t limit = test::openDescriptors() + spare;
      const rlimit descriptors{limit, limit};
      if (::setrlimit(RLIMIT_NOFILE, &descriptors) != 0) return false;
      try {
        save(calls, kLonger);
      } catch (const Failure&) {
        return calls.contentsAfterCut("A.DAT") == std::set<std::string>{kOld};
      }
      return calls.contentsAfterCut("A.DAT") == std::set<std::string>{kLonger};
    }));
  }
}

// A file created whole, as --init makes each area file: never over one that came to its name
// since it was resolved, whether the file system renames without replacing or only links.
TEST(DiskCreate, ANewFileIsMadeWholeAndNeverOverAnotherThatCameMeanwhile) {
  for (const bool renameTakesFlags : {true, false}) {
    SCOPED_TRACE(renameTakesFlags ? "renameat2 with its flags" : "a link instead");
    for (const bool takenMeanwhile : {false, true}) {
      SCOPED_TRACE(takenMeanwhile ? "taken meanwhile" : "free");
      test::TempDir dir;
      RecordingCalls calls;
      if (!renameTakesFlags) calls.fail(Kind::Rename, EINVAL);
      Disk disk;
      disk.writeWith(calls);
      const WriteTarget target = disk.targetForWriting("NEW.DAT");
      if (takenMeanwhile) dir.write("NEW.DAT", "ANOTHER'S");
      try {
        disk.create(target, kOld);
        EXPECT_FALSE(takenMeanwhile) << "created over another file";
      } catch (const Failure& failure) {
        EXPECT_TRUE(takenMeanwhile) << failure.what();
        EXPECT_EQ(failure.error(), EEXIST);
      }
      EXPECT_EQ(dir.read("NEW.DAT"), takenMeanwhile ? "ANOTHER'S" : kOld);
      EXPECT_EQ(std::distance(fs::directory_iterator("."), fs::directory_iterator()), 1)
          << "no temporary file is left";
    }
  }
}

struct PowerCutCase {
  const char* name;
  bool inPlace;
  std::string bytes;
};

void PrintTo(const PowerCutCase& c, std::ostream* out) { *out << c.name; }

class PowerCut : public ::testing::TestWithParam<PowerCutCase> {
 protected:
  test::TempDir dir;
};

// At every step of a save the power goes: each content the file may then have reads as the
// old bytes or the new ones, and as the new ones once the save was reported done. A read of
// it gives that, and a later save, itself cut at each of its steps, finishes or undoes what
// the first one left, so that the file reads as before it or as its own new bytes.
TEST_P(PowerCut, AtEveryStepTheFileReadsAsOldOrNewAndTheNextSaveFinishesIt) {
  const PowerCutCase& c = GetParam();
  const Disk disk;
  for (std::size_t step = 0;; ++step) {
    SCOPED_TRACE("the power goes at call " + std::to_string(step));
    RecordingCalls calls;
    makeFile(kOld, c.inPlace, calls);
    calls.cutPowerAt(step);
    const bool done = save(calls, c.bytes);
    for (const std::string& left : calls.contentsAfterCut("A.DAT")) {
      const std::string reads = readAfterCut(disk, left);
      EXPECT_TRUE(reads == c.bytes || (!done && reads == kOld)) << testing::PrintToString(left);
      for (std::size_t next = 0;; ++next) {
        RecordingCalls again;
        putBack(left);
        again.knowOnDisk("A.DAT", left);
        again.cutPowerAt(next);
        const bool finished = save(again, kNewer);
        for (const std::string& after : again.contentsAfterCut("A.DAT")) {
          const std::string second = readAfterCut(disk, after);
          EXPECT_TRUE(second == kNewer || (!finished && second == reads))
              << "the next save, cut at call " << next << ", after "
              << testing::PrintToString(left) << " left " << testing::PrintToString(after);
        }
        if (finished) {
          EXPECT_EQ(dir.read("A.DAT"), kNewer) << "no record is left behind";
          break;
        }
      }
    }
    if (done) break;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Disk, PowerCut,
    ::testing::Values(PowerCutCase{"RenameLonger", false, kLonger},
                      PowerCutCase{"RenameShorter", false, kShorter},
                      PowerCutCase{"InPlaceLonger", true, kLonger},
                      PowerCutCase{"InPlaceShorter", true, kShorter}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace modemenu
