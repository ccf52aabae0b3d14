// The mode selector on the script terminal: the main menu, the submenu screen and its launch,
// the loading screen, the three failure routes and the host, each against its expected
// picture and colours, with real files in a fresh directory.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "menufiles/submenu_file.h"
#include "screens/failure_screens.h"
#include "screens/screens.h"
#include "screens/session.h"
#include "selector/launch.h"
#include "test_support.h"

namespace modemenu {
namespace {

namespace fs = std::filesystem;
using test::screenLines;
using test::screenPicture;
using test::TempDir;
using test::textAt;
using Outcome = ScriptOutcome;
namespace pc = test::pc;
using test::fixture;

// Without this delay a key counts as typed ahead, and the screens between are skipped, as the
// loading screen test shows. Tests that look for an intermediate screen in `shown` feed the key
// that leaves it with kLater.
constexpr std::chrono::milliseconds kLater{10};  // a key typed after the screen is shown

// The script terminal with probes: it keeps a copy of every screen it is asked to show, can
// mark the screen the first time it is shown (any redraw wipes the mark), and can refuse to
// start programs, as a system that cannot create a process would.
class ProbeTerminal : public ScriptTerminal {
 public:
  // The copy is taken before the mark is written, so shown.front() stays unmarked while the live
  // model behind markOn carries the '#'. Pushing first also makes the size test true on the first
  // call and false on later ones.
  void show(const ScreenModel& screen, CursorShape cursor) override {
    shown.push_back(screen);
    if (markOn && shown.size() == 1) markOn->writeCell(kMarkRow, kMarkColumn, '#');
    ScriptTerminal::show(screen, cursor);
  }
  // A refusal returns before the base class is called, so no process is started. The EAGAIN given
  // here comes back in session.failure->error() and in the wording of the final report, and the
  // tests check it in both places.
  ProgramRun runProgram(const std::string& path, const std::vector<std::string>& argv) override {
    if (refusePrograms) return {ProgramRun::NotStarted, EAGAIN};
    return ScriptTerminal::runProgram(path, argv);
  }

