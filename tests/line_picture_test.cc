// What the line mode prints of the screen model at each look: a screen shown anew whole,
// without its frame; afterwards only the rows that changed, scrolling counted in.

#include "console/terminal/line_picture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/cp437.h"
#include "test_support.h"

namespace modemenu {
namespace {

using Rows = std::vector<std::string>;

void printAt(ScreenModel& screen, int row, int column, const std::string& text) {
  screen.moveCursor(row, column);
  screen.printText(text);
}

TEST(LinePicture, AFramedScreenIsItsRowsOfTextWithoutTheFrameOrTrailingBlanks) {
  test::TempDir dir;
  test::writeSampleMenus(dir);
  ScriptRun run;
  ASSERT_EQ(run.run(), ScriptRun<>::Outcome::Waiting);
  LinePicture picture;
  const Rows expected = {
      std::string(24, ' ') + "FLIGHT SIMULATOR MODE SELECTOR",
      std::string(24, ' ') + "F1:   AREA 1",
      std::string(24, ' ') + "F2:   AREA 2",
      std::string(24, ' ') + "F3:   AREA 3",
      std::string(24, ' ') + "F4:   AREA 4",
      std::string(24, ' ') + "F5:   AREA 5",
      std::string(24, ' ') + "F6:   AREA 6",
      std::string(24, ' ') + "F7:   AREA 7",
      std::string(24, ' ') + "F8:   FLY THE LAST SELECTED MODE",
      std::string(24, ' ') + "F9:   EDIT MENUS",
      std::string(24, ' ') + "F10:  EXIT TO DOS"};
  EXPECT_EQ(picture.rowsToPrint(run.screen()), expected);
  EXPECT_EQ(picture.rowsToPrint(run.screen()), Rows{}) << "nothing changed";
}

// Only the frame's own cells are left out: its glyphs inside a row, or in a row that is not
// the frame's, are text.
TEST(LinePicture, FrameGlyphsAwayFromTheFrameStay) {
  ScreenModel screen;
  const std::string lines = "\xBA\xCD\xC9";
  printAt(screen, 1, 1, "\xC9\xCD" "TOP" "\xCD\xBB");  // row 1 is the frame's whole
  printAt(screen, 5, 1, "\xBA" "A" + lines + "B");
  printAt(screen, 5, 80, "\xBA");
  printAt(screen, 6, 1, "X\xBA");
  EXPECT_EQ(LinePicture::rowText(screen, 1), "  TOP");
  EXPECT_EQ(LinePicture::rowText(screen, 5), " A" + lines + "B");
  EXPECT_EQ(LinePicture::rowText(screen, 6), "X\xBA");
}

TEST(LinePicture, LaterChangesAreTheRowsThatChangedAndHoldText) {
  ScreenModel screen;
  LinePicture picture;
  printAt(screen, 2, 5, "TITLE");
  printAt(screen, 10, 5, "ONE");
  printAt(screen, 12, 5, "TWO");
  ASSERT_EQ(picture.rowsToPrint(screen), (Rows{"    TITLE", "    ONE", "    TWO"}));

  printAt(screen, 10, 5, "ONE");  // written again, the same
  printAt(screen, 12, 5, "   ");  // blanked
  printAt(screen, 14, 5, "NEW");
  screen.setColour(4, 0);
  printAt(screen, 2, 5, "TITLE");  // another colour only
  EXPECT_EQ(picture.rowsToPrint(screen), Rows{"    NEW"});

  printAt(screen, 12, 5, "TWO");  // back after it was blank
  EXPECT_EQ(picture.rowsToPrint(screen), Rows{"    TWO"});
}

TEST(LinePicture, AClearBeginsANewScreenPrintedWholeEvenWhereItLooksTheSame) {
  ScreenModel screen;
  LinePicture picture;
  printAt(screen, 3, 1, "SAME");
  printAt(screen, 25, 1, "BOTTOM");
  ASSERT_EQ(picture.rowsToPrint(screen), (Rows{"SAME", "BOTTOM"}));
  screen.clearScreen();
  printAt(screen, 3, 1, "SAME");
  printAt(screen, 25, 1, "BOTTOM");
  EXPECT_EQ(picture.rowsToPrint(screen), (Rows{"SAME", "BOTTOM"}));
  screen.clearScreen();
  EXPECT_EQ(picture.rowsToPrint(screen), Rows{});
}

// Text that scrolls up, as a listing does, is printed as it comes, each line once.
TEST(LinePicture, RowsThatScrolledUpAreNotPrintedAgain) {
  ScreenModel screen;
  LinePicture picture;
  printAt(screen, 25, 1, "KEY BAR");
  screen.moveCursor(1, 1);
  std::vector<std::string> printed;
  int line = 0;
  for (int batch : {30, 1, 0, 23, 5}) {
    for (int i = 0; i < batch; ++i) screen.printLine("LINE " + std::to_string(++line));
    for (std::string& row : picture.rowsToPrint(screen)) printed.push_back(std::move(row));
  }
  // Row 24 is blank after each line end, so the first look sees the last 23 lines of 30.
  std::vector<std::string> expected;
  for (int n = 8; n <= line; ++n) {
    expected.push_back("LINE " + std::to_string(n));
    if (n == 30) expected.push_back("KEY BAR");
  }
  EXPECT_EQ(printed, expected);
}

}  // namespace
}  // namespace modemenu
