// The editor's hub screen and the overview of all areas with its directory listing.

#include <gtest/gtest.h>

#include <string>

#include "screens/failure_screens.h"
#include "test_support.h"

namespace modemenu {
namespace {

namespace pc = test::pc;

using test::screenPicture;
using test::textAt;
using Outcome = ScriptOutcome;
using test::fixture;
using test::coloured;

// Shared by the hub and overview tests: sample files for the areas and one scripted program. `dir`
// is declared before `run`, so it is constructed first and destroyed last.
class EditorTest : public ::testing::Test {
 protected:
  void SetUp() override { test::writeSampleMenus(dir); }
  // The editor main screen, reached by F9 on the main menu.
  Outcome openEditor() {
    run.terminal.feedFunctionKey(9);
    return run.run();
  }

  test::TempDir dir;
  ScriptRun<> run;
};

class EditorMain : public EditorTest {};

TEST_F(EditorMain, HubWithTheSevenTitlesInsideTheRedFrame) {
  ASSERT_EQ(openEditor(), Outcome::Waiting);
  const ScreenModel& screen = run.screen();
  EXPECT_EQ(screenPicture(screen), fixture("editor/main.txt"));
  EXPECT_TRUE(coloured(screen, 1, 1, 80, pc::Red, pc::Black));
  EXPECT_TRUE(coloured(screen, 25, 1, 80, pc::Red, pc::Black));
  EXPECT_TRUE(coloured(screen, 2, 26, 28, pc::Green, pc::Black));
  EXPECT_TRUE(coloured(screen, 17, 25, 12, pc::Green, pc::Black));
  EXPECT_TRUE(coloured(screen, 23, 25, 25, pc::Green, pc::Black));
  const DisplayProfile& p = run.session.working.profile;
  // The profile in the session must hold the same colours as the picture: green on black for text,
  // red on black for the frame.
  EXPECT_EQ((std::array{p.textFg, p.textBg, p.frameFg, p.frameBg}),
            (std::array{pc::Green, pc::Black, pc::Red, pc::Black}));
}

TEST_F(EditorMain, MonochromeHubIsGreyOnBlack) {
  // A separate program is started with "M"; the fixture's own is not used. The characters match
  // the colour version's fixture file, and the colours alone differ.
  ScriptRun mono("M");
  mono.terminal.feedFunctionKey(9);
  ASSERT_EQ(mono.run(), Outcome::Waiting);
  EXPECT_EQ(screenPicture(mono.screen()), fixture("editor/main.txt"));
  EXPECT_TRUE(coloured(mono.screen(), 1, 1, 80, pc::LightGrey, pc::Black));
  EXPECT_TRUE(coloured(mono.screen(), 5, 25, 12, pc::LightGrey, pc::Black));
}

TEST_F(EditorMain, OtherKeysChangeNothingAndF10GoesBackToTheMainMenu) {
  // F9 opens the hub, then keys that are none of its own.
  auto hubWithOtherKeys = [](ScriptRun<>& run) {
    run.terminal.feedFunctionKey(9);
    // The character 7 is not the key F7, so it must not load area 7; Enter and Escape do nothing
    // here either.
    run.terminal.type("a7\r\x1b");
    for (std::uint8_t code : {scan::Up, scan::Left, scan::Home, scan::F11}) {
      run.terminal.feed(extendedKey(code));
    }
  };

  ScriptRun unchanged;
  hubWithOtherKeys(unchanged);
  ASSERT_EQ(unchanged.run(), Outcome::Waiting);
  EXPECT_EQ(screenPicture(unchanged.screen()), fixture("editor/main.txt"));
  EXPECT_EQ(unchanged.session.working.editedSubmenu, 0);

  ScriptRun back;
  hubWithOtherKeys(back);
  back.terminal.feedFunctionKey(10);
  ASSERT_EQ(back.run(), Outcome::Waiting);
  EXPECT_EQ(textAt(back.screen(), 2, 25, 30), "FLIGHT SIMULATOR MODE SELECTOR");
  // The main menu's frame is light blue where the hub's is red, so the colour also shows which of
  // the two screens is up.
  EXPECT_TRUE(coloured(back.screen(), 1, 1, 80, pc::LightBlue, pc::Black));
}

TEST_F(EditorMain, EmptyAndLongTitlesAsTheMainMenuReadThem) {
  Submenu empty = test::sampleSubmenu(3);
  empty.title = "";
  dir.write("SUBMENU3.DAT", test::submenuBytes(empty));
  Submenu longer = test::sampleSubmenu(4);
  longer.title = std::string(50, 'L') + "NEXT";
  dir.write("SUBMENU4.DAT", test::submenuBytes(longer));
  ASSERT_EQ(openEditor(), Outcome::Waiting);
  // The label and 52 blanks cover columns 24 to 79, up to the frame in column 80.
  EXPECT_EQ(textAt(run.screen(), 9, 24, 56), " F3:" + std::string(52, ' '));
  // The title starts at column 31, so 50 letters reach column 80 and the remaining four wrap to
  // row 12. The hub shows more than the 40 characters that its title editor would store.
  EXPECT_EQ(textAt(run.screen(), 11, 31, 50), std::string(50, 'L'));
  EXPECT_EQ(textAt(run.screen(), 12, 1, 5), "NEXT ");  // on over the left border
  EXPECT_EQ(textAt(run.screen(), 12, 80, 1), "║");
}

TEST_F(EditorMain, AreaKeyLoadsThatAreaForTheEntryEditor) {
  for (int area = 1; area <= 7; ++area) {
    ScriptRun each;
    each.terminal.feedFunctionKey(9);
    each.terminal.feedFunctionKey(area);
    ASSERT_EQ(each.run(), Outcome::Waiting);
    EXPECT_EQ(each.session.working.editedSubmenu, area);
    Submenu loaded = each.session.working.loadedSubmenu;
    // The loaded area may hold an empty title when the hub already has the same text.
    // loadedTitle() supplies the right one in either case, and it is put into a copy, so the
    // session stays as it was.
    loaded.title = loadedTitle(each.session.working);
    EXPECT_EQ(loaded, test::sampleSubmenu(area));
    EXPECT_EQ(textAt(each.screen(), 2, 34, 11), "EDIT AREA " + std::to_string(area));
  }
}

// The loaded area's title is the one the hub shows, so it is held once, there; a title
// that changed in the file since the main menu read it is the area's own.
TEST_F(EditorMain, TheLoadedTitleIsHeldOnceWhereTheHubShowsTheSame) {
  ASSERT_EQ(openEditor(), Outcome::Waiting);
  run.terminal.feedFunctionKey(1);
  // Going on from the hub rather than from the main menu keeps the session as the first run left
  // it.
  ASSERT_EQ(run.runFrom(Screen{editorMainScreen}), Outcome::Waiting);
  const WorkingVariables& w = run.session.working;
  EXPECT_TRUE(w.loadedTitleShared);
  EXPECT_EQ(w.loadedSubmenu.title, "");
  EXPECT_EQ(loadedTitle(w), test::sampleSubmenu(1).title);
  EXPECT_EQ(textAt(run.screen(), 2, 34, 11), "EDIT AREA 1");

  Submenu renamed = test::sampleSubmenu(2);
  renamed.title = "RENAMED";
  // The file changes after the main menu has read its title. F10 then leads back to the hub and F2
  // loads area 2, so the title in the file and the one in `menuTitles` differ.
  dir.write("SUBMENU2.DAT", test::submenuBytes(renamed));
  run.terminal.feedFunctionKey(10);
  run.terminal.feedFunctionKey(2);
  ASSERT_EQ(run.runFrom(Screen{entryEditor}), Outcome::Waiting);
  EXPECT_FALSE(w.loadedTitleShared);
  EXPECT_EQ(loadedTitle(w), "RENAMED");
  // The hub's list keeps the old title; loading an area does not update it.
  EXPECT_EQ(w.menuTitles[1], test::sampleSubmenu(2).title);
  EXPECT_EQ(textAt(run.screen(), 2, 34, 12), "EDIT RENAMED");
}

// What the entry editor and the overview held is let go when the hub comes back.
TEST_F(EditorMain, TheHubLetsGoOfTheLoadedAreaAndTheOverview) {
  // The keys visit both screens: the hub, area 5, back to the hub, the overview, and back again.
  // The final F10 matters, since the release is checked after the hub has returned from the
  // overview.
  for (int key : {9, 5, 10, 9, 10}) run.terminal.feedFunctionKey(key);
  ASSERT_EQ(run.run(), Outcome::Waiting);
  const WorkingVariables& w = run.session.working;
  EXPECT_EQ(w.loadedSubmenu, Submenu{});
  EXPECT_FALSE(w.loadedTitleShared);
  for (const Submenu& area : w.overview) EXPECT_EQ(area, Submenu{});
  EXPECT_EQ(textAt(run.screen(), 2, 26, 28), "FLIGHT SIMULATOR MENU EDITOR");
}

TEST_F(EditorMain, AreaFileTooShortEndsTheProgramThroughTheMissingSubmenuScreen) {
  std::string bytes = test::submenuBytes(test::sampleSubmenu(4));
  // Finding the last occurrence cuts off just the ninth description, so the damage shows when F4
  // loads the whole area and not before.
  bytes.erase(bytes.rfind("DESCRIPTION"));  // 18 lines: the main menu reads only the first
  dir.write("SUBMENU4.DAT", bytes);
  run.terminal.feedFunctionKey(9);
  run.terminal.feedFunctionKey(4);
  ASSERT_EQ(run.run(), Outcome::Waiting);
  EXPECT_EQ(textAt(run.screen(), 10, 9, 35), "YOU ARE MISSING A SUBMENUx.DAT FILE");
  ScriptRun ending;
  // The first run stops at the message, which waits for a key. This one sends F1 as well, and the
  // program ends.
  for (int key : {9, 4, 1}) ending.terminal.feedFunctionKey(key);
  EXPECT_EQ(ending.run(), Outcome::Ended);
  EXPECT_EQ(dir.read("SUBMENU4.DAT"), bytes);
}

class EditorOverview : public EditorTest {
 protected:
  // The hub, drawn again with the titles of this fixture.
  static void expectHub(const ScreenModel& screen) {
    EXPECT_EQ(textAt(screen, 2, 26, 28), "FLIGHT SIMULATOR MENU EDITOR");
    EXPECT_EQ(textAt(screen, 7, 25, 11), "F2:   SHORT");
    EXPECT_EQ(textAt(screen, 23, 25, 25), "F10:  RETURN TO MAIN MENU");
    EXPECT_EQ(textAt(screen, 25, 1, 2), "╚═");
  }
  void SetUp() override {
    // The base class writes the sample files first; called later, it would overwrite the two areas
    // changed below.
    EditorTest::SetUp();
    Submenu second = test::sampleSubmenu(2);
    second.title = "SHORT";
    // Area 2 gets two special entries: one carrying the deleted marker, and one with a description
    // but no name.
    second.entries[0] = {std::string(DELETED_MARKER), ""};
    second.entries[1] = {"", "NO NAME"};
    dir.write("SUBMENU2.DAT", test::submenuBytes(second));
    Submenu third = test::sampleSubmenu(3);
    third.title = "A TITLE LONGER THAN EIGHT";
    dir.write("SUBMENU3.DAT", test::submenuBytes(third));
  }
  Outcome openOverview() {
    run.terminal.feedFunctionKey(9);
    // The first F9 belongs to the main menu and opens the hub; the second belongs to the hub and
    // opens the overview.
    run.terminal.feedFunctionKey(9);
    return run.run();
  }
};

TEST_F(EditorOverview, SevenStripsOfTitleStartsAndModeNames) {
  ASSERT_EQ(openOverview(), Outcome::Waiting);
  const ScreenModel& screen = run.screen();
  EXPECT_EQ(screenPicture(screen), fixture("editor/overview.txt"));
  EXPECT_TRUE(coloured(screen, 1, 19, 42, pc::Blue, pc::Black));
  // The strips are 12 columns apart: strip n starts at column 12 * n - 11, so the first is at 1,
  // the second at 13, the third at 25 and the seventh at 73.
  EXPECT_TRUE(coloured(screen, 3, 73, 8, pc::Cyan, pc::Black));
  EXPECT_TRUE(coloured(screen, 5, 25, 8, pc::Yellow, pc::Black));
  EXPECT_TRUE(coloured(screen, 6, 1, 8, pc::Yellow, pc::Black));
  EXPECT_TRUE(coloured(screen, 7, 13, 8, pc::Green, pc::Black));
  EXPECT_TRUE(coloured(screen, 23, 73, 4, pc::Green, pc::Black));
  EXPECT_TRUE(coloured(screen, 25, 1, 79, pc::LightGrey, pc::Black));
  // Column 80 of row 25 keeps the clear's blank in the hub's GREEN.
  EXPECT_EQ(screen.cell(25, 80), (Cell{' ', 2, 0}));
  // The key line on row 25 stops at column 79 and the picture must not have moved up while it was
  // drawn.
  EXPECT_EQ(screen.scrollCount(), 0u);
  EXPECT_EQ(run.session.working.overview[1].entries[1].description, "NO NAME");
}

TEST_F(EditorOverview, LeavesTheLoadedAreaAlone) {
  // An area is put into the session by hand and the overview is entered directly, so a change to
  // it could only come from the overview's own loading.
  run.session.working.loadedSubmenu = test::sampleSubmenu(5);
  ASSERT_EQ(run.runFrom(Screen{modeOverview}), Outcome::Waiting);
  EXPECT_EQ(run.session.working.loadedSubmenu, test::sampleSubmenu(5));
}

// Of each title the overview keeps only the start it shows.
TEST_F(EditorOverview, KeepsOnlyWhatItShowsOfEachTitle) {
  Submenu longTitle = test::sampleSubmenu(3);
  longTitle.title = std::string(5000, 'T');
  dir.write("SUBMENU3.DAT", test::submenuBytes(longTitle));
  ASSERT_EQ(openOverview(), Outcome::Waiting);
  EXPECT_EQ(run.session.working.overview[2].title, "TTTTTTTT");
  // The length alone would not show what is held: a string shortened in place may keep its buffer
  // of 5000 characters. The capacity shows that the long text was really let go.
  EXPECT_LT(run.session.working.overview[2].title.capacity(), 100u);
  EXPECT_EQ(textAt(run.screen(), 5, 25, 9), "TTTTTTTT ");
}

TEST_F(EditorOverview, OnlyF1AndF10AreKeys) {
  // F9 twice opens the overview, then keys that are none of its own.
  auto overviewWithOtherKeys = [](ScriptRun<>& run) {
    // The first two F9 open the overview. The third and the F2 are keys of other screens and must
    // have no effect here.
    for (int key : {9, 9, 9, 2}) run.terminal.feedFunctionKey(key);
    run.terminal.type("x\r");
  };

  ScriptRun unchanged;
  overviewWithOtherKeys(unchanged);
  ASSERT_EQ(unchanged.run(), Outcome::Waiting);
  EXPECT_EQ(screenPicture(unchanged.screen()), fixture("editor/overview.txt"));

  ScriptRun back;
  overviewWithOtherKeys(back);
  back.terminal.feedFunctionKey(10);
  ASSERT_EQ(back.run(), Outcome::Waiting);
  expectHub(back.screen());
}

TEST_F(EditorOverview, LongNameInTheLastStripWrapsAndScrollsFromRow24) {
  Submenu seventh = test::sampleSubmenu(7);
  // From column 73 eight letters fit up to column 80 and IJ wraps to row 24. One scroll then lifts
  // the two parts to rows 22 and 23, while the key line is still found on row 25.
  seventh.entries[8].modeFileName = "ABCDEFGHIJ";
  dir.write("SUBMENU7.DAT", test::submenuBytes(seventh));
  ASSERT_EQ(openOverview(), Outcome::Waiting);
  const ScreenModel& screen = run.screen();
  EXPECT_EQ(screen.scrollCount(), 1u);
  EXPECT_EQ(textAt(screen, 22, 73, 8), "ABCDEFGH");
  EXPECT_EQ(textAt(screen, 23, 1, 3), "IJ ");
  EXPECT_EQ(test::screenLines(screen)[0], "");  // the heading scrolled away
  EXPECT_EQ(textAt(screen, 2, 1, 8), "SUBMENU1");
  EXPECT_EQ(textAt(screen, 25, 2, 3), "F1:");
}

TEST_F(EditorOverview, MissingAreaFileEndsTheProgramBeforeAnythingIsDrawn) {
  std::string bytes = test::submenuBytes(test::sampleSubmenu(6));
  bytes.erase(bytes.find("A6_9"));
  dir.write("SUBMENU6.DAT", bytes);
  ASSERT_EQ(openOverview(), Outcome::Waiting);
  EXPECT_EQ(textAt(run.screen(), 10, 9, 35), "YOU ARE MISSING A SUBMENUx.DAT FILE");
  // The overview's heading would stand on row 1, so an empty first row shows that loading failed
  // before drawing began.
  EXPECT_EQ(test::screenLines(run.screen())[0], "");
}

TEST_F(EditorOverview, ListingOfTheModeFilesUnderAKeyBarThenTheHub) {
  dir.write("CIRCUIT.MOD", "x");
  dir.write("ZULU.MOD", "yy");
  run.terminal.feedFunctionKey(9);
  run.terminal.feedFunctionKey(9);
  run.terminal.feedFunctionKey(1);
  ASSERT_EQ(run.run(), Outcome::Waiting);
  const ScreenModel& screen = run.screen();
  std::string listing = screenPicture(screen);
  EXPECT_NE(listing.find("CIRCUIT.MOD"), std::string::npos) << listing;
  EXPECT_NE(listing.find("ZULU.MOD"), std::string::npos) << listing;
  // The area files lie in the same directory, so their absence shows that the listing is limited
  // to mode files.
  EXPECT_EQ(listing.find("SUBMENU1"), std::string::npos) << listing;
  // 18 blanks, 42 characters and 19 blanks make the 79 inverted columns; the last blank is column
  // 80, which stays outside the bar.
  EXPECT_EQ(textAt(screen, 25, 1, 80),
            std::string(18, ' ') + "ANY KEY TO RETURN TO FLIGHT SIMULATOR MENU" +
                std::string(19, ' ') + " ");
  EXPECT_TRUE(coloured(screen, 25, 1, 79, pc::Black, pc::LightGrey));
  EXPECT_NE(screen.cell(25, 80).bg, pc::LightGrey);
  EXPECT_EQ(run.terminal.programsRun().size(), 0u);  // DIR is the shell's own

  ScriptRun after;
  // F5 would load area 5 at the hub. Here it merely ends the listing, and the hub that follows
  // must not receive it a second time.
  for (int key : {9, 9, 1, 5}) after.terminal.feedFunctionKey(key);  // any key, F5 too
  ASSERT_EQ(after.run(), Outcome::Waiting);
  expectHub(after.screen());
  EXPECT_EQ(after.screen().cell(4, 40), (Cell{' ', 7, 0}));  // cleared to BLACK again
}

TEST_F(EditorOverview, ListingWithoutModeFilesStillEndsAtTheBar) {
  // The fixture writes no .MOD file, so the listing has nothing to show but its notice, and the
  // bar must still appear below it.
  run.terminal.feedFunctionKey(9);
  run.terminal.feedFunctionKey(9);
  run.terminal.feedFunctionKey(1);
  ASSERT_EQ(run.run(), Outcome::Waiting);
  EXPECT_NE(screenPicture(run.screen()).find("File not found"), std::string::npos);
  EXPECT_EQ(textAt(run.screen(), 25, 19, 42), "ANY KEY TO RETURN TO FLIGHT SIMULATOR MENU");
}

}  // namespace
}  // namespace modemenu