  // Row 12 is even, so the mark falls between the label rows, which are the odd ones from 5 to 23.
  // The foreign key test writes the same cell into its expected copy.
  static constexpr int kMarkRow = 12, kMarkColumn = 40;
  std::vector<ScreenModel> shown;
  // Not owned. Null leaves the screen unmarked; otherwise the pointer must name a model that lives
  // as long as the terminal shows screens, such as the console's model in the same run.
  ScreenModel* markOn = nullptr;
  bool refusePrograms = false;
};

using ProbeRun = ScriptRun<ProbeTerminal>;

// ---- colours ----

bool isFrameGlyph(std::uint8_t ch) {
  // These codes are compared as raw screen bytes. 186 is the one the title tests expect at both
  // ends of row 2.
  for (int glyph : {185, 186, 187, 188, 200, 201, 204, 205}) {
    if (ch == glyph) return true;
  }
  return false;
}

// Every cell on black; the frame in frameFg, every other written cell in textFg, the blanks
// of the labels (rows 5..23 from `labelColumn`) included.
void expectFramedColours(const ScreenModel& screen, int frameFg, int textFg, int labelColumn) {
  // Counts the wrong cells so that just the first five are reported; a screen wholly in the wrong
  // colour would otherwise print a failure for every cell.
  int wrong = 0;
  for (int row = 1; row <= kRows; ++row) {
    for (int column = 1; column <= kColumns; ++column) {
      const Cell& cell = screen.cell(row, column);
      // A label takes six columns, as "F1:   " and "F10:  " do. With labelColumn 25 that is
      // columns 25 to 30, and the blanks after the colon are checked there too.
      const bool label = row >= 5 && row <= 23 && row % 2 == 1 && column >= labelColumn &&
                         column < labelColumn + 6;
      const int expected = isFrameGlyph(cell.ch) ? frameFg : textFg;
      // The background is checked in every cell. The foreground of a blank cannot be seen, so it
      // is checked just inside the labels.
      if (cell.bg != 0 || ((cell.ch != ' ' || label) && cell.fg != expected)) {
        if (++wrong <= 5) ADD_FAILURE() << "cell " << row << "," << column << ": " << int(cell.fg);
      }
    }
  }
}

// An unframed screen: every written cell on black in its row's colour.
void expectRowColours(const ScreenModel& screen, const std::map<int, int>& fgByRow) {
  int wrong = 0;
  for (int row = 1; row <= kRows; ++row) {
    for (int column = 1; column <= kColumns; ++column) {
      const Cell& cell = screen.cell(row, column);
      const bool written = cell.ch != ' ';
      // A written cell in a row without a map entry is an error too, so the map also says which
      // rows may hold text. Testing contains() first keeps at() from throwing on such a row.
      if (cell.bg != 0 || (written && (!fgByRow.contains(row) || cell.fg != fgByRow.at(row)))) {
        if (++wrong <= 5) ADD_FAILURE() << "cell " << row << "," << column << ": " << int(cell.fg);
      }
    }
  }
}

// What the roles are in each profile.
struct ProfileCase {
  // Handed to ScriptRun as the start-up word. An empty word means the colour profile, which is why
  // the printers and the test names look at its first character.
  const char* word;
  int yellow, lightBlue, green, cyan, red, white;
};
// GoogleTest finds this by argument-dependent lookup and uses it to describe the parameter;
// without it the struct would be printed as raw bytes.
void PrintTo(const ProfileCase& profile, std::ostream* out) {
  *out << (profile.word[0] ? "monochrome" : "colour");
}
const ProfileCase kColourProfile{"", pc::Yellow, pc::LightBlue, pc::Green,
                                 pc::Cyan, pc::Red, pc::LightGrey};
// Every role is the same light grey here, so frame and text are expected alike and a colour left
// over from the other profile fails the test.
const ProfileCase kMonoProfile{"M", pc::LightGrey, pc::LightGrey, pc::LightGrey,
                               pc::LightGrey, pc::LightGrey, pc::LightGrey};

// ---- files ----

// A sample area whose entry k has the mode file name `name` (the rest as the samples).
void writeAreaWithEntry(const TempDir& dir, int area, int k, const std::string& name) {
  // `k` counts from 1 as the function keys do, hence the k - 1 below. The whole area file is
  // rewritten, so call this after writeSampleMenus, which would otherwise put the sample name
  // back.
  Submenu submenu = test::sampleSubmenu(area);
  submenu.entries[k - 1].modeFileName = name;
  dir.write(submenuFileName(area), test::submenuBytes(submenu));
}

void makeExecutable(const TempDir& dir, const std::string& name) {
  // The given permissions replace the old ones: read, write and execute for the owner, read and
  // execute for everyone else (0755). The script could not be started without the execute bits.
  fs::permissions(dir.path() / name, fs::perms::owner_all | fs::perms::group_read |
                                         fs::perms::group_exec | fs::perms::others_read |
                                         fs::perms::others_exec);
}

// A stand-in host that appends "NAME:" and the selection file it finds (or "none") to
// host.log, then runs the shell lines `extraLines`.
void writeRecordingHost(const TempDir& dir, const std::string& name,
                        const std::string& selectionFile, const std::string& extraLines = "") {
  // The name is printed without a line end so that the selection follows on the same line:
  // "FS4:A1_1    ." when the file exists. When cat fails, its message is dropped and the `||`
  // branch gives "FS4:none". The log is appended to, so several flights show in order.
  dir.write(name, "#!/bin/sh\nprintf '" + name + ":' >> host.log\ncat " + selectionFile +
                      " >> host.log 2>/dev/null || printf 'none\\r\\n' >> host.log\n" + extraLines);
  makeExecutable(dir, name);
}

// The submenu screen's sample: odd title length, an empty description, one of 68 characters
// and a deleted entry; the mode file names appear nowhere in the descriptions.
Submenu weatherArea() {
  Submenu weather;
  weather.title = "WEATHER";
  const char* descriptions[9] = {
      "MORNING FOG OVER THE ESTUARY",
      "GUSTY WIND ON FINAL",
      "LIGHT ICING IN CLOUD",
      "",
      "SNOW SHOWERS",
      "WIND SHEAR ON THE APPROACH",
      "DUSK WITH HAZE",
      "SIXTY-EIGHT CHARACTERS OF DESCRIPTION END IN COLUMN 78 OF THE SCREEN",
      ""};
  for (int k = 1; k <= 9; ++k) {
    // Entries 1 to 8 are named MODE1 to MODE8 and the ninth holds the deleted marker. Entry 4 has
    // a name but no description, so an empty description is tested apart from a deleted entry.
    weather.entries[k - 1] = {k == 9 ? std::string(DELETED_MARKER) : "MODE" + std::to_string(k),
                              descriptions[k - 1]};
  }
  return weather;
}

// The route in force was told what failed, on which file and why.
void expectFailure(const Session& session, Operation operation, const std::string& file,
                   int error) {
  // Stops this helper before an empty optional is read. It returns from the helper alone; the
  // calling test goes on.
  ASSERT_TRUE(session.failure.has_value());
  EXPECT_EQ(session.failure->operation(), operation);
  EXPECT_EQ(session.failure->file(), file);
  EXPECT_EQ(session.failure->error(), error) << session.failure->what();
}

// ---- each screen against its picture, in both profiles ----

class SelectorScreens : public ::testing::TestWithParam<ProfileCase> {
 protected:
  // `dir` is declared below but is built before this body runs, so each test starts with a full
  // set of sample menus and changes just the file it is about.
  SelectorScreens() { test::writeSampleMenus(dir); }
  TempDir dir;
};

TEST_P(SelectorScreens, MainMenu) {
  ScriptRun run(GetParam().word);
  ASSERT_EQ(run.run(), Outcome::Waiting);
  EXPECT_EQ(screenPicture(run.screen()), fixture("main_menu.txt"));
  expectFramedColours(run.screen(), GetParam().lightBlue, GetParam().yellow, 25);
  // While the menu waits, the failure route in force is the one for submenu files. Comparing the
  // function pointer checks this without provoking a failure.
  EXPECT_EQ(run.session.route.run, &missingSubmenuRoute);
}

TEST_P(SelectorScreens, SubmenuScreenShowsDescriptionsOnly) {
  const Submenu weather = weatherArea();
  dir.write("SUBMENU3.DAT", test::submenuBytes(weather));
  ScriptRun run(GetParam().word);
  run.terminal.feedFunctionKey(3);
  ASSERT_EQ(run.run(), Outcome::Waiting);
  const std::string picture = screenPicture(run.screen());
  EXPECT_EQ(picture, fixture("submenu_screen.txt"));
  for (const ModeEntry& entry : weather.entries) {
    // Every name searched for is non-empty, as it has to be: find() reports an empty string at
    // position 0, and the check would then fail on a correct picture.
    EXPECT_EQ(picture.find(entry.modeFileName), std::string::npos) << entry.modeFileName;
  }
  expectFramedColours(run.screen(), GetParam().cyan, GetParam().green, 5);
  EXPECT_EQ(run.session.route.run, &missingSubmenuRoute);
}

TEST_P(SelectorScreens, LoadingScreenWhileTheHostRuns) {
  dir.write("A1_1.MOD", "");
  writeRecordingHost(dir, "FS4", "CF.FS4");
  ProbeRun run(GetParam().word);
  run.terminal.feedFunctionKey(1);
  run.terminal.feedFunctionKey(1);
  ASSERT_EQ(run.run(), Outcome::Waiting);
  // Keys typed ahead are taken without showing the screens between; the host's start shows
  // the loading screen, and the main menu follows with nothing in between.
  ASSERT_EQ(run.terminal.shown.size(), 2u);
  // Lines are indexed from 0 and screen rows from 1, so expected[9] is row 10. The 27 blanks put
  // the text in column 28, and the untouched empty strings demand that the other rows are blank.
  std::vector<std::string> expected(kRows);
  expected[9] = std::string(27, ' ') + "Loading Flight Simulator";
  EXPECT_EQ(screenLines(run.terminal.shown[0]), expected);
  expectRowColours(run.terminal.shown[0], {{10, GetParam().white}});
  EXPECT_EQ(screenPicture(run.terminal.shown[1]), fixture("main_menu.txt"));
}

TEST_P(SelectorScreens, ModeMissing) {
  // The name is changed to CIRCUIT and no CIRCUIT.MOD is made, so the launch fails on the mode
  // file. The recorded failure carries the full file name, while the screen shows the name without
  // its extension.
  writeAreaWithEntry(dir, 1, 1, "CIRCUIT");
  ScriptRun run(GetParam().word);
  run.terminal.feedFunctionKey(1);
  run.terminal.feedFunctionKey(1);
  ASSERT_EQ(run.run(), Outcome::Waiting);
  EXPECT_EQ(screenPicture(run.screen()), fixture("mode_missing.txt"));
  expectRowColours(run.screen(),
                   {{10, GetParam().red}, {12, GetParam().red}, {16, GetParam().white}});
  expectFailure(run.session, Operation::Open, "CIRCUIT.MOD", ENOENT);
}

TEST_P(SelectorScreens, MissingSubmenu) {
  // Area 7 is the last title the main menu needs, and no key is fed: the missing file is noticed
  // while the menu is being built.
  fs::remove(dir.path() / "SUBMENU7.DAT");
  ScriptRun run(GetParam().word);
  ASSERT_EQ(run.run(), Outcome::Waiting);
  EXPECT_EQ(screenPicture(run.screen()), fixture("missing_submenu.txt"));
  expectRowColours(run.screen(),
                   {{10, GetParam().red}, {12, GetParam().red}, {17, GetParam().white}});
  expectFailure(run.session, Operation::Open, "SUBMENU7.DAT", ENOENT);
}

TEST_P(SelectorScreens, GeneralError) {
  // The host file has to exist. A missing host takes another path, where the shell reports it and
  // the menu comes back, and the refusal in ProbeTerminal would not be reached.
  writeRecordingHost(dir, "FS4", "CF.FS4");
  ProbeRun run(GetParam().word);
  run.terminal.refusePrograms = true;
  run.terminal.feedFunctionKey(8);
  ASSERT_EQ(run.run(), Outcome::Waiting);
  EXPECT_EQ(screenPicture(run.screen()), fixture("general_error.txt"));
  expectRowColours(run.screen(),
                   {{10, GetParam().red}, {12, GetParam().red}, {15, GetParam().white}});
  expectFailure(run.session, Operation::Run, "FS4", EAGAIN);
}

INSTANTIATE_TEST_SUITE_P(SelectorProfiles, SelectorScreens,
                         ::testing::Values(kColourProfile, kMonoProfile), [](const auto& info) {
                           // GoogleTest needs a unique name of letters, digits or underscores for
                           // each parameter, and the empty start-up word would not do.
                           return std::string(info.param.word[0] ? "Mono" : "Colour");
                         });

// ---- the main menu's titles and the submenu screen's title column ----

TEST(SelectorMainMenu, TitlesFollowTheFieldRules) {
  struct Case {
    std::string firstLine, shown;
  };
  const Case cases[] = {
      {"LEFT,RIGHT", "LEFT"},
      {" \t  PADDED   ", "PADDED"},
      {"", ""},
      {std::string(40, 'T'), std::string(40, 'T')},  // the editor's longest ends in column 70
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.firstLine);
    TempDir dir;
    test::writeSampleMenus(dir);
    dir.write("SUBMENU4.DAT", c.firstLine + "\r\n");  // only its title is read
    ScriptRun run;
    ASSERT_EQ(run.run(), Outcome::Waiting);
    // F1 is on row 5 and the labels are two rows apart, so F4 is on row 11, index 10. The widths
    // add up to 80: frame 1, blanks 23, label 6, title and padding 49, frame 1. The title of 40
    // fills columns 31 to 70 and leaves nine blanks.
    EXPECT_EQ(screenLines(run.screen())[10], "║" + std::string(23, ' ') + "F4:   " + c.shown +
                                                 std::string(49 - c.shown.size(), ' ') + "║");
  }
}

struct TitleColumn {
  int length, column;
};
void PrintTo(const TitleColumn& c, std::ostream* out) {
  *out << "length " << c.length << ", column " << c.column;
}

class SelectorSubmenuTitle : public ::testing::TestWithParam<TitleColumn> {};

TEST_P(SelectorSubmenuTitle, StartsInTheRoundedColumn) {
  const auto [length, column] = GetParam();
  std::string title;
  // The letters run through the alphabet in order, so a title that is shifted, cut or wrapped at
  // the wrong place no longer matches; a repeated letter would hide that.
  for (int i = 0; i < length; ++i) title += static_cast<char>('A' + i % 26);
  TempDir dir;
  test::writeSampleMenus(dir);
  Submenu area = test::sampleSubmenu(2);
  area.title = title;
  dir.write("SUBMENU2.DAT", test::submenuBytes(area));
  ScriptRun run;
  run.terminal.feedFunctionKey(2);
  ASSERT_EQ(run.run(), Outcome::Waiting);

  // Row 2 has 81 - column cells from the title's start to the right edge. Length 21 at column 30
  // fits whole; length 100 at column 1 gives min(100, 80) = 80 and leaves 20 characters for row 3.
  const int onRow2 = std::min(length, kColumns + 1 - column);
  std::string expectedRow2 = std::string(column - 1, ' ') + title.substr(0, onRow2);
  expectedRow2.resize(kColumns, ' ');
  // The title is written over the frame. The left frame cell survives if the title starts right of
  // column 1, the right one if it ends before column 80. Length 79 at column 1 covers the left one
  // alone, length 100 both.
  if (column > 1) expectedRow2.front() = char(186);
  if (column - 1 + onRow2 < kColumns) expectedRow2.back() = char(186);
  EXPECT_EQ(run.screen().rowBytes(2), expectedRow2);
  if (length > onRow2) {  // too long for the formula: from column 1, on into row 3
    EXPECT_EQ(textAt(run.screen(), 3, 1, length - onRow2), title.substr(onRow2));
  }
  EXPECT_EQ(textAt(run.screen(), 5, 5, 21), "F1:   DESCRIPTION 2_1");  // still the submenu screen
}

// The expected columns are 40 less half the length, with halves rounded to the even number and
// nothing below column 1. Length 5 gives 2.5, rounded to 2, so column 38; length 7 gives 3.5,
// rounded to 4, so column 36. Length 79 would give column 0 and starts in column 1 instead. Odd
// lengths on both sides of a half tell this rounding from plain rounding up or down.
INSTANTIATE_TEST_SUITE_P(
    SelectorTitleLengths, SelectorSubmenuTitle,
    ::testing::Values(TitleColumn{0, 40}, TitleColumn{1, 40}, TitleColumn{2, 39},
                      TitleColumn{3, 38}, TitleColumn{5, 38}, TitleColumn{7, 36},
                      TitleColumn{21, 30}, TitleColumn{29, 26}, TitleColumn{30, 25},
                      TitleColumn{31, 24}, TitleColumn{39, 20}, TitleColumn{40, 20},
                      TitleColumn{78, 1}, TitleColumn{79, 1}, TitleColumn{100, 1}),
    [](const auto& info) { return "Length" + std::to_string(info.param.length); });

// ---- keys ----

// Keys that are none of F1..F10.
std::vector<KeyName> foreignKeys() {
  // Besides ordinary keys, the list has close neighbours of F1 to F10: F11, F12 and function keys
  // with Shift, Ctrl or Alt. Code that looked at the key's number and not at the modifier would
  // take them for menu keys. Ctrl-C is here as well, since it must not end the program.
  return {characterKey('a'),          characterKey('Y'),
          characterKey(key::Enter),   characterKey(key::Escape),
          characterKey(' '),          characterKey(key::CtrlC),
          extendedKey(scan::Up),      extendedKey(scan::Home),
          extendedKey(scan::F11),     extendedKey(scan::F12),
          extendedKey(scan::ShiftF1), extendedKey(scan::CtrlF1 + 9),
          extendedKey(scan::AltF1),   extendedKey(scan::altLetter('X'))};
}

TEST(SelectorKeys, ForeignKeysAreIgnoredWithoutARedraw) {
  struct Case {
    const char* screen;
    int openWith;
    int titleColumn;
    const char* title;
  };
  TempDir dir;
  test::writeSampleMenus(dir);
  for (const Case& c : {Case{"main menu", 0, 25, "FLIGHT SIMULATOR MODE SELECTOR"},
                        Case{"submenu screen", 3, 37, "AREA 3"}}) {
    SCOPED_TRACE(c.screen);
    ProbeRun run;
    run.terminal.markOn = &run.console.screenModel();
    // This key is typed ahead, without kLater, so the main menu is passed over and the first
    // screen shown, the one that gets the mark, is the submenu screen. Zero stays on the main
    // menu.
    if (c.openWith) run.terminal.feedFunctionKey(c.openWith);
    for (const KeyName& key : foreignKeys()) run.terminal.feed(key, kLater);
    ASSERT_EQ(run.run(), Outcome::Waiting);
    // Proves that the keys were really taken; an unread script would leave the screen unchanged as
    // well.
    EXPECT_TRUE(run.terminal.scriptDone());
    EXPECT_EQ(textAt(run.terminal.shown.front(), 2, c.titleColumn, std::strlen(c.title)), c.title);
    // The first copy was made before the mark, so it is added here by hand. If any of the keys had
    // caused a redraw, the '#' would be gone from the live screen and row 12 would differ.
    ScreenModel expected = run.terminal.shown.front();
    expected.writeCell(ProbeTerminal::kMarkRow, ProbeTerminal::kMarkColumn, '#');
    for (int row = 1; row <= kRows; ++row) {
      EXPECT_EQ(run.screen().rowBytes(row), expected.rowBytes(row)) << "row " << row;
    }
  }
}

TEST(SelectorKeys, MainMenuF10ClearsInYellowAndEnds) {
  TempDir dir;
  test::writeSampleMenus(dir);
  ScriptRun run;
  for (const KeyName& key : foreignKeys()) run.terminal.feed(key);
  run.terminal.feedFunctionKey(10);
  ASSERT_EQ(run.run(), Outcome::Ended);
  for (int row = 1; row <= kRows; ++row) {
    for (int column = 1; column <= kColumns; ++column) {
      // Compares character, foreground and background together. ASSERT stops at the first wrong
      // cell, so a screen that was not cleared gives one message.
      ASSERT_EQ(run.screen().cell(row, column), (Cell{' ', 14, 0})) << row << "," << column;
    }
  }
  EXPECT_TRUE(run.terminal.programsRun().empty());
}

TEST(SelectorKeys, SubmenuF10GoesBackToTheMainMenuAndWritesNothing) {
  TempDir dir;
  test::writeSampleMenus(dir);
  ScriptRun run;
  run.terminal.feedFunctionKey(5);
  for (const KeyName& key : foreignKeys()) run.terminal.feed(key);
  run.terminal.feedFunctionKey(10);
  // F10 ends the program from the main menu but here leaves it waiting, so the outcome itself
  // shows which screen took the key.
  ASSERT_EQ(run.run(), Outcome::Waiting);
  EXPECT_EQ(screenPicture(run.screen()), fixture("main_menu.txt"));
  EXPECT_EQ(run.session.working.selectedArea, 0);  // the working variables were reset
  EXPECT_FALSE(dir.exists("CF.FS4"));
  EXPECT_TRUE(run.terminal.programsRun().empty());
}

TEST(SelectorKeys, EachAreaKeyOpensItsAreaAndEachEntryKeyLaunchesItsEntry) {
  TempDir dir;
  test::writeSampleMenus(dir);
  // Makes mode files for all 63 entries, so that no launch below can stop at a missing one and a
  // wrong area or entry would show in the selection file.
  for (int area = 1; area <= 7; ++area) {
    for (int k = 1; k <= 9; ++k)
      dir.write("A" + std::to_string(area) + "_" + std::to_string(k) + ".MOD", "");
  }
  for (int area = 1; area <= 7; ++area) {
    ScriptRun run;
    run.terminal.feedFunctionKey(area);
    ASSERT_EQ(run.run(), Outcome::Waiting);
    EXPECT_EQ(textAt(run.screen(), 2, 37, 6), "AREA " + std::to_string(area));
  }
  for (int k = 1; k <= 9; ++k) {
    ScriptRun run;
    // The launch runs up to the host's start without executing anything; the selection file is
    // what this loop checks. "A6_3" is four characters, so four blanks follow before the dot.
    run.terminal.setExecutePrograms(false);
    run.terminal.feedFunctionKey(6);
    run.terminal.feedFunctionKey(k);
    ASSERT_EQ(run.run(), Outcome::Waiting);
    EXPECT_EQ(dir.read("CF.FS4"), "A6_" + std::to_string(k) + "    .\r\n");
  }
}

// ---- the launch and the selection file ----

TEST(SelectorLaunch, SelectionFileHoldsTheNameAsStoredBlankFilledToEight) {
  struct Case {
    std::string storedLine, modeFile, selection;
  };
  // Eight is a minimum width, not a limit: ABC gets five blanks, EIGHTCHR none, and the ten
  // characters of TENCHARSXY are kept whole. Blanks around the stored name are dropped before the
  // filling. The file lookup ignores case, but the selection keeps the stored spelling. An empty
  // or deleted name is launched like any other when a matching mode file exists.
  const Case cases[] = {
      {"CIRCUIT", "CIRCUIT.MOD", "CIRCUIT .\r\n"},
      {"ABC", "ABC.MOD", "ABC     .\r\n"},
      {"EIGHTCHR", "EIGHTCHR.MOD", "EIGHTCHR.\r\n"},
      {"TENCHARSXY", "TENCHARSXY.MOD", "TENCHARSXY.\r\n"},
      {"circuit", "circuit.MOD", "circuit .\r\n"},
      {"circuit", "CIRCUIT.MOD", "circuit .\r\n"},  // found as the old file system finds it
      {"  PADDED  ", "PADDED.MOD", "PADDED  .\r\n"},
      {"", ".MOD", "        .\r\n"},
      {"........", ".........MOD", ".........\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("\"" + c.storedLine + "\" with " + c.modeFile);
    TempDir dir;
    test::writeSampleMenus(dir);
    writeAreaWithEntry(dir, 4, 2, c.storedLine);
    dir.write(c.modeFile, "");
    // At 300 bytes it is far longer than any new selection, so a write that did not cut the file
    // would leave x's behind.
    dir.write("CF.FS4", std::string(300, 'x'));  // an older, longer selection is replaced
    ScriptRun run;
    run.terminal.setExecutePrograms(false);
    run.terminal.feedFunctionKey(4);
    run.terminal.feedFunctionKey(2);
    ASSERT_EQ(run.run(), Outcome::Waiting);
    EXPECT_EQ(dir.read("CF.FS4"), c.selection);
    EXPECT_EQ(screenPicture(run.screen()), fixture("main_menu.txt"));
  }
}

TEST(SelectorLaunch, EachVersionWritesItsOwnSelectionFileAndStartsItsOwnHost) {
  struct Case {
    const char* word;
    const char* written;
    const char* untouched;
    const char* host;
  };
  // The word "m3" joins two settings, monochrome and version 3, and is in lower case, so it also
  // checks that letters are accepted either way.
  for (const Case& c :
       {Case{"", "CF.FS4", "CF.FS3", "FS4"}, Case{"m3", "CF.FS3", "CF.FS4", "FS3"}}) {
    SCOPED_TRACE(c.word);
    TempDir dir;
    test::writeSampleMenus(dir);
    dir.write("A1_1.MOD", "");
    dir.write(c.untouched, "OTHER VERSION'S\r\n");
    writeRecordingHost(dir, "FS3", "CF.FS3");
    writeRecordingHost(dir, "FS4", "CF.FS4");
    ScriptRun run(c.word);
    run.terminal.setExecutePrograms(false);
    run.terminal.feedFunctionKey(1);
    run.terminal.feedFunctionKey(1);
    ASSERT_EQ(run.run(), Outcome::Waiting);
    EXPECT_EQ(dir.read(c.written), "A1_1    .\r\n");
    EXPECT_EQ(dir.read(c.untouched), "OTHER VERSION'S\r\n");
    ASSERT_EQ(run.terminal.programsRun().size(), 1u);
    // Programs are recorded even though they are not executed. The host gets its own name as its
    // one argument and nothing about the selection, which it must read from the file.
    EXPECT_EQ(run.terminal.programsRun()[0], std::vector<std::string>{c.host});
  }
}

TEST(SelectorLaunch, F8StartsTheHostWithoutTestingOrWriting) {
  TempDir dir;
  test::writeSampleMenus(dir);
  writeRecordingHost(dir, "FS4", "CF.FS4");
  ScriptRun run;
  run.terminal.feedFunctionKey(8);
  ASSERT_EQ(run.run(), Outcome::Waiting);
  // The host itself looked for the selection file and logged "none", so none existed at the moment
  // it started, not merely after the run.
  EXPECT_EQ(dir.read("host.log"), "FS4:none\r\n");
  EXPECT_FALSE(dir.exists("CF.FS4"));
  EXPECT_EQ(screenPicture(run.screen()), fixture("main_menu.txt"));
}

// ---- the failure routes ----

TEST(SelectorRoutes, ModeMissingShowsTheNameAsHeldThenAnyKeyBringsTheMainMenu) {
  struct Case {
    const char* what;
    std::string storedLine, shownName;
    // F10 and F3 would end the program or open area 3 on the main menu. Used here they must just
    // dismiss the report, so the key may not be passed on to the menu that follows.
    KeyName dismissWith;
  };
  const Case cases[] = {
      {"absent", "CIRCUIT", "CIRCUIT", characterKey('x')},
      {"lower case", "circuit", "circuit", functionKey(10)},
      {"empty name", "", "", characterKey(key::Enter)},
      {"deleted", "........", "........", functionKey(3)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    test::writeSampleMenus(dir);
    writeAreaWithEntry(dir, 5, 9, c.storedLine);
    writeRecordingHost(dir, "FS4", "CF.FS4");
    ProbeRun run;
    run.terminal.feedFunctionKey(5);
    run.terminal.feedFunctionKey(9);
    run.terminal.feed(c.dismissWith, kLater);
    ASSERT_EQ(run.run(), Outcome::Waiting);

    // The last screen shown is the main menu after the key, so the report is the one before it.
    // With fewer than two screens the index is out of range and at() throws instead of reading
    // past the vector.
    const ScreenModel& failure = run.terminal.shown.at(run.terminal.shown.size() - 2);
    std::vector<std::string> expected(kRows);
    expected[9] =
        "        THE MODE FILE " + c.shownName + " DOES NOT EXIST.  EITHER CREATE ONE FROM";
    expected[11] = "        WITHIN FLIGHT SIMULATOR OR CORRECT YOUR MENU FILENAME.";
    expected[15] = std::string(24, ' ') + "HIT ANY KEY TO RETURN TO MENU";
    EXPECT_EQ(screenLines(failure), expected);
    EXPECT_EQ(screenPicture(run.screen()), fixture("main_menu.txt"));  // not the submenu screen
    EXPECT_EQ(run.session.route.run, &missingSubmenuRoute);
    EXPECT_FALSE(dir.exists("host.log"));
  }
}

// A selection file that cannot be opened, written or closed is reported as that, in the
// layout of the could-not-be-saved report; the host is not started and a key brings the
// main menu.
class SelectorSelectionFile : public ::testing::Test {
 protected:
  // Both hosts are present and the mode file exists, so the selection file is the one thing left
  // to fail, and a host started by mistake would leave a host.log.
  SelectorSelectionFile() {
    test::writeSampleMenus(dir);
    dir.write("A1_1.MOD", "");
    writeRecordingHost(dir, "FS3", "CF.FS3");
    writeRecordingHost(dir, "FS4", "CF.FS4");
  }

  // Launches entry 1 of area 1 and checks the report on `name` with its `cause`, then the
  // main menu.
  static ::testing::AssertionResult reported(const std::string& word, const std::string& name,
                                             const std::string& cause = kOtherCause) {
    ProbeRun run(word);
    run.terminal.feedFunctionKey(1);
    run.terminal.feedFunctionKey(1);
    run.terminal.feed(characterKey('x'), kLater);
    // Checked first because the report is taken from the second-last screen. The two screens are
    // the report and the menu that follows the key.
    if (run.run() != Outcome::Waiting || run.terminal.shown.size() < 2) {
      return ::testing::AssertionFailure() << "the program did not wait twice";
    }
    const ScreenModel& report = run.terminal.shown.at(run.terminal.shown.size() - 2);
    std::vector<std::string> expected(kRows);
    expected[9] = "        THE SELECTION FILE " + name + " COULD NOT BE WRITTEN.";
    expected[11] = "        " + cause;
    expected[15] = std::string(24, ' ') + "HIT ANY KEY TO RETURN TO MENU";
    if (screenLines(report) != expected) {
      return ::testing::AssertionFailure() << test::screenPicture(report);
    }
    expectRowColours(report, {{10, 4}, {12, 4}, {16, 7}});
    if (screenPicture(run.screen()) != fixture("main_menu.txt")) {
      return ::testing::AssertionFailure() << "no main menu after the key";
    }
    if (!run.terminal.programsRun().empty() || fs::exists("host.log")) {
      return ::testing::AssertionFailure() << "the host was started";
    }
    return ::testing::AssertionSuccess();
  }

  static constexpr const char* kOtherCause =
      "CHECK THAT THE DISK HAS ROOM AND THAT THE FILE MAY BE WRITTEN.";
  TempDir dir;
};

TEST_F(SelectorSelectionFile, OneThatCannotBeOpenedIsReportedUnderItsOwnName) {
  struct Case {
    const char* word;
    const char* name;
    bool directory;  // else a read-only file
    const char* cause;
  };
  for (const Case& c : {Case{"", "CF.FS4", true, kOtherCause},
                        Case{"3", "CF.FS3", false,
                             "YOU MAY NOT WRITE THIS FILE OR ITS DIRECTORY."}}) {
    SCOPED_TRACE(c.name);
    if (c.directory) {
      // A directory standing under the file's name makes opening it for writing fail, and the
      // report gives the general cause.
      fs::create_directory(dir.path() / c.name);
    } else {
      // The content has to be written before the permission is taken away. It is read again after
      // the report to show that the refused launch left it alone.
      dir.write(c.name, "OLD\r\n");
      fs::permissions(dir.path() / c.name, fs::perms::owner_read);
    }
    EXPECT_TRUE(reported(c.word, c.name, c.cause));
    if (!c.directory) {
      EXPECT_EQ(dir.read(c.name), "OLD\r\n");
    }
  }
}

TEST_F(SelectorSelectionFile, OneThatCannotBeWrittenAfterTheLoadingScreenIsReported) {
  dir.write("CF.FS4", "OLD SELECTION\r\n");
  // A file size limit below the selection's 11 bytes fails the write at the close.
  EXPECT_TRUE(test::inChild([] {
    // By default this signal ends the process when a write passes the limit. Ignored, it lets the
    // write fail with an error that the program can report.
    signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{4, 4};
    return setrlimit(RLIMIT_FSIZE, &limit) == 0 && reported("", "CF.FS4");
  }));
  // The failed write must leave the earlier selection whole, neither emptied nor cut to the four
  // bytes the limit allows.
  EXPECT_EQ(dir.read("CF.FS4"), "OLD SELECTION\r\n");
}

TEST_F(SelectorSelectionFile, OneThatIsALinkPlantedByAnotherUserIsReported) {
  if (!test::runningAsRoot()) GTEST_SKIP() << "planting another user's link needs root";
  dir.write("TARGET", "NOT A SELECTION\r\n");
  fs::create_symlink("TARGET", dir.path() / "CF.FS4");
  // lchown changes the owner of the link itself; chown would follow it and change TARGET, and the
  // link would still belong to the user running the test.
  ASSERT_EQ(lchown((dir.path() / "CF.FS4").c_str(), test::kNobody, test::kNobody), 0);
  EXPECT_TRUE(reported("", "CF.FS4", "IT IS A LINK THAT ANOTHER USER MADE.  IT WAS NOT FOLLOWED."));
  EXPECT_EQ(dir.read("TARGET"), "NOT A SELECTION\r\n");
  EXPECT_TRUE(fs::is_symlink(dir.path() / "CF.FS4"));
}

TEST(SelectorRoutes, MissingOrShortSubmenuFileEndsTheProgramAfterAKey) {
  struct Case {
    const char* what;
    int file;
    // No value means that the file is removed, while an empty string makes an empty file. The two
    // are reported differently: "missing" against "ends after 0 of 19 fields".
    std::optional<std::string> bytes;
    int openWith;
    std::string report;  // after "modemenu: "
  };
  std::string eighteenLines = test::submenuBytes(test::sampleSubmenu(4));
  // A full file has 19 fields: the title and nine pairs of name and description. Erasing from the
  // last description to the end leaves 18, so the title can still be read and the fault appears
  // when the area is opened.
  eighteenLines.erase(eighteenLines.rfind("DESCRIPTION 4_9\r\n"));
  const Case cases[] = {
      {"first file missing", 1, std::nullopt, 0, "SUBMENU1.DAT: missing"},
      {"last file missing", 7, std::nullopt, 0, "SUBMENU7.DAT: missing"},
      {"empty file", 3, "", 0, "SUBMENU3.DAT: ends after 0 of 19 fields"},
      {"only blanks", 6, "   ", 0, "SUBMENU6.DAT: ends after 0 of 19 fields"},
      {"18 lines, opened with F4", 4, eighteenLines, 4, "SUBMENU4.DAT: ends after 18 of 19 fields"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    test::writeSampleMenus(dir);
    if (c.bytes) {
      dir.write(submenuFileName(c.file), *c.bytes);
    } else {
      fs::remove(dir.path() / submenuFileName(c.file));
    }
    ProbeRun run;
    // Fed with kLater so that the main menu is shown first and can be checked as shown.front().
    // Typed ahead, the key would lead straight to the failure screen.
    if (c.openWith) run.terminal.feedFunctionKey(c.openWith, kLater);
    run.terminal.feed(characterKey('q'), kLater);
    ASSERT_EQ(run.run(), Outcome::Ended);
    ASSERT_GE(run.terminal.shown.size(), 1u);
    if (c.openWith) {  // the main menu, which reads only the first line, still came up
      EXPECT_EQ(screenLines(run.terminal.shown.front())[10],
                "║" + std::string(23, ' ') + "F4:   AREA 4" + std::string(43, ' ') + "║");
    }
    EXPECT_EQ(screenPicture(run.terminal.shown.back()), fixture("missing_submenu.txt"));
    EXPECT_EQ(screenPicture(run.screen()), std::string(kRows, '\n'));  // cleared at the end
    EXPECT_EQ(run.end.status, 1);
    EXPECT_EQ(run.end.report, "modemenu: " + c.report + " (modemenu --check tells more)");
  }
}

// A host that exists but cannot be started is reported as that whatever the key that
// launched it, never as a missing mode; --check could not tell more about it.
TEST(SelectorRoutes, HostThatCannotStartTakesTheGeneralErrorRouteAfterAKey) {
  // One round starts the host directly with F8, the other launches entry 9 of area 5, whose mode
  // file exists. Both must end in the same report.
  for (const std::vector<int>& keys : {std::vector<int>{8}, std::vector<int>{5, 9}}) {
    SCOPED_TRACE(keys.size() == 1 ? "F8" : "a launch");
    TempDir dir;
    test::writeSampleMenus(dir);
    writeAreaWithEntry(dir, 5, 9, "CIRCUIT");
    dir.write("CIRCUIT.MOD", "");
    writeRecordingHost(dir, "FS4", "CF.FS4");
    ProbeRun run("M");
    run.terminal.refusePrograms = true;
    for (int key : keys) run.terminal.feedFunctionKey(key);
    // F8 would start the host if it reached a main menu. Here it dismisses the report and the
    // program ends, with the status and message checked below.
    run.terminal.feedFunctionKey(8, kLater);
    ASSERT_EQ(run.run(), Outcome::Ended);
    EXPECT_EQ(screenPicture(run.terminal.shown.back()), fixture("general_error.txt"));
    EXPECT_EQ(screenPicture(run.screen()), std::string(kRows, '\n'));
    EXPECT_EQ(run.end.status, 1);
    EXPECT_EQ(run.end.report,
              "modemenu: FS4: could not be started: Resource temporarily unavailable");
    EXPECT_FALSE(dir.exists("host.log"));
  }
}

// ---- the host ----

TEST(SelectorHost, FlightAfterFlightTheMenuComesBackFromItsTopInTheStartUpSettings) {
  struct Case {
    const char* word;
    const char* host;
    const char* selection;
    const char* other;
    int frameFg;
  };
  for (const Case& c :
       {Case{"", "FS4", "CF.FS4", "FS3", 9}, Case{"M3", "FS3", "CF.FS3", "FS4", 7}}) {
    SCOPED_TRACE(c.word);
    TempDir dir;
    test::writeSampleMenus(dir);
    dir.write("A1_1.MOD", "");
    dir.write("A3_2.MOD", "");
    // The host renames area 7, which only a main menu read afresh can show.
    writeRecordingHost(dir, c.host, c.selection, "printf 'FLOWN\\r\\n' > SUBMENU7.DAT\n");
    // The other version's host is there too and would log its own name, so starting the wrong one
    // shows in the first characters of a log line.
    writeRecordingHost(dir, c.other, c.selection);
    ProbeRun run(c.word);
    // F1, F1 flies A1_1; F3, F2 flies A3_2; F8 flies again without a new selection, so the third
    // log line repeats A3_2. After each flight the next key is read by the main menu, which shows
    // that the program started again from its top.
    for (int key : {1, 1, 3, 2, 8}) run.terminal.feedFunctionKey(key, kLater);
    ASSERT_EQ(run.run(), Outcome::Waiting);

    const std::string flown = std::string(c.host) + ":";
    EXPECT_EQ(dir.read("host.log"),
              flown + "A1_1    .\r\n" + flown + "A3_2    .\r\n" + flown + "A3_2    .\r\n");
    EXPECT_FALSE(dir.exists(std::string(c.selection) == "CF.FS4" ? "CF.FS3" : "CF.FS4"));
    std::string expected = fixture("main_menu.txt");
    const std::string area7 = "F7:   AREA 7";
    // FLOWN is one letter shorter than AREA 7, so a blank is added to keep the twelve characters
    // and leave the right frame in its column.
    expected.replace(expected.find(area7), area7.size(), "F7:   FLOWN ");
    EXPECT_EQ(screenPicture(run.screen()), expected);
    EXPECT_EQ(run.screen().cell(1, 1).fg, c.frameFg);
    EXPECT_EQ(run.screen().cell(2, 25).fg, c.frameFg == 9 ? 14 : 7);
    EXPECT_EQ(run.session.settings.simulatorVersion, c.host == std::string("FS3") ? 3 : 4);
  }
}

TEST(SelectorHost, MissingHostIsReportedByTheShellAndTheMenuComesBack) {
  TempDir dir;
  test::writeSampleMenus(dir);
  dir.write("A2_2.MOD", "");
  {
    ScriptRun run;
    // These steps are called one by one because in a full run the main menu covers the shell's
    // message at once. Stopping after startHost leaves the message on the screen, and the returned
    // screen shows where the program would go next.
    setUpProfile(run.session);
    showLoadingScreen(run.session);
    Screen next = startHost(run.session);
    EXPECT_NE(screenPicture(run.screen()).find("Bad command or file name"), std::string::npos);
    EXPECT_EQ(next.run, &mainMenu);
  }
  ScriptRun run;
  // F8 tries the absent host, F2, F2 launches A2_2 and F8 tries once more. The script can be used
  // up only if the menu comes back after each failed start.
  for (int key : {8, 2, 2, 8}) run.terminal.feedFunctionKey(key);
  ASSERT_EQ(run.run(), Outcome::Waiting);
  EXPECT_TRUE(run.terminal.scriptDone());
  EXPECT_EQ(screenPicture(run.screen()), fixture("main_menu.txt"));
  // The selection is written before the host is looked for, so it stays on disk even though no
  // program was run.
  EXPECT_EQ(dir.read("CF.FS4"), "A2_2    .\r\n");
  EXPECT_TRUE(run.terminal.programsRun().empty());
}

}  // namespace
}  // namespace modemenu
