// Typed input in the editor: the title of an area and the mode file name and description of
// an entry, with their limits, refusals and the 2-second messages.

#include <gtest/gtest.h>

#include <sys/file.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

#include "screens/screens.h"
#include "screens/failure_screens.h"
#include "power_cut.h"
#include "test_support.h"

namespace modemenu {
namespace {

namespace pc = test::pc;

using test::screenPicture;
using test::textAt;
using test::fixture;
using test::coloured;
using Outcome = ScriptOutcome;
using namespace std::chrono_literals;

// The script terminal that also keeps every picture it was asked to show, with the time on
// its clock, so that a 2-second message can be looked at after the run.
class RecordingTerminal : public ScriptTerminal {
 public:
  struct Shot {
    ScreenModel screen;
    Clock::duration at;
    CursorShape cursor;
  };
  void show(const ScreenModel& screen, CursorShape cursor) override {
    ScriptTerminal::show(screen, cursor);
    shots.push_back({screen, elapsed(), cursor});
  }
  // The first picture showing `text` at (row, column), and how long it stayed.
  const Shot* shotWith(int row, int column, const std::string& text, Clock::duration* shown) {
    for (std::size_t i = 0; i < shots.size(); ++i) {
      if (textAt(shots[i].screen, row, column, static_cast<int>(text.size())) != text) continue;
      if (shown) *shown = (i + 1 < shots.size() ? shots[i + 1].at : elapsed()) - shots[i].at;
      return &shots[i];
    }
    return nullptr;
  }
  std::vector<Shot> shots;
};

class EditorInput : public ::testing::Test {
 protected:
  // The names that the storing tests type match one of these empty .MOD files once they are in
  // upper case. A test that stores another name writes its file itself, as the one with byte 0x82
  // does.
  void SetUp() override {
    test::writeSampleMenus(dir);
    for (const char* mode : {"ABC", "ABCDEFGH", "NEW"}) dir.write(std::string(mode) + ".MOD", "");
  }
  // Every call starts at the main menu again, so a script begins with F9 even after an earlier
  // run. The files in `dir`, the recorded shots and the screen's scroll count carry over from one
  // call to the next.
  Outcome run() { return program.run(); }
  void keys(std::initializer_list<int> functionKeys) {
    for (int n : functionKeys) terminal.feedFunctionKey(n);
  }
  // The text and its Enter are queued before the run starts. Characters queued straight after a
  // refused input would reach the program while the message is still up, and a key pressed then
  // cuts it short.
  void enter(const std::string& text) {
    terminal.type(text);
    terminal.type("\r");
  }
  // Typed only once the 2-second message before it has gone.
  void enterAfterTheMessage(const std::string& text) {
    terminal.feed(characterKey(text[0]), 3000ms);
    enter(text.substr(1));
  }
  const ScreenModel& screen() const { return console.screen(); }
  std::string area(int n) const { return dir.read("SUBMENU" + std::to_string(n) + ".DAT"); }
  // Builds the bytes expected on disk: the sample area with nothing but its title replaced.
  // Comparing a whole file with them also shows that the nine entries came through a save
  // unchanged.
  static std::string withTitle(int n, const std::string& title) {
    Submenu submenu = test::sampleSubmenu(n);
    submenu.title = title;
    return test::submenuBytes(submenu);
  }
  // Does the same for one entry. `k` counts from 1, like the function key that chooses the entry,
  // while the vector index starts at 0, so F3 is entries[2].
  static std::string withEntry(int n, int k, const ModeEntry& entry) {
    Submenu submenu = test::sampleSubmenu(n);
    submenu.entries[k - 1] = entry;
    return test::submenuBytes(submenu);
  }
  // The refusal shown during a pause: its text in RED on BLACK, the rest of the row blanked
  // in GREEN from column 5, for the 36 ticks of 2 seconds.
  void expectRefusal(int row, int column, const std::string& message) {
    Terminal::Clock::duration shown{};
    const RecordingTerminal::Shot* shot = terminal.shotWith(row, column, message, &shown);
    // The checks below read through this pointer, so a message that was not shown ends the helper
    // here.
    ASSERT_NE(shot, nullptr) << message;
    const int length = static_cast<int>(message.size());
    EXPECT_TRUE(coloured(shot->screen, row, column, length, pc::Red, pc::Black));
    EXPECT_TRUE(coloured(shot->screen, row, 5, column - 5, pc::Green, pc::Black));
    EXPECT_EQ(textAt(shot->screen, row, 5, column - 5), std::string(column - 5, ' '));
    // The green area reaches up to column 77. A 45-character message at column 18 covers columns
    // 18 to 62, which leaves 78 - 18 - 45 = 15 cells, from 63 to 77.
    EXPECT_TRUE(coloured(shot->screen, row, column + length, 78 - column - length, pc::Green,
                         pc::Black));
    // 36 ticks at 18.2 a second are 1,978,021.97 microseconds. Both sides drop the fraction, so
    // 1978021 is compared with 1978021, a little under two full seconds.
    EXPECT_EQ(std::chrono::duration_cast<std::chrono::microseconds>(shown).count(),
              static_cast<long long>(36 * 1'000'000 / 18.2));
  }

