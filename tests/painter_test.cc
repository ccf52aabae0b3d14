// The painter's bytes fed to a real terminal emulator (libvterm): whatever the terminal
// showed before, it must show exactly the picture asked for, and no byte more than the
// change needs.

#include "console/terminal/painter.h"

#include <gtest/gtest.h>
#include <vterm.h>

#include <array>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "console/cp437.h"
#include "console/terminal/terminfo.h"
#include "screen_tour.h"
#include "temp_dir.h"
#include "test_support.h"
#include "xterm_strings.h"

namespace modemenu {
namespace {

// Only absolute moves, no erasing, no column address: the painter must do with less.
TerminalStrings plainStrings() {
  TerminalStrings t = xtermStrings();
  t.columnAddress.clear();
  t.cursorRight.clear();
  t.cursorLeft.clear();
  t.cursorDown.clear();
  t.cursorUp.clear();
  t.cursorLeftOne.clear();
  t.cursorRightOne.clear();
  t.cursorUpOne.clear();
  t.carriageReturn.clear();
  t.lineFeed.clear();
  t.eraseCharacters.clear();
  t.erasesInColour = false;
  return t;
}

// A blank shows its background alone; reversed, its foreground alone.
bool sameToTheEye(const TerminalCell& shown, const TerminalCell& wanted) {
  const Rendition& a = shown.rendition;
  const Rendition& b = wanted.rendition;
  if (shown.glyph == U' ' && wanted.glyph == U' ') {
    return a.reverse == b.reverse && (a.reverse ? a.fg == b.fg : a.bg == b.bg);
  }
  return shown.glyph == wanted.glyph && a.fg == b.fg && a.bg == b.bg && a.bold == b.bold &&
         a.blink == b.blink && a.reverse == b.reverse;
}

class Emulator {
 public:
  Emulator(int lines, int columns, bool utf8 = true) : lines_(lines), columns_(columns) {
    vterm_ = vterm_new(lines, columns);
    vterm_set_utf8(vterm_, utf8);
    screen_ = vterm_obtain_screen(vterm_);
    vterm_screen_reset(screen_, 1);
  }
  ~Emulator() { vterm_free(vterm_); }

  void feed(const std::string& bytes) {
    vterm_input_write(vterm_, bytes.data(), bytes.size());
    vterm_screen_flush_damage(screen_);
  }

  // The first cell that does not look as `wanted` says, as "row,column: what", or "".
  std::string firstDifference(const std::vector<TerminalCell>& wanted, bool utf8 = true) const {
    for (int row = 0; row < lines_; ++row) {
      for (int column = 0; column < columns_; ++column) {
        const TerminalCell& want = wanted[row * columns_ + column];
        const TerminalCell shown = lookAt(row, column);
        const TerminalCell expected{utf8 || !want.lineDrawing ? want.glyph : U'─', false,
                                    want.rendition};
        if (!sameToTheEye(shown, expected)) {
          return std::to_string(row) + "," + std::to_string(column) + ": shows U+" +
                 std::to_string(shown.glyph) + " fg " + std::to_string(shown.rendition.fg) +
                 " bg " + std::to_string(shown.rendition.bg) + ", wanted U+" +
                 std::to_string(expected.glyph);
        }
      }
    }
    return "";
  }

  std::pair<int, int> cursor() const {
    VTermPos pos;
    vterm_state_get_cursorpos(vterm_obtain_state(vterm_), &pos);
    return {pos.row, pos.col};
  }

 private:
  TerminalCell lookAt(int row, int column) const {
    VTermScreenCell cell{};
    vterm_screen_get_cell(screen_, VTermPos{row, column}, &cell);
    TerminalCell look;
    look.glyph = cell.chars[0] ? cell.chars[0] : U' ';
    auto colour = [](const VTermColor& c, bool fg) -> std::int8_t {
      if (fg ? VTERM_COLOR_IS_DEFAULT_FG(&c) : VTERM_COLOR_IS_DEFAULT_BG(&c)) return -1;
      return static_cast<std::int8_t>(c.indexed.idx);
    };
    look.rendition.fg = colour(cell.fg, true);
    look.rendition.bg = colour(cell.bg, false);
    look.rendition.bold = cell.attrs.bold;
    look.rendition.blink = cell.attrs.blink;
    look.rendition.reverse = cell.attrs.reverse;
    return look;
  }

