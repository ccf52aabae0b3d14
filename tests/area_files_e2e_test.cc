// Area files end to end, with the built program in pseudo-terminals: two copies saving one
// area at once, a save that waits for another holder of the file's lock, and files of a
// terabyte that must not take the program's memory.

#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "pty_screen.h"
#include "test_support.h"

namespace modemenu {
namespace {

namespace fs = std::filesystem;
using test::PtyScreen;
using test::TempDir;
using test::typeEntry;
using namespace std::chrono_literals;

const std::string kArea = "SUBMENU2.DAT";

class AreaFilesE2e : public ::testing::Test {
 protected:
  AreaFilesE2e() {
    test::writeSampleMenus(dir);
    for (const char* mode : {"A2_1.MOD", "CIRCUIT.MOD"}) dir.write(mode, "x");
  }

  // A copy of the program in the flight directory, on its main menu.
  std::unique_ptr<PtyScreen> start() {
    PtyScreen::Options options;
    options.program = MODEMENU_BINARY;
    options.directory = dir.path();
    auto pty = std::make_unique<PtyScreen>(options);
    EXPECT_TRUE(showsAt(*pty, 23, 25, "F10:  EXIT TO DOS"));
    return pty;
  }
  // From the main menu to the entry editor of area 2.
  static void openArea2(PtyScreen& pty) {
    pty.sendFunctionKey(9);
    ASSERT_TRUE(showsAt(pty, 2, 26, "FLIGHT SIMULATOR MENU EDITOR"));
    pty.sendFunctionKey(2);
    ASSERT_TRUE(showsAt(pty, 2, 34, "EDIT AREA 2"));
  }
  // The editor shows entry k as given.
  static ::testing::AssertionResult showsEntry(PtyScreen& pty, int k, const ModeEntry& entry) {
    const ::testing::AssertionResult name = showsAt(pty, 3 + 2 * k, 5,
                                                    "F" + std::to_string(k) + ":   " +
                                                        entry.modeFileName);
    if (!name) return name;
    return showsAt(pty, 4 + 2 * k, 11, entry.description);
  }
  static void leave(PtyScreen& pty) {
    for (int i = 0; i < 3; ++i) pty.sendFunctionKey(10);
    EXPECT_TRUE(test::endsWithStatusZero(pty));
  }

