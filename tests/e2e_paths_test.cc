// The paths through the built program that the other end-to-end suites leave out, in a
// pseudo-terminal of 80 x 25 read back through a terminal emulator: a flight in monochrome
// under version 3, the save-anyway question answered Y, and the last area file missing at
// start-up.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <filesystem>
#include <optional>
#include <string>

#include "flight.h"

namespace modemenu {
namespace {

namespace fs = std::filesystem;
namespace ansi = test::ansi;
using test::PtyScreen;
using test::TempDir;

class E2ePaths : public ::testing::Test {
 protected:
  void start(std::vector<std::string> args = {}) { flight.start(std::move(args)); }
  ::testing::AssertionResult shows(int row, int column, const std::string& text) {
    return flight.shows(row, column, text);
  }
  ::testing::AssertionResult showsMainMenu() { return shows(23, 25, "F10:  EXIT TO DOS"); }
  ::testing::AssertionResult endsWithStatusZero() { return flight.endsWithStatusZero(); }
  void expectColours(int row, int column, int fg, int bg) {
    const PtyScreen::CellLook look = pty->cell(row, column);
    EXPECT_EQ(look.fg.value_or(ansi::White), fg) << row << "," << column;
    EXPECT_EQ(look.bg.value_or(ansi::Black), bg) << row << "," << column;
  }

  test::Flight flight;
  const TempDir& dir = flight.dir;
  std::optional<PtyScreen>& pty = flight.pty;
};

TEST_F(E2ePaths, MonochromeFlightUnderVersion3) {
  // The version 3 host records its selection file; a version 4 host must not be run.
  dir.write("FS3", "#!/bin/sh\ncat CF.FS3 > host.log\necho HOST 3 IS FLYING\nread -r answer\n");
  dir.write("FS4", "#!/bin/sh\necho wrong host > host.log\n");
  for (const char* host : {"FS3", "FS4"}) fs::permissions(dir.path() / host, fs::perms::owner_all);
  dir.write("A4_2.MOD", "mode");
  start({"M3"});
  ASSERT_TRUE(showsMainMenu());
  // Every colour role is white: the frame, the text and the menu's lines.
  for (auto [row, column] : {std::pair{1, 1}, {2, 25}, {11, 31}, {25, 80}}) {
    expectColours(row, column, ansi::White, ansi::Black);
  }

  pty->sendFunctionKey(4);
  ASSERT_TRUE(shows(7, 5, "F2:   DESCRIPTION 4_2"));
  expectColours(1, 1, ansi::White, ansi::Black);
  expectColours(7, 11, ansi::White, ansi::Black);
  pty->sendFunctionKey(2);
  ASSERT_TRUE(pty->waitForText("HOST 3 IS FLYING")) << pty->screenText();
  EXPECT_EQ(dir.read("host.log"), "A4_2    .\r\n");
  EXPECT_FALSE(dir.exists("CF.FS4"));
  pty->sendKeys("\r");
  ASSERT_TRUE(showsMainMenu());
  pty->sendFunctionKey(10);
  EXPECT_TRUE(endsWithStatusZero());
  EXPECT_EQ(dir.read("host.log"), "A4_2    .\r\n");
}

TEST_F(E2ePaths, SaveAnywayAnsweredYesKeepsTheEntryWithoutItsModeFile) {
  start();
  ASSERT_TRUE(showsMainMenu());
  pty->sendFunctionKey(9);
  ASSERT_TRUE(shows(2, 26, "FLIGHT SIMULATOR MENU EDITOR"));
  pty->sendFunctionKey(1);
  ASSERT_TRUE(shows(2, 34, "EDIT AREA 1"));
  test::typeEntry(*pty, 6, "nomode", "Made later");
  ASSERT_TRUE(shows(16, 9, "CREATE THE MODE LATER ? (Y/N)"));
  pty->sendKeys("y");
  ASSERT_TRUE(shows(15, 5, "F6:   NOMODE"));
  EXPECT_EQ(pty->textAt(16, 11, 10), "Made later");
  Submenu expected = test::sampleSubmenu(1);
  expected.entries[5] = {"NOMODE", "Made later"};
  EXPECT_EQ(dir.read("SUBMENU1.DAT"), test::submenuBytes(expected));

  // The route stays until F10: a second missing mode asks again, and N leaves the first
  // save as it was.
  test::typeEntry(*pty, 7, "other", "Not kept");
  ASSERT_TRUE(shows(16, 9, "CREATE THE MODE LATER ? (Y/N)"));
  pty->sendKeys("n");
  ASSERT_TRUE(showsMainMenu());
  EXPECT_EQ(dir.read("SUBMENU1.DAT"), test::submenuBytes(expected));
  pty->sendFunctionKey(10);
  EXPECT_TRUE(endsWithStatusZero());
}

TEST_F(E2ePaths, LastAreaFileMissingAtStartUpEndsWithStatusZeroAfterAKey) {
  fs::remove(dir.path() / "SUBMENU7.DAT");
  start();
  ASSERT_TRUE(shows(17, 25, "HIT ANY KEY TO RETURN TO DOS"));
  EXPECT_EQ(pty->textAt(10, 9, 55), "YOU ARE MISSING A SUBMENUx.DAT FILE.  CHECK YOUR FLIGHT");
  EXPECT_EQ(pty->textAt(12, 9, 23), "SIMULATOR SUBDIRECTORY.");
  expectColours(10, 9, ansi::Red, ansi::Black);
  expectColours(17, 25, ansi::White, ansi::Black);
  for (int row : {1, 2, 5, 25}) EXPECT_EQ(pty->textAt(row, 1, 80), std::string(80, ' ')) << row;
  EXPECT_FALSE(pty->exited());
  pty->sendKeys(" ");
  EXPECT_TRUE(endsWithStatusZero());
}

}  // namespace
}  // namespace modemenu
