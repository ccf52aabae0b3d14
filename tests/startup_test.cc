// Start-up: the command-line word, the display profiles, the reset of the working variables,
// the frame and the driver loop.

#include <gtest/gtest.h>

#include <set>

#include "screens/frame.h"
#include "screens/session.h"
#include "test_support.h"

namespace modemenu {
namespace {


// Only leading blanks go. The last case keeps its trailing blank, which matters because the
// version is read from the last character, and its byte 0xE9 is unchanged, since only the letters
// a to z have their case altered.
TEST(StartupCommandLine, CommandTailDropsLeadingBlanksAndUpperCasesLetters) {
  ScriptTerminal terminal;
  EXPECT_EQ(Console(terminal, "  m 3").commandTail(), "M 3");
  EXPECT_EQ(Console(terminal, "").commandTail(), "");
  EXPECT_EQ(Console(terminal, "   ").commandTail(), "");
  EXPECT_EQ(Console(terminal, "mono \xe9 ").commandTail(), "MONO \xe9 ");
}

TEST(StartupCommandLine, FirstCharacterChoosesTheProfileLastChoosesTheVersion) {
  struct Case { const char* word; bool colour; int version; };
  // The two choices are independent: an M in front means monochrome, a 3 at the end means version
  // 3, and anything else gives colour and version 4. "3" alone is both first and last character.
  // "3M" has each in the wrong place and gets both defaults, and "M3 " ends in a blank, so it gets
  // version 4.
  const Case cases[] = {
      {"", true, 4},   {"m", false, 4},  {"M3", false, 3},  {"3", true, 3},
      {"3M", true, 4}, {"MONO", false, 4}, {"M3 ", false, 4}, {"  m3", false, 3},
  };
  for (const Case& c : cases) {
    ScriptTerminal terminal;
    Console console(terminal, c.word);
    // Takes the tail as the console has already prepared it, which is why "  m3" works: the blanks
    // are gone and the letter is upper case before the first character is looked at.
    StartupSettings s = settingsFromCommandTail(console.commandTail());
    EXPECT_EQ(s.displayMode, c.colour ? DisplayMode::Colour : DisplayMode::Monochrome)
        << '"' << c.word << '"';
    EXPECT_EQ(s.simulatorVersion, c.version) << '"' << c.word << '"';
  }
}

// The profile is returned by value, as the run that owns it ends with this function.
DisplayProfile profileFor(const char* word) {
  ScriptRun run(word);
  setUpProfile(run.session);
  return run.session.working.profile;
}

TEST(StartupProfile, ColourRolesOfBothProfiles) {
  DisplayProfile colour = profileFor("");
  // The extra parentheses keep the commas inside the braces from being taken as separate macro
  // arguments.
  EXPECT_EQ((std::array{colour.black, colour.blue, colour.green, colour.cyan, colour.red,
                        colour.white, colour.lightBlue, colour.yellow}),
            (std::array{0, 1, 2, 3, 4, 7, 9, 14}));
  DisplayProfile mono = profileFor("M");
  // In monochrome every role except black becomes 7, so a screen can name its colours by role
  // without asking which display it has.
  EXPECT_EQ((std::array{mono.black, mono.blue, mono.green, mono.cyan, mono.red, mono.white,
                        mono.lightBlue, mono.yellow}),
            (std::array{0, 7, 7, 7, 7, 7, 7, 7}));
  EXPECT_EQ(colour.textFg + colour.textBg + colour.frameFg + colour.frameBg, 0);  // no slot set
}

TEST(StartupProfile, ReturnToMainMenuResetsWorkingVariablesAndKeepsTheSettings) {
  // "M3" sets both settings to something other than the defaults, so a reset that touched them
  // would be noticed.
  ScriptRun run("M3");
  // A reference, so the checks after the call see the session's own variables and not a copy from
  // before it.
  WorkingVariables& w = run.session.working;
  setUpProfile(run.session);
  w.menuTitles[3] = "T";
  w.loadedSubmenu.entries[8].description = "D";
  w.selectedArea = 2;
  w.selectedMode = "CIRCUIT ";
  w.editedSubmenu = 5;
  w.editedEntry = 7;
  w.overview[6].title = "O";
  w.lastKey = "x";
  w.profile.textFg = 14;
  Screen next = returnToMainMenu(run.session);

  // A default-constructed set is the standard of comparison. Its profile is taken from the
  // session, because the colour roles depend on the display mode and are not defaults.
  WorkingVariables fresh;
  setUpProfile(run.session);  // the roles are set again from the kept display mode
  fresh.profile = run.session.working.profile;
  EXPECT_EQ(w.menuTitles, fresh.menuTitles);
  EXPECT_EQ(w.loadedSubmenu, fresh.loadedSubmenu);
  EXPECT_EQ(w.overview, fresh.overview);
  EXPECT_EQ(std::tie(w.selectedArea, w.selectedMode, w.editedSubmenu, w.editedEntry, w.lastKey),
            std::tie(fresh.selectedArea, fresh.selectedMode, fresh.editedSubmenu, fresh.editedEntry,
                     fresh.lastKey));
  EXPECT_EQ(w.profile.textFg, 0);
  EXPECT_EQ(w.profile.white, 7);
  EXPECT_EQ(run.session.settings.displayMode, DisplayMode::Monochrome);
  EXPECT_EQ(run.session.settings.simulatorVersion, 3);
  // Going back to the main menu must lead to the same screen function as a fresh start does.
  EXPECT_EQ(next.run, setUpProfile(run.session).run);
}

TEST(StartupFrame, DoubleLineBorderWithDividerInFrameColours) {
  ScriptRun run;
  setUpProfile(run.session);
  DisplayProfile& p = run.session.working.profile;
  p.frameFg = 9, p.frameBg = 0;
  // A colour other than the frame's 9 on 0 fills the screen first, so a cell still holding 14 was
  // not painted by the frame.
  run.console.setColour(14, 0);
  run.console.clearScreen();
  run.console.moveCursor(2, 5);
  run.console.printText("kept");
  drawScreenFrame(run.session);

  const std::string expected =
      "╔══════════════════════════════════════════════════════════════════════════════╗\n"
      "║   kept                                                                       ║\n"
      "╠══════════════════════════════════════════════════════════════════════════════╣\n" +
      [] {
        std::string rows;
        // Rows 4 to 24 are 21 equal rows: two border characters around 78 blanks.
        for (int r = 4; r <= 24; ++r) rows += "║" + std::string(78, ' ') + "║\n";
        return rows;
      }() +
      "╚══════════════════════════════════════════════════════════════════════════════╝\n";
  EXPECT_EQ(test::screenPicture(run.screen()), expected);
  // 188 and 204 are the code page 437 bytes for the lower right corner and the left end of the
  // divider, shown in the picture as ╝ and ╠.
  EXPECT_EQ(run.screen().cell(25, 80), (Cell{188, 9, 0}));
  EXPECT_EQ(run.screen().cell(3, 1), (Cell{204, 9, 0}));
  EXPECT_EQ(run.screen().cell(10, 40), (Cell{' ', 14, 0}));
  EXPECT_EQ(run.screen().foreground(), 9);  // the frame's colour stays in force
  // Writing the bottom right cell could push the screen up by a row; the frame must fill it
  // without that.
  EXPECT_EQ(run.screen().scrollCount(), 0u);
  // The cursor stands where writing row 3, column 80 leaves it.
  EXPECT_EQ(run.screen().cursorRow(), 3);
  EXPECT_EQ(run.screen().cursorColumn(), 80);
  // After a character in column 80 the cursor stays there, and the move to the next row waits
  // until another character is written.
  EXPECT_TRUE(run.screen().pendingWrap());
}

// Records how deep the stack is each time a screen waits for a key.
class StackProbeTerminal : public ScriptTerminal {
 public:
  bool takeKey(InputQueue& keys) override {
    char marker;
    // The address of a local variable serves as a measure of stack depth. It is taken before the
    // call to the base class, which may throw, and not once the script is used up, so the final
    // wait adds no depth.
    if (!scriptDone()) depths.insert(reinterpret_cast<std::uintptr_t>(&marker));
    return ScriptTerminal::takeKey(keys);
  }
  // A set, so repeated waits at the same depth take one entry, however many keys are fed.
  std::set<std::uintptr_t> depths;
};

TEST(StartupDriver, HundredThousandScreenTransitionsDoNotGrowTheStack) {
  test::TempDir dir;
  test::writeSampleMenus(dir);
  StackProbeTerminal terminal;
  for (int i = 0; i < 50'000; ++i) {
    // `1 + i % 7` goes through F1 to F7 and starts again: i = 6 gives F7 and i = 7 gives F1. With
    // F10 after each, the 50,000 rounds make 100,000 transitions.
    terminal.feedFunctionKey(1 + i % 7);  // main menu -> submenu screen
    terminal.feedFunctionKey(10);         // submenu screen -> main menu
  }
  Console console(terminal, "");
  Session session(console, settingsFromCommandTail(""));
  // The screens never end by themselves here, so running out of keys is the expected way out of
  // the loop. If a screen called the next one instead of returning it, each transition would add a
  // frame and a new depth.
  EXPECT_THROW(runScreens(session, setUpProfile(session)), ScriptTerminal::Exhausted);
  EXPECT_TRUE(terminal.scriptDone());
  // One depth for the main menu's wait and one for the submenu screen's, however long it runs.
  EXPECT_LE(terminal.depths.size(), 2u);
}

}  // namespace
}  // namespace modemenu
