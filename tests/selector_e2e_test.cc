// The selector end to end: the built program in a pseudo-terminal, read back through a
// terminal emulator, flown with a stand-in host and through the demo launcher.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <filesystem>
#include <optional>
#include <string>

#include "pty_screen.h"
#include "test_support.h"

namespace modemenu {
namespace {

namespace fs = std::filesystem;
namespace ansi = test::ansi;
using test::PtyScreen;
using test::TempDir;

const std::string kMenuTitle = "FLIGHT SIMULATOR MODE SELECTOR";
// A stand-in host that records what the selection file held, says so on the terminal and
// holds it until Enter, as a real host holds it until the pilot leaves.
void writeWaitingHost(const TempDir& dir) {
  dir.write("FS4", "#!/bin/sh\ncat CF.FS4 >> host.log\necho HOST IS FLYING\nread -r answer\n");
  fs::permissions(dir.path() / "FS4", fs::perms::owner_all);
}

PtyScreen::Options menuIn(const TempDir& dir) {
  PtyScreen::Options options;
  options.program = MODEMENU_BINARY;
  options.directory = dir.path();
  return options;
}

// Waits until the main menu stands on the screen with the area title `first` against F1.
::testing::AssertionResult showsMainMenu(PtyScreen& pty, const std::string& first) {
  const std::string f1 = "F1:   " + first;
  if (pty.waitUntil([&] {
        return pty.textAt(2, 25, 30) == kMenuTitle && pty.textAt(5, 25, f1.size()) == f1 &&
               pty.textAt(23, 25, 17) == "F10:  EXIT TO DOS";
      })) {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure() << "no main menu:\n" << pty.screenText();
}

TEST(SelectorE2eFlight, WholeFlightStartsTheHostAndBringsTheMenuBack) {
  TempDir dir;
  test::writeSampleMenus(dir);
  dir.write("A2_3.MOD", "");
  writeWaitingHost(dir);
  PtyScreen pty(menuIn(dir));
  ASSERT_TRUE(showsMainMenu(pty, "AREA 1"));
  EXPECT_EQ(pty.cell(2, 25).fg, ansi::BrightYellow);
  EXPECT_EQ(pty.cell(1, 1).fg, ansi::BrightBlue);

  pty.sendFunctionKey(2);
  ASSERT_TRUE(pty.waitForText("F3:   DESCRIPTION 2_3")) << pty.screenText();
  EXPECT_EQ(pty.textAt(2, 37, 6), "AREA 2");
  pty.sendFunctionKey(3);
  ASSERT_TRUE(pty.waitForText("HOST IS FLYING")) << pty.screenText();
  EXPECT_EQ(dir.read("host.log"), "A2_3    .\r\n");
  pty.sendKeys("\r");
  ASSERT_TRUE(showsMainMenu(pty, "AREA 1"));

  // F8 flies the same selection again, and the menu comes back once more.
  pty.sendFunctionKey(8);
  ASSERT_TRUE(pty.waitUntil([&] { return dir.read("host.log").size() == 22; }));
  EXPECT_EQ(dir.read("host.log"), "A2_3    .\r\nA2_3    .\r\n");
  pty.sendKeys("\r");
  ASSERT_TRUE(showsMainMenu(pty, "AREA 1"));
  pty.sendFunctionKey(10);
  EXPECT_TRUE(endsWithStatusZero(pty));
}

TEST(SelectorE2eFlight, MissingModeFlightShowsTheNameAndBringsTheMenuBack) {
  TempDir dir;
  test::writeSampleMenus(dir);
  writeWaitingHost(dir);
  PtyScreen pty(menuIn(dir));
  ASSERT_TRUE(showsMainMenu(pty, "AREA 1"));
  pty.sendFunctionKey(1);
  ASSERT_TRUE(pty.waitForText("F1:   DESCRIPTION 1_1")) << pty.screenText();
  pty.sendFunctionKey(1);
  const std::string message = "THE MODE FILE A1_1 DOES NOT EXIST.  EITHER CREATE ONE FROM";
  ASSERT_TRUE(pty.waitForText("HIT ANY KEY TO RETURN TO MENU")) << pty.screenText();
  EXPECT_EQ(pty.textAt(10, 9, message.size()), message);
  EXPECT_EQ(pty.textAt(12, 9, 54), "WITHIN FLIGHT SIMULATOR OR CORRECT YOUR MENU FILENAME.");
  EXPECT_EQ(pty.textAt(16, 25, 29), "HIT ANY KEY TO RETURN TO MENU");
  EXPECT_EQ(pty.cell(10, 9).fg, ansi::Red);

  pty.sendCharacter('x');
  ASSERT_TRUE(showsMainMenu(pty, "AREA 1"));
  EXPECT_FALSE(dir.exists("CF.FS4"));
  EXPECT_FALSE(dir.exists("host.log"));
  pty.sendFunctionKey(10);
  EXPECT_TRUE(endsWithStatusZero(pty));
}

TEST(SelectorE2eDemo, RunDemoMakesTheFlightDirectoryOnceAndKeepsIt) {
  TempDir scratch;
  const fs::path demo = scratch.path() / "share" / "demo";
  PtyScreen::Options options;
  options.program = MODEMENU_SOURCE_DIR "/tools/run-demo";
  options.args = {MODEMENU_BINARY};
  options.environment["MODEMENU_DEMO_DIR"] = demo.string();
  {
    PtyScreen pty(options);
    // The first run says where it made the directory before the menu covers the screen.
    ASSERT_TRUE(pty.waitForText("Press Enter to open the menu.")) << pty.screenText();
    EXPECT_NE(pty.screenText().find("Made the demo flight directory"), std::string::npos);
    pty.sendKeys("\r");
    ASSERT_TRUE(showsMainMenu(pty, "TRAINING CIRCUITS"));
    pty.sendFunctionKey(1);
    ASSERT_TRUE(pty.waitForText("CIRCUIT PRACTICE AT MEADOW FIELD")) << pty.screenText();
    pty.sendFunctionKey(1);
    ASSERT_TRUE(pty.waitForText("Mode chosen:      CIRCUIT")) << pty.screenText();
    EXPECT_TRUE(pty.waitForText("Press Enter to return to the menu."));
    pty.sendKeys("\r");
    ASSERT_TRUE(showsMainMenu(pty, "TRAINING CIRCUITS"));

    pty.sendFunctionKey(7);  // the castle has no mode file yet
    ASSERT_TRUE(pty.waitForText("SIGHTSEEING")) << pty.screenText();
    pty.sendFunctionKey(8);
    ASSERT_TRUE(pty.waitForText("HIT ANY KEY TO RETURN TO MENU")) << pty.screenText();
    EXPECT_EQ(pty.textAt(10, 9, 36), "THE MODE FILE CASTLE DOES NOT EXIST.");
    pty.sendFunctionKey(5);
    ASSERT_TRUE(showsMainMenu(pty, "TRAINING CIRCUITS"));
    pty.sendFunctionKey(10);
    EXPECT_TRUE(endsWithStatusZero(pty));
  }
  EXPECT_EQ(scratch.read("share/demo/CF.FS4"), "CIRCUIT .\r\n");

  // A second run opens the same directory, edits and all.
  std::string area = scratch.read("share/demo/SUBMENU1.DAT");
  area.replace(0, area.find('\r'), "EDITED BY HAND");
  scratch.write("share/demo/SUBMENU1.DAT", area);
  PtyScreen again(options);
  ASSERT_TRUE(showsMainMenu(again, "EDITED BY HAND"));
  again.sendFunctionKey(10);
  EXPECT_TRUE(endsWithStatusZero(again));
  EXPECT_EQ(scratch.read("share/demo/CF.FS4"), "CIRCUIT .\r\n");
}

}  // namespace
}  // namespace modemenu
