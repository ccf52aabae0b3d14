// The screen model: writing, wrapping, line ends and scrolling of rows 1..24, cell by cell.

#include "console/screen.h"

#include <gtest/gtest.h>

#include <string>

#include "console/failure.h"

namespace modemenu {
namespace {

// Marks every row with its own letter so that scrolling shows which row went where.
void fillRowsWithLetters(ScreenModel& screen) {
  for (int row = 1; row <= kRows; ++row) {
    screen.moveCursor(row, 1);
    screen.printText(std::string(1, static_cast<char>('A' + row - 1)));
  }
}

char firstChar(const ScreenModel& screen, int row) { return static_cast<char>(screen.cell(row, 1).ch); }

TEST(ScreenModel, StartsBlankGreyOnBlackWithCursorHome) {
  ScreenModel screen;
  EXPECT_EQ(screen.cell(13, 40), (Cell{' ', 7, 0}));
  EXPECT_EQ(screen.cursorRow(), 1);
  EXPECT_EQ(screen.cursorColumn(), 1);
  EXPECT_FALSE(screen.pendingWrap());
}

TEST(ScreenModel, ClearScreenPaintsTheCurrentColourPair) {
  ScreenModel screen;
  screen.setColour(14, 0);
  screen.clearScreen();
  EXPECT_EQ(screen.cell(25, 80), (Cell{' ', 14, 0}));
  screen.setColour(0, 7);
  screen.moveCursor(5, 5);
  screen.clearScreen();
  EXPECT_EQ(screen.cell(1, 1), (Cell{' ', 0, 7}));
  EXPECT_EQ(screen.cell(25, 80), (Cell{' ', 0, 7}));
  EXPECT_EQ(screen.cursorRow(), 1);
  EXPECT_EQ(screen.cursorColumn(), 1);
}

TEST(ScreenModel, SetColourAcceptsItsRangesAndTouchesNothingElse) {
  ScreenModel screen;
  screen.moveCursor(3, 80);
  screen.printText("X");
  ASSERT_TRUE(screen.pendingWrap());
  screen.setColour(31, 15);
  EXPECT_EQ(screen.foreground(), 31);
  EXPECT_EQ(screen.background(), 7);  // 8..15 show as n - 8
  EXPECT_TRUE(screen.pendingWrap());
  EXPECT_EQ(screen.cursorRow(), 3);
  EXPECT_EQ(screen.cell(3, 80), (Cell{'X', 7, 0}));
  for (auto [fg, bg] : {std::pair{-1, 0}, {32, 0}, {0, -1}, {0, 16}}) {
    EXPECT_THROW(screen.setColour(fg, bg), Failure) << fg << "," << bg;
  }
  EXPECT_EQ(screen.foreground(), 31);
}

TEST(ScreenModel, MoveCursorFailsOutsideTheScreenAndClearsPendingWrap) {
  ScreenModel screen;
  for (auto [row, column] : {std::pair{0, 1}, {26, 1}, {1, 0}, {1, 81}}) {
    EXPECT_THROW(screen.moveCursor(row, column), Failure) << row << "," << column;
  }
  screen.moveCursor(7, 80);
  screen.printText("Z");
  EXPECT_TRUE(screen.pendingWrap());
  EXPECT_EQ(screen.cursorColumn(), 80);  // shown at column 80 while pending
  screen.moveCursor(7, 80);
  EXPECT_FALSE(screen.pendingWrap());
}

TEST(ScreenModel, TextRunsOnAtColumnOneOfTheNextRow) {
  ScreenModel screen;
  screen.moveCursor(5, 75);
  screen.printText("0123456789");
  EXPECT_EQ(screen.rowBytes(5).substr(74), "012345");
  EXPECT_EQ(screen.rowBytes(6).substr(0, 5), "6789 ");
  EXPECT_EQ(screen.cursorRow(), 6);
  EXPECT_EQ(screen.cursorColumn(), 5);
}

TEST(ScreenModel, WritingTheLastCellScrollsNothingUntilAnotherCharacterFollows) {
  ScreenModel screen;
  fillRowsWithLetters(screen);
  screen.moveCursor(25, 80);
  screen.printText("#");
  EXPECT_EQ(firstChar(screen, 1), 'A');
  EXPECT_EQ(screen.cell(25, 80).ch, '#');
  screen.moveCursor(2, 2);
  screen.printText("ok");
  EXPECT_EQ(screen.rowBytes(2).substr(0, 3), "Bok");
  EXPECT_EQ(screen.scrollCount(), 0u);

  screen.moveCursor(25, 80);
  screen.printText("#+");  // the second character needs a line end first: rows 1..24 scroll
  EXPECT_EQ(firstChar(screen, 1), 'B');
  EXPECT_EQ(screen.rowBytes(24).substr(0, 2), "+ ");
  EXPECT_EQ(firstChar(screen, 25), 'Y');  // row 25 never scrolls
}

// A line end on row 24 or 25 scrolls rows 1..24 and leaves row 25; on row 23 it only moves
// down. Either way the cursor ends at column 1 of row 24. Both ways of ending a line agree.
TEST(ScreenModel, LineEndScrollsRowsOneTo24OnlyFromRow24Or25) {
  struct Case {
    int row, column;
    bool scrolls;
  };
  const Case cases[] = {{23, 40, false}, {24, 10, true}, {25, 3, true}};
  for (const Case& c : cases) {
    for (const bool byPrintLine : {true, false}) {
      SCOPED_TRACE("row " + std::to_string(c.row) + (byPrintLine ? ", printLine" : ", lineEnd"));
      ScreenModel screen;
      fillRowsWithLetters(screen);
      screen.setColour(2, 1);
      screen.moveCursor(c.row, c.column);
      if (byPrintLine) {
        screen.printLine("");
      } else {
        screen.lineEnd();
      }
      EXPECT_EQ(firstChar(screen, 1), c.scrolls ? 'B' : 'A');
      EXPECT_EQ(firstChar(screen, 23), c.scrolls ? 'X' : 'W');
      // A new row 24 is blank in the current pair.
      EXPECT_EQ(screen.cell(24, 1), c.scrolls ? (Cell{' ', 2, 1}) : (Cell{'X', 7, 0}));
      EXPECT_EQ(firstChar(screen, 25), 'Y');
      EXPECT_EQ(screen.cursorRow(), 24);
      EXPECT_EQ(screen.cursorColumn(), 1);
    }
  }
}

TEST(ScreenModel, ALineEndingInColumn80MovesDownOneRowNotTwo) {
  ScreenModel screen;
  screen.moveCursor(4, 71);
  screen.printLine("0123456789");
  EXPECT_EQ(screen.cursorRow(), 5);
  EXPECT_EQ(screen.cursorColumn(), 1);
  EXPECT_FALSE(screen.pendingWrap());
}

TEST(ScreenModel, ManyScrollsKeepRowOrder) {
  ScreenModel screen;
  screen.moveCursor(24, 1);
  for (int i = 0; i < 1000; ++i) screen.printLine("line " + std::to_string(i));
  // The last 23 lines stand on rows 1..23 in order; row 24 is the fresh blank one.
  for (int row = 1; row <= 23; ++row) {
    EXPECT_EQ(screen.rowBytes(row).substr(0, 8), "line " + std::to_string(976 + row)) << row;
  }
  EXPECT_EQ(screen.rowBytes(24), std::string(80, ' '));
}

// Two models agree in every cell, key tag, the cursor, the deferred wrap and the scrolls.
void expectSameModel(const ScreenModel& fast, const ScreenModel& slow) {
  for (int row = 1; row <= kRows; ++row) {
    for (int column = 1; column <= kColumns; ++column) {
      ASSERT_EQ(fast.cell(row, column), slow.cell(row, column)) << row << "," << column;
      ASSERT_EQ(fast.keyTag(row, column), slow.keyTag(row, column)) << row << "," << column;
    }
  }
  EXPECT_EQ(fast.cursorRow(), slow.cursorRow());
  EXPECT_EQ(fast.cursorColumn(), slow.cursorColumn());
  EXPECT_EQ(fast.pendingWrap(), slow.pendingWrap());
  EXPECT_EQ(fast.scrollCount(), slow.scrollCount());
}

// A text many screenfuls long shows what the same text written a character at a time
// shows: from every row where the rows that scroll away may start, with lengths on both
// sides of a full window, over rows already written in another colour.
TEST(ScreenModel, ALongTextShowsWhatItsCharactersWrittenOneByOneShow) {
  struct Start {
    int row, column;
  };
  const Start starts[] = {{5, 25}, {1, 1}, {22, 80}, {23, 1}, {23, 80}, {24, 1}, {24, 80},
                          {25, 1}, {25, 80}};
  const std::size_t window = kTextWindowRows * kColumns;
  const std::size_t lengths[] = {1,          79,         80,         81,
                                 window - 1, window,     window + 1, window + 80,
                                 window + 81, 40 * window + 17, 1 << 20};
  for (const Start start : starts) {
    for (const std::size_t length : lengths) {
      SCOPED_TRACE(std::to_string(start.row) + "," + std::to_string(start.column) + " " +
                   std::to_string(length));
      std::string text(length, ' ');
      for (std::size_t at = 0; at < length; ++at) text[at] = static_cast<char>('!' + at % 90);
      ScreenModel fast, slow;
      for (ScreenModel* screen : {&fast, &slow}) {
        fillRowsWithLetters(*screen);
        screen->setColour(14, 1);
        screen->setKeyTag(3);
        screen->moveCursor(start.row, start.column);
      }
      fast.printText(text);
      for (const char c : text) slow.putCharacter(static_cast<std::uint8_t>(c));
      expectSameModel(fast, slow);
    }
  }
}

}  // namespace
}  // namespace modemenu
