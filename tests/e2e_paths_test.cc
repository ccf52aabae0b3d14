// The paths through the built program that the other end-to-end suites leave out, in a
// pseudo-terminal of 80 x 25 read back through a terminal emulator: a flight in monochrome
// under version 3, the save-anyway question answered Y, and the two failures that end the
// program: an area file that does not read, a host that cannot be started.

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

  // The line stands once on the screen the user is given back, with nothing after it; a
  // long one runs on into the next row.
  void expectEndingLine(const std::string& line) {
    pty->settle();
    const std::string screen = pty->rowsRunTogether();
    const std::size_t at = screen.find(line);
    ASSERT_NE(at, std::string::npos) << pty->screenText();
    EXPECT_EQ(screen.find(line, at + 1), std::string::npos) << pty->screenText();
    EXPECT_EQ(screen.find_first_not_of(' ', at + line.size()), std::string::npos)
        << pty->screenText();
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

// A failure that ends the program says so to a calling script, and, once the terminal is
// given back, names the file and the cause on a line of its own below the screens.
TEST_F(E2ePaths, LastAreaFileMissingAtStartUpEndsWithStatusOneAndNamesTheFile) {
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
  EXPECT_TRUE(test::endsWithStatus(*pty, 1));
  expectEndingLine("modemenu: SUBMENU7.DAT: missing (modemenu --check tells more)");
}

TEST_F(E2ePaths, AreaFileWithLineFeedEndsNamesTheMendOnStandardError) {
  std::string bytes = test::submenuBytes(test::sampleSubmenu(3));
  std::erase(bytes, '\r');
  dir.write("SUBMENU3.DAT", bytes);
  start();
  ASSERT_TRUE(showsMainMenu());
  pty->sendFunctionKey(3);
  ASSERT_TRUE(shows(17, 25, "HIT ANY KEY TO RETURN TO DOS"));
  pty->sendKeys("x");
  EXPECT_TRUE(test::endsWithStatus(*pty, 1));
  expectEndingLine("modemenu: SUBMENU3.DAT: ends after 1 of 19 fields, its lines end in LF only, "
                   "area files need CR LF (modemenu --check tells more)");
}

// No process can be made for the host (nobody may run one process only, the menu itself):
// after F8 or a launch alike, the general-error route, then status 1 and the cause, which
// --check could not tell more about.
TEST_F(E2ePaths, HostThatCannotBeStartedEndsWithStatusOneAndNamesIt) {
  if (!test::runningAsRoot()) {
    GTEST_SKIP() << "running as another user with a process limit needs root";
  }
  flight.writeHost("echo flown > flown\n");
  flight.dir.write("A1_2.MOD", "");
  for (const std::vector<int>& keys : {std::vector<int>{8}, std::vector<int>{1, 2}}) {
    SCOPED_TRACE(keys.size() == 1 ? "F8" : "a launch");
    flight.startWithNoProcessToSpare();
    ASSERT_TRUE(showsMainMenu());
    for (int key : keys) pty->sendFunctionKey(key);
    ASSERT_TRUE(shows(15, 25, "HIT ANY KEY TO RETURN TO DOS"));
    EXPECT_EQ(pty->textAt(10, 9, 63),
              "THERE IS AN ERROR SOMEWHERE.  MAKE SURE THIS PROGRAM IS LOCATED");
    pty->sendKeys("x");
    EXPECT_TRUE(test::endsWithStatus(*pty, 1));
    expectEndingLine("modemenu: FS4: could not be started: Resource temporarily unavailable");
    EXPECT_FALSE(dir.exists("flown"));
  }
}

}  // namespace
}  // namespace modemenu