  TempDir dir;
};

// Copy A loads area 2, copy B saves entry 1 of it, then A saves another entry: B's entry
// stays and A's editor shows it; or A saves the same entry, and the later save wins whole.
TEST_F(AreaFilesE2e, TwoCopiesSavingOneAreaKeepEachOthersEntries) {
  for (int aEntry : {3, 1}) {
    SCOPED_TRACE(aEntry == 3 ? "different entries" : "the same entry");
    test::writeSampleMenus(dir);
    const auto a = start();
    const auto b = start();
    openArea2(*a);
    openArea2(*b);
    const ModeEntry fromB{"A2_1", "SAVED BY COPY B"};
    const ModeEntry fromA{"CIRCUIT", "SAVED BY COPY A"};
    typeEntry(*b, 1, "a2_1", fromB.description);
    ASSERT_TRUE(showsEntry(*b, 1, fromB));
    typeEntry(*a, aEntry, "circuit", fromA.description);
    ASSERT_TRUE(showsEntry(*a, aEntry, fromA));

    Submenu expected = test::sampleSubmenu(2);
    expected.entries[0] = fromB;
    expected.entries[aEntry - 1] = fromA;
    EXPECT_EQ(dir.read(kArea), test::submenuBytes(expected));
    if (aEntry != 1) {
      EXPECT_TRUE(showsEntry(*a, 1, fromB)) << "A shows the area as written";
    }
    leave(*a);
    leave(*b);
  }
}

// Locks held from outside for ever, on the directory and on every area file, delay the
// reads and change nothing they show: the titles, then an area's entries.
TEST_F(AreaFilesE2e, LocksHeldForEverFromOutsideMakeNoReadFail) {
  std::vector<std::unique_ptr<test::OtherCopysLock>> locks;
  locks.push_back(std::make_unique<test::OtherCopysLock>(LOCK_EX, dir.path().string()));
  for (int area = 1; area <= kAreaCount; ++area) {
    locks.push_back(std::make_unique<test::OtherCopysLock>(
        LOCK_EX, (dir.path() / submenuFileName(area)).string()));
  }
  const auto pty = start();
  for (int area = 1; area <= kAreaCount; ++area) {
    EXPECT_EQ(pty->textAt(3 + 2 * area, 25, 12), "F" + std::to_string(area) + ":   AREA " +
                                                 std::to_string(area));
  }
  pty->sendFunctionKey(2);
  EXPECT_TRUE(pty->waitForText("DESCRIPTION 2_9")) << pty->screenText();
}

// Half a second into the wait the cursor leaves the field, which takes no more keys; the
// lock that a save waits for through its whole five seconds is tried on the script
// terminal's clock (EditorInput.KeysTypedWhileASaveWaitsForALockLeaveTheReportStanding).
TEST_F(AreaFilesE2e, ASaveWaitsForABriefLockThenSaves) {
  const auto pty = start();
  openArea2(*pty);
  test::OtherCopysLock holder(LOCK_EX, (dir.path() / kArea).string());
  std::thread release = holder.releaseAfter(1500ms);
  const ModeEntry saved{"A2_1", "WRITTEN AFTER THE WAIT"};
  typeEntry(*pty, 1, "a2_1", saved.description);
  EXPECT_TRUE(pty->waitUntil([&] { return !pty->cursorVisible(); }, 1s));
  EXPECT_EQ(dir.read(kArea), test::submenuBytes(test::sampleSubmenu(2))) << "still waiting";
  release.join();
  ASSERT_TRUE(showsEntry(*pty, 1, saved));
  Submenu expected = test::sampleSubmenu(2);
  expected.entries[0] = saved;
  EXPECT_EQ(dir.read(kArea), test::submenuBytes(expected));
  leave(*pty);
}

// ---- a terabyte of file ----

constexpr long kModestMemoryKib = 64 * 1024;

TEST_F(AreaFilesE2e, ATerabyteAreaFileIsAMissingAreaAndTakesNoMemory) {
  if (!test::makeSparseFile(dir.path() / "SUBMENU3.DAT", 1ULL << 40)) GTEST_SKIP() << "no 1 TiB sparse file here";
  PtyScreen::Options options;
  options.program = MODEMENU_BINARY;
  options.directory = dir.path();
  PtyScreen pty(options);
  ASSERT_TRUE(showsAt(pty, 17, 25, "HIT ANY KEY TO RETURN TO DOS"));
  EXPECT_EQ(pty.textAt(10, 9, 35), "YOU ARE MISSING A SUBMENUx.DAT FILE");
  EXPECT_LT(test::peakMemoryKib(pty.pid()), kModestMemoryKib);
  pty.sendKeys("x");
  EXPECT_TRUE(test::endsWithStatus(pty, 1));
  EXPECT_FALSE(pty.alternateScreen());
  EXPECT_TRUE(pty.cursorVisible());
  EXPECT_TRUE(test::sameTerminalState(pty.terminalState(), pty.initialTerminalState()));
}

TEST_F(AreaFilesE2e, ATerabyteModeFileIsFoundWithoutBeingRead) {
  if (!test::makeSparseFile(dir.path() / "A2_1.MOD", 1ULL << 40)) GTEST_SKIP() << "no 1 TiB sparse file here";
  dir.write("FS4", "#!/bin/sh\ncat CF.FS4 > host.log\n");
  fs::permissions(dir.path() / "FS4", fs::perms::owner_all);
  const auto pty = start();
  pty->sendFunctionKey(2);
  ASSERT_TRUE(showsAt(*pty, 5, 5, "F1:   DESCRIPTION 2_1"));
  const long peak = test::peakMemoryKib(pty->pid());
  pty->sendFunctionKey(1);
  ASSERT_TRUE(pty->waitUntil([&] { return dir.exists("host.log"); }));
  ASSERT_TRUE(showsAt(*pty, 23, 25, "F10:  EXIT TO DOS"));
  EXPECT_EQ(dir.read("host.log"), "A2_1    .\r\n");
  EXPECT_LT(test::peakMemoryKib(pty->pid()) - peak, 1024) << "the mode file was read";
  pty->sendFunctionKey(10);
  EXPECT_TRUE(test::endsWithStatusZero(*pty));
}

}  // namespace
}  // namespace modemenu