  // Declaration order matters here: `dir` is constructed before the program and destroyed after
  // it, and the three references below bind to members of `program`, which must already exist.
  test::TempDir dir;
  ScriptRun<RecordingTerminal> program;
  RecordingTerminal& terminal = program.terminal;
  Console& console = program.console;
  Session& session = program.session;
};

// Adds nothing to the fixture but a name for the title tests. Their path is F9 for the hub, F8 for
// the area prompt, then the function key of the area.
class EditorTitle : public EditorInput {};

// The flush of the directory after the rename fails: the file may already read as the new
// text, so the report does not call it unchanged.
TEST_F(EditorInput, ASaveWhoseRenameWasNotConfirmedIsReportedSoWithoutClaimingTheOldFile) {
  test::RecordingCalls calls;
  calls.fail(test::RecordingCalls::Kind::SyncDirectory, EIO);
  session.disk.writeWith(calls);
  keys({9, 2, 1});
  enter("new");
  enter("A DESCRIPTION");
  ASSERT_EQ(run(), Outcome::Waiting);
  EXPECT_EQ(textAt(screen(), 10, 9, 51), "THE MENU FILE SUBMENU2.DAT MAY NOT HAVE BEEN SAVED.");
  EXPECT_EQ(textAt(screen(), 12, 9, 66),
            "THE DISK DID NOT CONFIRM IT.  IT MAY HOLD THE OLD TEXT OR THE NEW.");
  EXPECT_EQ(textAt(screen(), 16, 25, 29), "HIT ANY KEY TO RETURN TO MENU");
}

// Another copy holds the area's lock through the five seconds that a save waits for it, while the
// user types on: a key at once and one a second into the wait. Neither dismisses the report
// drawn after the wait; it stays, its cause named, until a key pressed once it is shown. Half
// a second into the wait the cursor leaves the field, and nothing is written.
TEST_F(EditorInput, KeysTypedWhileASaveWaitsForALockLeaveTheReportStanding) {
  const struct {
    const char* name;
    std::vector<int> keys;
    std::string typed;
    std::string answer;
  } saves[] = {
      {"title", {9, 8, 2}, "NEW TITLE\r", ""},
      {"entry", {9, 2, 1}, "new\rA DESCRIPTION\r", ""},
      {"save anyway", {9, 2, 1}, "nomode\rA DESCRIPTION\r", "y"},
  };
  for (const auto& save : saves) {
    SCOPED_TRACE(save.name);
    const std::string before = area(2);
    // Shared, as a copy stopped in a read holds it: the reads before the save do not wait.
    test::OtherCopysLock other(LOCK_SH, "SUBMENU2.DAT");
    ScriptRun<RecordingTerminal> run;
    for (int n : save.keys) run.terminal.feedFunctionKey(n);
    run.terminal.type(save.typed + save.answer);
    run.terminal.type("a");
    run.terminal.feed(characterKey('b'), 1000ms);
    ASSERT_EQ(run.run(), Outcome::Waiting);
    EXPECT_EQ(textAt(run.screen(), 10, 9, 64),
              "THE MENU FILE SUBMENU2.DAT COULD NOT BE SAVED.  IT IS UNCHANGED.");
    EXPECT_EQ(textAt(run.screen(), 12, 9, 60),
              "ANOTHER COPY OF THIS MENU IS SAVING.  TRY AGAIN IN A MOMENT.");
    EXPECT_GE(run.terminal.elapsed(), 5s);
    EXPECT_EQ(area(2), before);
    const auto& shots = run.terminal.shots;
    const auto report = std::ranges::find_if(shots, [](const RecordingTerminal::Shot& shot) {
      return textAt(shot.screen, 10, 9, 13) == "THE MENU FILE";
    });
    ASSERT_NE(report, shots.end());
    const auto halfASecondIn = std::ranges::find_if(shots, [&](const auto& shot) {
      return shot.at >= report->at - 4500ms;
    });
    EXPECT_NE(halfASecondIn, report) << "the screen of the field is shown again in the wait";
    EXPECT_EQ(halfASecondIn->cursor, CursorShape::Hidden);
    run.terminal.feed(characterKey('c'));
    ASSERT_EQ(run.run(), Outcome::Waiting);
    EXPECT_EQ(textAt(run.screen(), 2, 25, 30), "FLIGHT SIMULATOR MODE SELECTOR");
  }
}

TEST_F(EditorTitle, AreaPromptOverTheLowerRowsOfTheHub) {
  keys({9, 8});
  ASSERT_EQ(run(), Outcome::Waiting);
  EXPECT_EQ(screenPicture(screen()), fixture("editor/title_area_prompt.txt"));
  EXPECT_TRUE(coloured(screen(), 19, 5, 70, pc::Green, pc::Black));
  // Three pieces make up row 23: columns 5 to 11 in green, 12 to 67 in light grey and 68 to 74 in
  // green, together the same 70 columns as row 19.
  EXPECT_TRUE(coloured(screen(), 23, 5, 7, pc::Green, pc::Black));
  EXPECT_TRUE(coloured(screen(), 23, 12, 56, pc::LightGrey, pc::Black));
  EXPECT_TRUE(coloured(screen(), 23, 68, 7, pc::Green, pc::Black));
  EXPECT_TRUE(coloured(screen(), 2, 26, 28, pc::Green, pc::Black));
}

TEST_F(EditorTitle, PromptAndFieldForTheChosenArea) {
  keys({9, 8, 3});
  ASSERT_EQ(run(), Outcome::Waiting);
  EXPECT_EQ(screenPicture(screen()), fixture("editor/title_prompt.txt"));
  EXPECT_TRUE(coloured(screen(), 22, 5, 70, pc::LightGrey, pc::Black));
  EXPECT_TRUE(coloured(screen(), 23, 12, 8, pc::LightGrey, pc::Black));
  // The inverted field covers columns 20 to 59, exactly the 40 characters that a stored title may
  // have.
  EXPECT_TRUE(coloured(screen(), 23, 20, 40, pc::Black, pc::LightGrey));
  EXPECT_TRUE(coloured(screen(), 23, 60, 15, pc::LightGrey, pc::Black));
  // The area is already noted while the prompt waits, before a title has been typed.
  EXPECT_EQ(session.working.editedSubmenu, 3);
}

TEST_F(EditorTitle, OtherKeysAtTheAreaPromptAreIgnoredAndF10WritesNothing) {
  // F9 and F8 reach the prompt; the keys after them change nothing there.
  keys({9, 8, 8, 9});
  // The character 1 is not the key F1: it does not choose an area here, and neither does Enter.
  terminal.type("1\r");
  ASSERT_EQ(run(), Outcome::Waiting);
  EXPECT_EQ(screenPicture(screen()), fixture("editor/title_area_prompt.txt"));

  // The same keys again at the prompt, then F10: the hub, and no file written.
  keys({9, 8, 8, 9});
  terminal.type("1\r");
  keys({10});
  ASSERT_EQ(run(), Outcome::Waiting);
  EXPECT_EQ(screenPicture(screen()), fixture("editor/main.txt"));
  for (int n = 1; n <= 7; ++n) EXPECT_EQ(area(n), test::submenuBytes(test::sampleSubmenu(n)));
}

TEST_F(EditorTitle, TypedTitleIsStoredAsTypedUpTo40CharactersThenTheMainMenu) {
  struct Case { std::string typed, stored; };
  const std::string forty = "0123456789012345678901234567890123456789";
  // The limit is a plain cut: 41 characters are stored as the first 40, and a quote beyond the cut
  // disappears with the rest. Blanks at either end and quotes inside the text are kept, and an
  // empty title is accepted.
  const Case cases[] = {
      {"New lower Title", "New lower Title"},
      {"  blanks kept  ", "  blanks kept  "},
      {forty, forty},
      {forty + "X", forty},
      {forty + "\"long\" tail", forty},
      {"a \"quoted\" word", "a \"quoted\" word"},
      {"", ""},
  };
  for (const Case& c : cases) {
    // Each case starts from fresh sample files, so the title stored by the case before it cannot
    // satisfy the comparison.
    test::writeSampleMenus(dir);
    terminal.shots.clear();
    keys({9, 8, 6});
    enter(c.typed);
    ASSERT_EQ(run(), Outcome::Waiting) << c.typed;
    EXPECT_EQ(area(6), withTitle(6, c.stored)) << c.typed;
    EXPECT_EQ(textAt(screen(), 2, 25, 30), "FLIGHT SIMULATOR MODE SELECTOR");
    EXPECT_EQ(session.working.editedSubmenu, 0);  // reset on the way to the main menu
  }
  EXPECT_EQ(textAt(screen(), 15, 25, 6), "F6:   ");
  EXPECT_EQ(area(5), test::submenuBytes(test::sampleSubmenu(5)));
}

TEST_F(EditorTitle, CommaOrLeadingQuoteIsRefusedAndTheSameAreaAskedAgain) {
  struct Case { std::string typed, message; };
  const std::string comma = "NO COMMAS ALLOWED.  PLEASE RE-ENTER NEW TITLE";
  const std::string quote = "NO LEADING QUOTES ALLOWED.  PLEASE RE-ENTER NEW TITLE";
  // The comma test sees the whole typed line: in the second case the comma is character 46, beyond
  // the 40 that would be stored, and still causes a refusal. The quote test skips leading blanks,
  // so blanks before a quote do not hide it.
  const Case cases[] = {
      {"ONE, TWO", comma},
      {std::string(45, 'x') + ",", comma},  // tested before the cut
      {"\"A, B\"", comma},                  // the comma test comes first
      {"\"QUOTED\"", quote},
      {"   \"AFTER BLANKS", quote},
  };
  for (const Case& c : cases) {
    test::writeSampleMenus(dir);
    terminal.shots.clear();
    keys({9, 8, 3});
    enter(c.typed);
    ASSERT_EQ(run(), Outcome::Waiting) << c.typed;
    expectRefusal(22, 18, c.message);
    // With no key left in the script, the message runs out by itself and the prompt for area 3
    // comes back without the area being chosen again.
    EXPECT_EQ(screenPicture(screen()), fixture("editor/title_prompt.txt"));
    EXPECT_EQ(area(3), test::submenuBytes(test::sampleSubmenu(3)));
  }
  keys({9, 8, 3});
  enter("A, B");
  // No F8 or F3 is sent after the refusal; the new title goes straight to area 3.
  enterAfterTheMessage("ACCEPTED");
  ASSERT_EQ(run(), Outcome::Waiting);
  EXPECT_EQ(area(3), withTitle(3, "ACCEPTED"));
}

TEST_F(EditorTitle, KeyDuringTheMessageEndsItAndStartsTheNewTitle) {
  keys({9, 8, 2});
  enter("A,B");
  // The key comes halfway through the message. It is not swallowed but becomes the first letter of
  // the new title, so X and YZ are stored as XYZ.
  terminal.feed(characterKey('X'), 1000ms);
  enter("YZ");
  ASSERT_EQ(run(), Outcome::Waiting);
  EXPECT_EQ(area(2), withTitle(2, "XYZ"));

  // Enter pressed during the message stores an empty title.
  terminal.shots.clear();
  keys({9, 8, 2});
  enter("A,B");
  terminal.feed(characterKey('\r'), 1000ms);
  ASSERT_EQ(run(), Outcome::Waiting);
  EXPECT_EQ(area(2), withTitle(2, ""));
  Terminal::Clock::duration shown{};
  ASSERT_NE(terminal.shotWith(22, 18, "NO COMMAS ALLOWED.", &shown), nullptr);
  // The message ends at the moment of the key, after 1000 ms, and does not use up the rest of its
  // 36 ticks.
  EXPECT_EQ(shown, std::chrono::duration_cast<Terminal::Clock::duration>(1000ms));
}

TEST_F(EditorTitle, EntriesAreTakenFromTheFileAtTheMomentOfSaving) {
  // Area 1 is loaded and one of its entries saved; then area 2 is renamed, and area 1.
  keys({9, 1, 3});
  enter("abc");
  enter("desc");
  // F10 leaves the entry editor for the hub, where F8 and F2 rename area 2. Storing a title leads
  // to the main menu, which is why the next group of keys needs F9 again.
  keys({10, 8, 2});
  enter("SECOND");
  keys({9, 8, 1});
  enter("FIRST");
  ASSERT_EQ(run(), Outcome::Waiting);
  // Area 2 must keep its own entries although area 1 was the one loaded for editing. Area 1 must
  // keep the entry saved earlier in the same run.
  EXPECT_EQ(area(2), withTitle(2, "SECOND"));
  Submenu first = test::sampleSubmenu(1);
  first.title = "FIRST";
  first.entries[2] = {"ABC", "desc"};
  EXPECT_EQ(area(1), test::submenuBytes(first));
}

// The file is read whole before it is touched; one that does not read ends the program as
// every area file that does not read does, and it is left as it was. (The main menu and the
// editor's hub read only its first field.)
TEST_F(EditorTitle, AreaFileThatDoesNotReadWholeAtSavingEndsTheProgramUntouched) {
  std::string shortBytes = test::submenuBytes(test::sampleSubmenu(4));
  shortBytes.erase(shortBytes.find("A4_9"));
  std::string lineFeedOnly = test::submenuBytes(test::sampleSubmenu(4));
  std::erase(lineFeedOnly, '\r');
  const struct {
    const char* name;
    std::string bytes;
    std::string report;
  } cases[] = {
      {"17 fields", shortBytes, "SUBMENU4.DAT: ends after 17 of 19 fields"},
      {"LF only", lineFeedOnly,
       "SUBMENU4.DAT: ends after 1 of 19 fields, its lines end in LF only, area files need CR "
       "LF"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    dir.write("SUBMENU4.DAT", c.bytes);
    ScriptRun<RecordingTerminal> run;
    for (int n : {9, 8, 4}) run.terminal.feedFunctionKey(n);
    run.terminal.type("NEW TITLE\r");
    run.terminal.feed(characterKey('x'), 1000ms);
    ASSERT_EQ(run.run(), Outcome::Ended);
    EXPECT_NE(run.terminal.shotWith(10, 9, "YOU ARE MISSING A SUBMENUx.DAT FILE.", nullptr),
              nullptr);
    EXPECT_EQ(run.end.status, 1);
    EXPECT_EQ(run.end.report, "modemenu: " + std::filesystem::current_path().string() + "/" +
                                  c.report + " (modemenu --check tells more)");
    EXPECT_EQ(area(4), c.bytes);
  }
}

class EditorEntry : public EditorInput {
 protected:
  // The entry editor of area 1, entry k chosen.
  void chooseEntry(int k) { keys({9, 1, k}); }
};

TEST_F(EditorEntry, ListsTheLoadedAreaInsideTheFrame) {
  keys({9, 1});
  ASSERT_EQ(run(), Outcome::Waiting);
  EXPECT_EQ(screenPicture(screen()), fixture("editor/entry.txt"));
  EXPECT_TRUE(coloured(screen(), 1, 1, 80, pc::Red, pc::Black));
  EXPECT_TRUE(coloured(screen(), 2, 34, 11, pc::Green, pc::Black));
  EXPECT_TRUE(coloured(screen(), 21, 5, 10, pc::Green, pc::Black));
  EXPECT_TRUE(coloured(screen(), 22, 11, 15, pc::Green, pc::Black));
  EXPECT_TRUE(coloured(screen(), 24, 5, 72, pc::LightGrey, pc::Black));
  EXPECT_EQ(session.route.run, missingSubmenuRoute);
}

TEST_F(EditorEntry, HeadingCentredOnTheTitleLengthHalfToEven) {
  struct Case { std::size_t length; int column; };
  // The columns follow 37 - length / 2, halves going to the even number and the result not falling
  // below 1. Length 5 gives 34.5 and length 7 gives 33.5, and both become 34; 39 gives 17.5, hence
  // 18; 73 gives 0.5, which ends up as 1.
  const Case cases[] = {{0, 37}, {5, 34}, {7, 34}, {39, 18}, {40, 17}, {72, 1}, {73, 1}, {90, 1}};
  for (const Case& c : cases) {
    dir.write("SUBMENU1.DAT", withTitle(1, std::string(c.length, 'T')));
    keys({9, 1});
    ASSERT_EQ(run(), Outcome::Waiting);
    EXPECT_EQ(textAt(screen(), 2, c.column, 6), c.length ? "EDIT T" : "EDIT  ") << c.length;
    // A blank just left of the heading shows that it starts exactly at this column. At column 1
    // there is no cell to look at.
    if (c.column > 1) {
      EXPECT_EQ(textAt(screen(), 2, c.column - 1, 1), " ") << c.length;
    }
  }
  // 5 + 90 characters from column 1: the title runs on over the divider on row 3.
  EXPECT_EQ(textAt(screen(), 3, 1, 15), std::string(15, 'T'));
}

TEST_F(EditorEntry, OtherKeysInTheKeyLoopChangeNothingAndF10GoesBack) {
  auto otherKeys = [this] {
    keys({9, 1});
    // Enter and two characters: the 9 typed here is not F9, so it must not open entry 9.
    terminal.type("\rq9");
    for (std::uint8_t code : {scan::Down, scan::Del, scan::F12, scan::AltF1}) {
      terminal.feed(extendedKey(code));
    }
  };
  // F9 and F1 open the entry editor; the keys after them change nothing there.
  otherKeys();
  ASSERT_EQ(run(), Outcome::Waiting);
  EXPECT_EQ(screenPicture(screen()), fixture("editor/entry.txt"));

  // The same keys again in the entry editor, then F10: the hub.
  otherKeys();
  keys({10});
  ASSERT_EQ(run(), Outcome::Waiting);
  EXPECT_EQ(screenPicture(screen()), fixture("editor/main.txt"));
}

TEST_F(EditorEntry, FileNamePromptInTheColoursInForceOverAWhiteField) {
  chooseEntry(3);
  ASSERT_EQ(run(), Outcome::Waiting);
  EXPECT_EQ(screenPicture(screen()), fixture("editor/entry_filename_prompt.txt"));
  // On first asking, the prompt is light grey, the colour of the key line it replaces. After a
  // refusal the same prompt comes back in green, which the refusal test checks.
  EXPECT_TRUE(coloured(screen(), 23, 6, 71, pc::LightGrey, pc::Black));
  EXPECT_TRUE(coloured(screen(), 24, 5, 31, pc::LightGrey, pc::Black));
  EXPECT_TRUE(coloured(screen(), 24, 36, 8, pc::Black, pc::LightGrey));
  EXPECT_TRUE(coloured(screen(), 24, 44, 34, pc::LightGrey, pc::Black));
  EXPECT_EQ(screen().cursorRow(), 24);
  EXPECT_EQ(screen().cursorColumn(), 36);

  chooseEntry(3);
  terminal.type("abc");
  ASSERT_EQ(run(), Outcome::Waiting);
  // The typed text in textFg on textBg.
  EXPECT_TRUE(coloured(screen(), 24, 36, 3, pc::Green, pc::Black));
  // Typing recolours the field cell by cell: abc turns columns 36 to 38 green on black, and the
  // other five of the eight keep the inverted field.
  EXPECT_TRUE(coloured(screen(), 24, 39, 5, pc::Black, pc::LightGrey));
}

TEST_F(EditorEntry, DescriptionPromptKeepsTheNameAndPaintsTheLongField) {
  chooseEntry(3);
  enter("abc");
  ASSERT_EQ(run(), Outcome::Waiting);
  EXPECT_EQ(screenPicture(screen()), fixture("editor/entry_description_prompt.txt"));
  EXPECT_TRUE(coloured(screen(), 23, 5, 72, pc::Green, pc::Black));
  // Columns 7 to 74 make 68 cells, the number of characters kept of a description.
  EXPECT_TRUE(coloured(screen(), 24, 7, 68, pc::Black, pc::LightGrey));
  EXPECT_EQ(screen().cursorColumn(), 7);
}

TEST_F(EditorEntry, EntryDigitFollowsTheFDirectly) {
  for (int k = 1; k <= 9; ++k) {
    const std::string digit = std::to_string(k);
    chooseEntry(k);
    ASSERT_EQ(run(), Outcome::Waiting);
    // The blank after the digit is part of the comparison, so neither a gap before the digit nor a
    // second digit would pass.
    EXPECT_EQ(textAt(screen(), 23, 6, 13), "ENTER THE F" + digit + " ");
    chooseEntry(k);
    enter("ABC");
    ASSERT_EQ(run(), Outcome::Waiting);
    EXPECT_EQ(textAt(screen(), 23, 18, 7), "NEW F" + digit + " ");
  }
}

TEST_F(EditorEntry, StoredUpperCasedWithTheDescriptionAsTypedThenRedrawn) {
  struct Case { std::string name, description; ModeEntry stored; };
  const std::string sixtyEight(68, 'd');
  // Byte 0x82 is outside a to z and must survive the upper-casing unchanged, in the stored name as
  // well as in the file's name.
  dir.write("A\x82-1.MOD", "");
  const Case cases[] = {
      {"abc", "Mixed Case words", {"ABC", "Mixed Case words"}},
      {"AbCdEfGh", "", {"ABCDEFGH", ""}},
      {"a\x82-1", "x", {"A\x82-1", "x"}},  // only a to z change
      {"new", sixtyEight + "XY", {"NEW", sixtyEight}},
      {"new", sixtyEight + ",cut", {"NEW", sixtyEight}},  // the comma is cut away first
      {"new", "a \"quote\" inside", {"NEW", "a \"quote\" inside"}},
  };
  for (const Case& c : cases) {
    test::writeSampleMenus(dir);
    chooseEntry(4);
    enter(c.name);
    enter(c.description);
    ASSERT_EQ(run(), Outcome::Waiting) << c.name;
    EXPECT_EQ(area(1), withEntry(1, 4, c.stored)) << c.name;
    // The copy in memory has to agree with the file, since the list drawn next shows the new name.
    EXPECT_EQ(session.working.loadedSubmenu.entries[3], c.stored);
    // Raw bytes are compared because the name may hold byte 0x82. Offset 4 is column 5, and 6 is
    // the length of the label with its blanks.
    EXPECT_EQ(screen().rowBytes(11).substr(4, 6 + c.stored.modeFileName.size()),
              "F4:   " + c.stored.modeFileName);
    EXPECT_EQ(textAt(screen(), 24, 5, 20), "SELECT A MODE FILENA");
  }
}

TEST_F(EditorEntry, LongOrUnreadableFileNamesAreRefusedAndAskedAgain) {
  struct Case { std::string typed, message; };
  const std::string length = "THE FILENAME MUST HAVE 8 CHARACTERS MAXIMUM.  TRY AGAIN...";
  const std::string unreadable = "NO COMMAS OR LEADING QUOTES IN A FILENAME.  TRY AGAIN...";
  const Case cases[] = {
      {"ABCDEFGHI", length},
      {"A,B", unreadable},
      {",", unreadable},
      {"\"AB", unreadable},
      {"  \"AB", unreadable},
  };
  for (const Case& c : cases) {
    terminal.shots.clear();
    chooseEntry(3);
    enter(c.typed);
    ASSERT_EQ(run(), Outcome::Waiting) << c.typed;
    expectRefusal(24, 13, c.message);
    // The same prompt again, now in textFg on textBg.
    EXPECT_EQ(screenPicture(screen()), fixture("editor/entry_filename_prompt.txt")) << c.typed;
    EXPECT_TRUE(coloured(screen(), 23, 6, 71, pc::Green, pc::Black));
    EXPECT_TRUE(coloured(screen(), 24, 5, 31, pc::Green, pc::Black));
    EXPECT_TRUE(coloured(screen(), 24, 36, 8, pc::Black, pc::LightGrey));
    EXPECT_EQ(area(1), test::submenuBytes(test::sampleSubmenu(1)));
  }
}

TEST_F(EditorEntry, CommaOrLeadingQuoteInTheDescriptionAsksForItAlone) {
  struct Case { std::string typed, message; };
  const std::string comma = "NO COMMAS PLEASE.  PLEASE RE-ENTER DESCRIPTION";
  const std::string quote = "NO LEADING QUOTES PLEASE.  PLEASE RE-ENTER DESCRIPTION";
  const Case cases[] = {
      {"one, two", comma},
      {std::string(67, 'x') + ",", comma},
      {"\"a, b\"", comma},  // the comma test comes first
      {"\"quoted\"", quote},
      {"  \"after blanks", quote},
  };
  for (const Case& c : cases) {
    terminal.shots.clear();
    chooseEntry(3);
    enter("abc");
    enter(c.typed);
    ASSERT_EQ(run(), Outcome::Waiting) << c.typed;
    expectRefusal(23, 17, c.message);
    // The rejected text stays on row 24 until the field is painted again.
    const RecordingTerminal::Shot* shot = terminal.shotWith(23, 17, c.message, nullptr);
    EXPECT_EQ(textAt(shot->screen, 24, 7, 6), c.typed.substr(0, 6));
    EXPECT_EQ(screenPicture(screen()), fixture("editor/entry_description_prompt.txt")) << c.typed;
    EXPECT_TRUE(coloured(screen(), 23, 5, 72, pc::Green, pc::Black));
  }
  chooseEntry(3);
  enter("abc");
  // The name is not typed again after this refusal, yet ABC is stored with the new description:
  // the accepted name is kept while the description is asked for again.
  enter("a, b");
  enterAfterTheMessage("accepted");
  ASSERT_EQ(run(), Outcome::Waiting);
  EXPECT_EQ(area(1), withEntry(1, 3, {"ABC", "accepted"}));
}

TEST_F(EditorEntry, EnterDuringAMessageAnswersTheNextPromptEmpty) {
  // During the length message: the empty name asks to delete.
  chooseEntry(3);
  enter("ABCDEFGHIJ");
  // Enter ends the message and at the same time answers the prompt that follows. An empty name
  // counts as a wish to delete the entry, so the question for F3 appears.
  terminal.feed(characterKey('\r'), 1000ms);
  ASSERT_EQ(run(), Outcome::Waiting);
  EXPECT_EQ(textAt(screen(), 23, 24, 32), "DO YOU WANT TO DELETE F3 ? (Y/N)");

  // During the comma message: the accepted name with an empty description.
  chooseEntry(3);
  enter("abc");
  enter("a,b");
  terminal.feed(characterKey('\r'), 1000ms);
  ASSERT_EQ(run(), Outcome::Waiting);
  EXPECT_EQ(area(1), withEntry(1, 3, {"ABC", ""}));
}

TEST_F(EditorEntry, LongTypedNameScrollsAndTheMessagesFollowAtTheirRows) {
  chooseEntry(3);
  // The field starts at column 36, so 44 letters fill columns 36 to 79 and Z takes column 80. The
  // cursor then wraps below row 24 and the picture moves up one row.
  const std::string typed = std::string(44, 'n') + "Z";  // the 45th lands in column 80
  terminal.type(typed);
  ASSERT_EQ(run(), Outcome::Waiting);
  EXPECT_EQ(screen().scrollCount(), 1u);
  EXPECT_EQ(textAt(screen(), 23, 36, 45), typed);
  EXPECT_EQ(screen().cursorRow(), 24);
  EXPECT_EQ(screen().cursorColumn(), 1);

  terminal.shots.clear();
  // The count goes on from the first run, so the second one is measured against this value.
  const std::uint64_t scrolls = screen().scrollCount();
  chooseEntry(3);
  terminal.type(typed + "\r");
  ASSERT_EQ(run(), Outcome::Waiting);
  expectRefusal(24, 13, "THE FILENAME MUST HAVE 8 CHARACTERS MAXIMUM.  TRY AGAIN...");
  const ScreenModel& s = screen();
  EXPECT_EQ(s.scrollCount(), scrolls + 1);  // once while typing; the picture stays shifted
  EXPECT_EQ(textAt(s, 1, 34, 11), "EDIT AREA 1");
  // The old prompt moved from row 23 to 22 while the new one is drawn at row 23 again. It ends at
  // column 76, so the last four typed letters remain visible behind it.
  EXPECT_EQ(textAt(s, 22, 6, 12), "ENTER THE F3");
  EXPECT_EQ(textAt(s, 23, 6, 12), "ENTER THE F3");
  EXPECT_EQ(textAt(s, 23, 77, 4), "nnnZ");
  EXPECT_TRUE(coloured(s, 24, 36, 8, pc::Black, pc::LightGrey));
}

TEST_F(EditorEntry, SaveAnywayRouteFromTheFirstTestUntilF10) {
  chooseEntry(3);
  ASSERT_EQ(run(), Outcome::Waiting);
  EXPECT_EQ(session.route.run, missingSubmenuRoute);

  chooseEntry(3);
  enter("abc");
  enter("d");
  ASSERT_EQ(run(), Outcome::Waiting);
  // The route changes once a name and a description have been entered, and it is still in force
  // when the list waits for the next key. Going back to the hub with F10 restores the former one.
  EXPECT_EQ(session.route.run, saveAnywayRoute);

  chooseEntry(3);
  enter("abc");
  enter("d");
  keys({10});
  ASSERT_EQ(run(), Outcome::Waiting);
  EXPECT_EQ(screenPicture(screen()), fixture("editor/main.txt"));
  EXPECT_EQ(session.route.run, missingSubmenuRoute);
}

}  // namespace
}  // namespace modemenu