  int lines_;
  int columns_;
  VTerm* vterm_;
  VTermScreen* screen_;
};

// Random pictures that change a little or a lot from one to the next: runs of blanks,
// frame glyphs, letters, in a few renditions.
class PictureMaker {
 public:
  PictureMaker(int cells, bool colour, unsigned seed)
      : cells_(cells), colour_(colour), random_(seed) {}

  TerminalCell randomLook() {
    static const char32_t glyphs[] = {U' ', U' ', U' ', U'a', U'Z', U'═', U'║', U'╔'};
    TerminalCell look;
    look.glyph = glyphs[pick(std::size(glyphs))];
    if (colour_) {
      look.rendition.fg = static_cast<std::int8_t>(pick(16));
      look.rendition.bg = static_cast<std::int8_t>(std::array{0, 0, 4, 7}[pick(4)]);
      look.rendition.bold = pick(8) == 0;
    } else {
      look.rendition.reverse = pick(4) == 0;
    }
    look.rendition.blink = pick(10) == 0;
    return look;
  }

  void change(std::vector<TerminalCell>& picture) {
    switch (pick(4)) {
      case 0:  // a new picture
        for (TerminalCell& look : picture) look = randomLook();
        break;
      case 1: {  // a run of one look, blanks most often
        const TerminalCell look =
            pick(2) ? TerminalCell{U' ', false, randomLook().rendition} : randomLook();
        const int start = static_cast<int>(pick(cells_));
        const int length = static_cast<int>(pick(60)) + 1;
        for (int i = start; i < std::min(cells_, start + length); ++i) picture[i] = look;
        break;
      }
      default:  // a few cells here and there, the last one included now and then
        for (int n = static_cast<int>(pick(12)); n >= 0; --n) picture[pick(cells_)] = randomLook();
        if (pick(3) == 0) picture.back() = randomLook();
    }
  }

 private:
  std::size_t pick(std::size_t n) {
    return std::uniform_int_distribution<std::size_t>(0, n - 1)(random_);
  }

  int cells_;
  bool colour_;
  std::mt19937 random_;
};

struct PainterCase {
  const char* name;
  TerminalStrings strings;
  bool colour;
  int lines;
  int columns;
  int margin = 0;  // rows above and below the picture, and columns beside it
};

// The strings of a terminal whose line feed also returns the carriage (the output processing
// adds a carriage return, or the terminal's newline mode does).
TerminalStrings lineFeedReturnsStrings() {
  TerminalStrings t = xtermStrings();
  t.lineFeedKeepsColumn = false;
  return t;
}

// Puts the emulator in newline mode where the strings say a line feed returns the carriage.
void matchLineFeed(Emulator& terminal, const TerminalStrings& strings) {
  if (!strings.lineFeedKeepsColumn) terminal.feed("\x1b[20h");
}

// Without a clear, the cells around a picture have to be written blank.
TerminalStrings noClearStrings() {
  TerminalStrings t = plainStrings();
  t.clearScreen.clear();
  return t;
}

// The picture where `placement` puts it, on a terminal blank elsewhere.
std::vector<TerminalCell> onTheTerminal(const std::vector<TerminalCell>& picture,
                                        const Placement& placement) {
  std::vector<TerminalCell> whole(placement.lines * placement.columns);
  for (int row = 0; row < placement.height; ++row) {
    for (int column = 0; column < placement.width; ++column) {
      whole[(placement.top + row) * placement.columns + placement.left + column] =
          picture[row * placement.width + column];
    }
  }
  return whole;
}

void PrintTo(const PainterCase& c, std::ostream* out) {
  *out << c.name;
}

class PainterPictures : public ::testing::TestWithParam<PainterCase> {};

TEST_P(PainterPictures, EveryPictureShowsExactlyWithTheCursorWhereAsked) {
  const PainterCase& c = GetParam();
  const Placement placement{c.lines,    c.columns,  c.margin, c.margin, c.lines - 2 * c.margin,
                            c.columns - 2 * c.margin};
  const int cells = placement.height * placement.width;
  Emulator terminal(c.lines, c.columns);
  matchLineFeed(terminal, c.strings);
  terminal.feed("\x1b[31;44mleft over \x1b[5;7Hfrom before\x1b[7m");  // not known to the painter
  Painter painter(c.strings);
  PictureMaker maker(cells, c.colour, 20240611);
  std::vector<TerminalCell> picture(cells);
  for (int step = 0; step < 300; ++step) {
    maker.change(picture);
    const std::pair<int, int> cursor{step % c.lines, step * 7 % c.columns};
    const std::string bytes = painter.paint(picture, placement, cursor);
    terminal.feed(bytes);
    ASSERT_EQ(terminal.firstDifference(onTheTerminal(picture, placement)), "") << "step " << step;
    // Never more than clearing and drawing the picture whole would send.
    ASSERT_LE(bytes.size(), Painter(c.strings).paint(picture, placement, cursor).size())
        << "step " << step;
    ASSERT_EQ(terminal.cursor(), cursor) << "step " << step;
    if (step % 50 == 49) painter.forget();
  }
}

INSTANTIATE_TEST_SUITE_P(TerminalPainter, PainterPictures,
                         ::testing::Values(PainterCase{"Xterm", xtermStrings(), true, 25, 80},
                                           PainterCase{"XtermSmall", xtermStrings(), true, 6, 13},
                                           PainterCase{"LineFeedReturns", lineFeedReturnsStrings(),
                                                       true, 25, 80},
                                           PainterCase{"Plain", plainStrings(), true, 25, 80},
                                           PainterCase{"Monochrome", xtermStrings(), false, 25,
                                                       80},
                                           PainterCase{"XtermPlaced", xtermStrings(), true, 10, 19, 2},
                                           PainterCase{"NoClearPlaced", noClearStrings(), true, 10,
                                                       19, 3}),
                         [](const auto& info) { return std::string(info.param.name); });

// Two rows of frame glyphs over blanks.
std::vector<TerminalCell> framedPicture(int cells, std::int8_t frame) {
  std::vector<TerminalCell> picture(cells, TerminalCell{U' ', false, Rendition{7, 0}});
  for (int i = 0; i < 160; ++i) picture[i] = TerminalCell{U'═', false, Rendition{frame, 0}};
  return picture;
}

TEST(TerminalPainter, SendsNothingForAPictureThatLooksTheSame) {
  Painter painter(xtermStrings());
  std::vector<TerminalCell> picture = framedPicture(2000, 12);
  painter.paint(picture, 25, 80, std::nullopt);
  EXPECT_EQ(painter.paint(picture, 25, 80, std::nullopt), "");
  // A blank's foreground is not seen.
  for (TerminalCell& look : picture) {
    if (look.glyph == U' ') look.rendition.fg = 3;
  }
  EXPECT_EQ(painter.paint(picture, 25, 80, std::nullopt), "");
}

TEST(TerminalPainter, ChangedColoursOnlyRedrawTheirCells) {
  Painter painter(xtermStrings());
  painter.paint(framedPicture(2000, 12), 25, 80, std::nullopt);
  // Home, the new colour, the two rows (the second by the wrap after the first), each a glyph
  // and its repeat; nothing below them changes.
  EXPECT_EQ(painter.paint(framedPicture(2000, 6), 25, 80, std::nullopt),
            "\x1b[H\x1b[36m═\x1b[79b═\x1b[79b");
}

TEST(TerminalPainter, StartsWithOneClearInThePicturesBackground) {
  Painter painter(xtermStrings());
  const std::string bytes = painter.paint(framedPicture(2000, 12), 25, 80, std::nullopt);
  // A reset, and the background alone: the foreground is the first glyph's to set.
  EXPECT_EQ(bytes.substr(0, 18), "\x1b(B\x1b[m\x1b[40m\x1b[H\x1b[2J");
  EXPECT_EQ(bytes.substr(18), "\x1b[94m═\x1b[79b═\x1b[79b");  // the frame colour, the rows
}

TEST(TerminalPainter, LongBlankRunsAreErasedShortOnesWritten) {
  Painter painter(xtermStrings());
  std::vector<TerminalCell> picture(2000, TerminalCell{U'x', false, Rendition{7, 0}});
  painter.paint(picture, 25, 80, std::nullopt);
  for (int i = 0; i < 30; ++i) picture[80 + i].glyph = U' ';
  for (int i = 40; i < 43; ++i) picture[80 + i].glyph = U' ';
  EXPECT_EQ(painter.paint(picture, 25, 80, std::nullopt), "\x1b[2;1H\x1b[30X\x1b[40C   ");
}

TEST(TerminalPainter, AChangeOfMostCellsClearsAndDrawsAfresh) {
  Painter painter(xtermStrings());
  std::vector<TerminalCell> letters(2000, TerminalCell{U'x', false, Rendition{7, 0}});
  painter.paint(letters, 25, 80, std::nullopt);
  // Blank but for one row: a clear in the new background beats erasing row by row.
  std::vector<TerminalCell> blank(2000, TerminalCell{U' ', false, Rendition{7, 4}});
  for (int i = 0; i < 80; ++i) blank[80 + i] = TerminalCell{U'y', false, Rendition{3, 4}};
  const std::string bytes = painter.paint(blank, 25, 80, std::nullopt);
  // From colours it knows, with no reset.
  EXPECT_EQ(bytes.substr(0, 12), "\x1b[44m\x1b[H\x1b[2J");
  Emulator terminal(25, 80);
  terminal.feed(Painter(xtermStrings()).paint(letters, 25, 80, std::nullopt) + bytes);
  EXPECT_EQ(terminal.firstDifference(blank), "");
  // One changed cell is changed in place.
  blank[0].glyph = U'z';
  EXPECT_EQ(painter.paint(blank, 25, 80, std::nullopt), "\x1b[H\x1b[37mz");
}

struct MoveCase {
  const char* name;
  TerminalStrings strings;
  std::pair<int, int> first;   // the two cells changed, row and column from 0
  std::pair<int, int> second;
  std::string bytes;
};

void PrintTo(const MoveCase& c, std::ostream* out) { *out << c.name; }

class PainterMoves : public ::testing::TestWithParam<MoveCase> {};

// Two letters changed on a blank screen: the move from the first to the second (the clear
// set the background alone, so the first letter sets its colour).
TEST_P(PainterMoves, MovesDownByTheCheapestWay) {
  const MoveCase& c = GetParam();
  std::vector<TerminalCell> picture(2000, TerminalCell{U' ', false, Rendition{7, 0}});
  Painter painter(c.strings);
  Emulator terminal(25, 80);
  matchLineFeed(terminal, c.strings);
  terminal.feed(painter.paint(picture, 25, 80, std::nullopt));
  for (auto [row, column] : {c.first, c.second}) picture[row * 80 + column].glyph = U'a';
  const std::string bytes = painter.paint(picture, 25, 80, std::nullopt);
  EXPECT_EQ(bytes, c.bytes);
  terminal.feed(bytes);
  EXPECT_EQ(terminal.firstDifference(picture), "");
}

INSTANTIATE_TEST_SUITE_P(
    TerminalPainter, PainterMoves,
    ::testing::Values(
        MoveCase{"LineFeedAndBackspace", xtermStrings(), {3, 10}, {4, 10}, "\x1b[4;11H\x1b[37ma\n\ba"},
        MoveCase{"TwoLineFeeds", xtermStrings(), {3, 10}, {5, 11}, "\x1b[4;11H\x1b[37ma\n\na"},
        MoveCase{"ManyRowsByACount", xtermStrings(), {3, 10}, {9, 11}, "\x1b[4;11H\x1b[37ma\x1b[6Ba"},
        MoveCase{"OntoTheLastRow", xtermStrings(), {23, 10}, {24, 10}, "\x1b[24;11H\x1b[37ma\n\ba"},
        // From a pending wrap terminals disagree on the column: a bare line feed would do.
        MoveCase{"NotFromAPendingWrap", xtermStrings(), {3, 79}, {4, 79},
                 "\x1b[4;80H\x1b[37ma\x1b[5;80Ha"},
        MoveCase{"LineFeedThatReturns", lineFeedReturnsStrings(), {3, 10}, {4, 10},
                 "\x1b[4;11H\x1b[37ma\x1b[1B\ba"}),
    [](const auto& info) { return std::string(info.param.name); });

// The usual forms are filled in by arithmetic, any other by terminfo: the same bytes.
TEST(TerminalPainter, ParameterisedStringsAreFilledInAsTerminfoWould) {
  const TerminalStrings xterm = xtermStrings();
  const std::string forms[] = {xterm.cursorAddress, xterm.columnAddress, xterm.cursorRight,
                               xterm.eraseCharacters, xterm.foreground, "\x1b&a%p2%dc%p1%dY",
                               "\x1b[%i%p1%d;%p2%d%%H", "\x1b[%p1%dX$<5>", "\x1b[H"};
  for (const std::string& form : forms) {
    const ParameterisedString string(form);
    for (auto [a, b] : {std::pair{0, 0}, {9, 99}, {24, 79}, {100, 1000}, {7, 123}}) {
      std::string bytes = "~";
      string.append(bytes, a, b);
      const std::string expected = "~" + terminfo::filledIn(form, a, b);
      EXPECT_EQ(bytes, expected) << form << " " << a << " " << b;
      EXPECT_EQ(string.length(a, b), expected.size() - 1) << form << " " << a << " " << b;
    }
  }
}

TEST(TerminalPainter, LineDrawingGoesThroughTheTerminalsOwnSet) {
  TerminalStrings strings = xtermStrings();
  strings.utf8 = false;
  Emulator terminal(2, 4, false);
  Painter painter(strings);
  std::vector<TerminalCell> picture(8, TerminalCell{U'q', true, Rendition{4, 0}});
  picture[1] = TerminalCell{U'q', false, Rendition{4, 0}};
  terminal.feed(painter.paint(picture, 2, 4, std::nullopt));
  EXPECT_EQ(terminal.firstDifference(picture, false), "");
}

// A picture of the screen model as an xterm of 16 colours in UTF-8 is to show it.
std::vector<TerminalCell> terminalCells(const ScreenModel& screen) {
  constexpr std::int8_t kAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  std::vector<TerminalCell> cells;
  for (int row = 1; row <= kRows; ++row) {
    for (const Cell& cell : screen.rowCells(row)) {
      Rendition rendition{static_cast<std::int8_t>(kAnsi[cell.fg & 7] + (cell.fg & 8)),
                          kAnsi[cell.bg & 7]};
      rendition.blink = cell.fg >= 16;
      cells.push_back(TerminalCell{cp437ToUnicode(cell.ch), false, rendition});
    }
  }
  return cells;
}

struct TourStrings {
  const char* name;
  TerminalStrings strings;
};

// xterm's strings without the ones named.
TerminalStrings xtermWithout(bool repeat, bool tabs, bool eraseLine) {
  TerminalStrings t = xtermStrings();
  if (repeat) t.repeat.clear();
  if (tabs) t.tab.clear();
  if (eraseLine) t.eraseLine.clear();
  return t;
}

// Every picture of the tour of the screens, painted one after the other as the program does,
// with and without each of the strings that save bytes: the bytes it took in all.
TEST(TerminalPainter, TheToursPicturesShowExactlyWithAndWithoutRepeatTabsAndEraseLine) {
  test::TempDir dir;
  test::writeSampleMenus(dir);
  const std::vector<bench::TourStep> tour = bench::tourOfTheScreens();
  const TourStrings cases[] = {{"all", xtermStrings()},
                               {"no rep", xtermWithout(true, false, false)},
                               {"no tabs", xtermWithout(false, true, false)},
                               {"no el", xtermWithout(false, false, true)},
                               {"none of them", xtermWithout(true, true, true)}};
  std::map<std::string, std::size_t> bytes;
  for (const auto& [name, strings] : cases) {
    SCOPED_TRACE(name);
    Emulator terminal(kRows, kColumns);
    Painter painter(strings);
    std::vector<TerminalCell> first = terminalCells(tour.front().before);
    bytes[name] = 0;
    for (std::size_t step = 0; step <= tour.size(); ++step) {
      const std::vector<TerminalCell> picture =
          step == 0 ? first : terminalCells(tour[step - 1].picture);
      const std::string sent = painter.paint(picture, kRows, kColumns, std::nullopt);
      terminal.feed(sent);
      bytes[name] += sent.size();
      ASSERT_EQ(terminal.firstDifference(picture), "") << (step ? tour[step - 1].name : "start");
    }
  }
  // The repeats and the tabs each shorten the tour (its blanks up to a row's end come after
  // a clear, or before the frame's right edge).
  for (const char* without : {"no rep", "no tabs"}) {
    EXPECT_LT(bytes["all"], bytes[without]) << without;
    EXPECT_LT(bytes[without], bytes["none of them"]) << without;
  }
}

// A row's blanks up to its end are erased with el, where that end is the terminal's and the
// cells beside the picture would not change with them.
TEST(TerminalPainter, BlanksUpToTheRowsEndAreErasedAtOnce) {
  std::vector<TerminalCell> letters(2000, TerminalCell{U'x', false, Rendition{7, 0}});
  std::vector<TerminalCell> picture = letters;
  for (int i = 20; i < 80; ++i) picture[80 + i].glyph = U' ';
  const Placement whole{25, 80, 0, 0, 25, 80};
  const Placement beside{25, 84, 0, 2, 25, 80};  // blanks of the terminal's own colours right
  for (auto [placement, expected] : {std::pair{whole, "\x1b[2;21H\x1b[K"},
                                     {beside, "\x1b[2;23H\x1b[60X"}}) {
    Painter painter(xtermStrings());
    Emulator terminal(25, placement.columns);
    terminal.feed(painter.paint(letters, placement, std::nullopt));
    const std::string bytes = painter.paint(picture, placement, std::nullopt);
    EXPECT_EQ(bytes, expected);
    terminal.feed(bytes);
    EXPECT_EQ(terminal.firstDifference(onTheTerminal(picture, placement)), "");
  }
}

// No repeat ends just before the last column, where libvterm miscounts one; where the
// terminal's rep cannot be trusted the strings have none, and each glyph is written.
TEST(TerminalPainter, RepeatsStopShortOfTheColumnBeforeTheLast) {
  for (auto [last, reach] : {std::pair{40, 40}, {79, 79}, {78, 77}, {77, 77}}) {
    EXPECT_EQ(repeatReach(last, 80), reach) << last;
  }
  const TerminalCell line{U'═', false, Rendition{}};
  std::vector<TerminalCell> picture(2000, TerminalCell{U' ', false, Rendition{7, 0}});
  for (int i = 0; i < 79; ++i) picture[i] = line;
  const std::string bytes = Painter(xtermStrings()).paint(picture, 25, 80, std::nullopt);
  EXPECT_NE(bytes.find("═\x1b[77b═"), std::string::npos);
  Emulator terminal(25, 80);
  terminal.feed(bytes);
  EXPECT_EQ(terminal.firstDifference(picture), "");
  EXPECT_EQ(Painter(xtermWithout(true, false, false)).paint(picture, 25, 80, std::nullopt).find('b'),
            std::string::npos);
}

}  // namespace
}  // namespace modemenu
