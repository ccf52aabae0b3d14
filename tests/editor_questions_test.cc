// The entry editor's two questions (delete the entry; save although the mode file is
// missing) and the screen for an area file that could not be saved.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>
#include <string>
#include <vector>

#include "console/text.h"
#include "screens/screens.h"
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

// Area 1 as a hand-made file whose blanks reading drops: any save rewrites it without them,
// so the bytes tell whether the file was written at all.
std::string handMadeArea1() {
  // Entry 6 and the title carry the extra blanks, while the tests edit entries 3 and 5, so the
  // blanks can vanish only because the whole file was rewritten.
  Submenu area = test::sampleSubmenu(1);
  area.title += "  ";
  area.entries[5].description = "  " + area.entries[5].description;
  return test::submenuBytes(area);
}

// Keys are queued first and played by `run.run()`, which returns Waiting once the program wants a
// key and the script has none left. Checks on the screen, session and files therefore belong after
// that call.
class EditorQuestions : public ::testing::Test {
 protected:
  // The hand-made area 1 must come after the samples, which would otherwise overwrite it.
  // PRESENT.MOD is empty because the editor's test needs only its existence.
  void SetUp() override {
    test::writeSampleMenus(dir);
    dir.write("SUBMENU1.DAT", handMadeArea1());
    dir.write("PRESENT.MOD", "");
  }
  void keys(std::initializer_list<int> functionKeys) {
    for (int n : functionKeys) run.terminal.feedFunctionKey(n);
  }
  // Empty text sends Enter alone. At the mode file name that asks for deletion; at the description
  // it leaves the description blank.
  void enter(const std::string& text) {
    run.terminal.type(text);
    run.terminal.type("\r");
  }
  // Area 1's entry 3 edited to a mode file name that has no mode file.
  void editToMissingMode() {
    // F9 opens the editor, F1 picks area 1 and F3 picks its entry 3, which is `entries[2]` in
    // memory.
    keys({9, 1, 3});
    enter("abc");
    enter("New description");
  }
  std::string area1() const { return dir.read("SUBMENU1.DAT"); }
  // For each answer Y, y, N and n to a yes/no question: a fresh run on area 1 as made,
  // `leadUp` typed up to the question, keys the question ignores (Enter, a letter, F1
  // and F5), the answer; then `check` looks at the run that waits after it.
  void forEachAnswer(const std::function<void(ScriptTerminal&)>& leadUp,
                     const std::function<void(ScriptRun<>&, bool yes)>& check) {
    // The fixture's own `run` is left alone here: each answer needs a fresh session, while all
    // four share the one directory.
    for (const char* answer : {"Y", "y", "N", "n"}) {
      SCOPED_TRACE(answer);
      ScriptRun each;
      // A yes saves over the file, so without this the "y" pass would start from what the "Y" pass
      // had written.
      dir.write("SUBMENU1.DAT", handMadeArea1());
      leadUp(each.terminal);
      // If Enter or a letter counted as an answer, either the yes or the no passes would end in
      // the wrong state and fail in `check`.
      each.terminal.type("\rx");
      each.terminal.feedFunctionKey(1);
      each.terminal.feedFunctionKey(5);
      each.terminal.type(answer);
      // A failure here returns from this helper only, skipping the remaining answers; the calling
      // test goes on after it.
      ASSERT_EQ(each.run(), Outcome::Waiting);
      check(each, upperCased(answer) == "Y");
    }
  }
  // Built from the plain sample, not the hand-made file, so a match proves both the new entry 3
  // and the loss of the extra blanks, that is, a real save.
  static std::string area1With(const ModeEntry& entry3) {
    Submenu area = test::sampleSubmenu(1);
    area.entries[2] = entry3;
    return test::submenuBytes(area);
  }

  // Declared before `run`, so the directory is made first and is removed only after the run is
  // destroyed.
  test::TempDir dir;
  ScriptRun<> run;
};

class EditorDeletion : public EditorQuestions {};

TEST_F(EditorDeletion, QuestionOverRows23And24InRed) {
  keys({9, 1, 3});
  // An empty mode file name is what raises the delete question; no description is asked for.
  enter("");
  ASSERT_EQ(run.run(), Outcome::Waiting);
  const ScreenModel& screen = run.screen();
  // The hand-made title is shown with its blanks dropped, as the sample's.
  EXPECT_EQ(screenPicture(screen), fixture("editor/delete_question.txt"));
  // The arguments are row, column and length: columns 5 to 23 stay green, and the 32-character
  // question starts right after them at column 24.
  EXPECT_TRUE(coloured(screen, 23, 5, 19, pc::Green, pc::Black));
  EXPECT_TRUE(coloured(screen, 23, 24, 32, pc::Red, pc::Black));
  EXPECT_TRUE(coloured(screen, 24, 5, 73, pc::Red, pc::Black));  // the white field is gone
  EXPECT_TRUE(coloured(screen, 21, 5, 10, pc::Green, pc::Black));
  EXPECT_EQ(screen.foreground(), 4);
}

// A second entry shows that the digit follows the key pressed and is not fixed text.
TEST_F(EditorDeletion, DigitOfTheChosenEntry) {
  keys({9, 1, 4});
  enter("");
  ASSERT_EQ(run.run(), Outcome::Waiting);
  EXPECT_EQ(textAt(run.screen(), 23, 24, 32), "DO YOU WANT TO DELETE F4 ? (Y/N)");
}

TEST_F(EditorDeletion, YesDeletesAndSavesNoChangesNothing) {
  // The fixture's `keys` and `enter` feed `run`, so the lead-up has to drive the terminal it is
  // handed.
  const auto leadUp = [](ScriptTerminal& terminal) {
    for (int key : {9, 1, 3}) terminal.feedFunctionKey(key);
    terminal.type("\r");
  };
  forEachAnswer(leadUp, [&](ScriptRun<>& each, bool deleted) {
    if (deleted) {
      // A deleted entry keeps its slot, as eight dots and an empty description; the entries after
      // it do not move up.
      EXPECT_EQ(area1(), area1With({"........", ""}));
      // The frame, three blanks, "F3:", three blanks and eight dots fill 18 columns; 61 blanks and
      // the closing frame make 80.
      EXPECT_EQ(textAt(each.screen(), 9, 1, 80), "║   F3:   ........" + std::string(61, ' ') + "║");
      EXPECT_EQ(textAt(each.screen(), 10, 1, 80), "║" + std::string(78, ' ') + "║");
    } else {
      EXPECT_EQ(area1(), handMadeArea1());
      EXPECT_EQ(screenPicture(each.screen()), fixture("editor/entry.txt"));
    }
    // No mode file was tested, so the route is still the main menu's.
    EXPECT_EQ(each.session.route.run, missingSubmenuRoute);
    // Both answers come back to the same entry, so the number of the edited entry must outlive the
    // question.
    EXPECT_EQ(each.session.working.editedEntry, 3);
  });
}

TEST_F(EditorDeletion, OtherKeysLeaveTheQuestionAsItIs) {
  keys({9, 1, 3});
  enter("");
  run.terminal.type("\rq ");
  // F10 leaves the editor's other screens, but here it must not get past the question.
  keys({2, 10});
  ASSERT_EQ(run.run(), Outcome::Waiting);
  EXPECT_EQ(screenPicture(run.screen()), fixture("editor/delete_question.txt"));
  EXPECT_EQ(area1(), handMadeArea1());
}

// The leading blanks make the save visible: were the file already equal to `bytes`, a deletion
// that wrote nothing would pass too.
TEST_F(EditorDeletion, DeletingADeletedEntryWritesTheSameEntriesAgain) {
  Submenu area = test::sampleSubmenu(1);
  area.entries[2] = {"........", ""};
  std::string bytes = test::submenuBytes(area);
  dir.write("SUBMENU1.DAT", "  " + bytes);  // a leading blank that reading drops
  keys({9, 1, 3});
  enter("");
  run.terminal.type("Y");
  ASSERT_EQ(run.run(), Outcome::Waiting);
  EXPECT_EQ(area1(), bytes);
}

class EditorSaveCheck : public EditorQuestions {};

TEST_F(EditorSaveCheck, NotFoundPromptNamesTheUpperCasedFile) {
  editToMissingMode();
  ASSERT_EQ(run.run(), Outcome::Waiting);
  const ScreenModel& screen = run.screen();
  EXPECT_EQ(screenPicture(screen), fixture("editor/not_found.txt"));
  // The row is checked in three pieces: 14 columns of "THE MODE FILE ", the 3 of "ABC" from column
  // 23, then the remaining 38 from column 26. A longer name would shift the last piece.
  EXPECT_TRUE(coloured(screen, 10, 9, 14, pc::Red, pc::Black));
  EXPECT_TRUE(coloured(screen, 10, 23, 3, pc::LightGrey, pc::Black));
  EXPECT_TRUE(coloured(screen, 10, 26, 38, pc::Red, pc::Black));
  EXPECT_TRUE(coloured(screen, 16, 9, 29, pc::Red, pc::Black));
  EXPECT_EQ(screen.foreground(), 2);  // textFg on textBg for what follows
  // At this point memory and disk differ: the loaded area holds the new entry while the file still
  // has its old bytes.
  EXPECT_EQ(run.session.working.loadedSubmenu.entries[2],
            (ModeEntry{"ABC", "New description"}));  // stored before the test
  EXPECT_EQ(area1(), handMadeArea1());
}

TEST_F(EditorSaveCheck, NameTheFileSystemRefusesCountsAsMissing) {
  keys({9, 1, 3});
  // The slash makes this a path into a directory that does not exist, yet the prompt must treat it
  // like a plain missing file.
  enter("a/b");
  enter("");
  ASSERT_EQ(run.run(), Outcome::Waiting);
  EXPECT_EQ(textAt(run.screen(), 10, 9, 55),
            "THE MODE FILE A/B WAS NOT FOUND IN THE FLIGHT SIMULATOR");
}

TEST_F(EditorSaveCheck, YesSavesAnywayNoDropsTheChangeForTheMainMenu) {
  const auto leadUp = [](ScriptTerminal& terminal) {
    for (int key : {9, 1, 3}) terminal.feedFunctionKey(key);
    terminal.type("abc\rNew description\r");
  };
  forEachAnswer(leadUp, [&](ScriptRun<>& each, bool saved) {
    const ScreenModel& screen = each.screen();
    if (saved) {
      EXPECT_EQ(area1(), area1With({"ABC", "New description"}));
      EXPECT_EQ(textAt(screen, 9, 5, 9), "F3:   ABC");
      EXPECT_EQ(textAt(screen, 10, 11, 15), "New description");
      EXPECT_EQ(each.session.route.run, saveAnywayRoute);
    } else {
      EXPECT_EQ(area1(), handMadeArea1());
      EXPECT_EQ(textAt(screen, 2, 25, 30), "FLIGHT SIMULATOR MODE SELECTOR");
      EXPECT_TRUE(coloured(screen, 1, 1, 80, pc::LightBlue, pc::Black));
      // Answering no empties the loaded area, so the refused change, already stored there, cannot
      // linger in the session.
      EXPECT_EQ(each.session.working.loadedSubmenu, Submenu{});
      EXPECT_EQ(each.session.route.run, missingSubmenuRoute);
    }
  });
}

TEST_F(EditorSaveCheck, OtherKeysLeaveThePromptAsItIs) {
  editToMissingMode();
  run.terminal.type("\r1");
  keys({1, 10});
  ASSERT_EQ(run.run(), Outcome::Waiting);
  EXPECT_EQ(screenPicture(run.screen()), fixture("editor/not_found.txt"));
}

// After each save the entry editor is still open on area 1, so F5 and F6 pick the next entries
// without F9 and F1 again. Entries 3 and 5 reach the file; entry 6 is still waiting at its prompt,
// so GONE must not be in it.
TEST_F(EditorSaveCheck, LaterEditsOfTheVisitKeepTheRouteTillF10) {
  editToMissingMode();
  run.terminal.type("Y");
  keys({5});
  enter("present");
  enter("here");
  keys({6});
  enter("gone");
  enter("");
  ASSERT_EQ(run.run(), Outcome::Waiting);
  EXPECT_EQ(textAt(run.screen(), 10, 9, 18), "THE MODE FILE GONE");
  Submenu area = test::sampleSubmenu(1);
  area.entries[2] = {"ABC", "New description"};
  area.entries[4] = {"PRESENT", "here"};
  EXPECT_EQ(area1(), test::submenuBytes(area));
}

class EditorSaveFailure : public EditorQuestions {
 protected:
  void SetUp() override {
    // The base set-up has to run first, as it creates the file whose mode is changed next. The
    // bare name works because the test runs inside the temporary directory.
    EditorQuestions::SetUp();
    ASSERT_EQ(chmod("SUBMENU2.DAT", 0444), 0);
  }
};

TEST_F(EditorSaveFailure, ReadOnlyAreaFileIsReportedAndLeftAsItWas) {
  // `path` only labels failures. `script` queues all function keys before the typed text, so a
  // case cannot mix the two.
  struct Case {
    const char* path;
    std::vector<int> functionKeys;
    std::string typed;
    void script(ScriptTerminal& terminal) const {
      for (int n : functionKeys) terminal.feedFunctionKey(n);
      terminal.type(typed);
    }
  };
  // Four ways to reach a save of area 2: a title, a deletion, an edit that raises no question, and
  // one confirmed at the prompt. All must end on the same report.
  const Case cases[] = {
      {"title editing", {9, 8, 2}, "NEW TITLE\r"},
      {"deletion before any mode-file test", {9, 2, 3}, "\rY"},
      {"edit with its mode file present", {9, 2, 3}, "present\rd\r"},
      {"yes on the not-found prompt", {9, 2, 3}, "missing\rd\rY"},
  };
  // Read once for all cases: no case may change the file, so nothing has to be restored between
  // them.
  const std::string before = dir.read("SUBMENU2.DAT");
  for (const Case& c : cases) {
    ScriptRun each;
    c.script(each.terminal);
    ASSERT_EQ(each.run(), Outcome::Waiting) << c.path;
    const ScreenModel& screen = each.screen();
    EXPECT_EQ(screenPicture(screen), fixture("editor/save_failure.txt")) << c.path;
    EXPECT_TRUE(coloured(screen, 10, 9, 64, pc::Red, pc::Black)) << c.path;
    EXPECT_TRUE(coloured(screen, 12, 9, 45, pc::Red, pc::Black)) << c.path;
    EXPECT_TRUE(coloured(screen, 16, 25, 29, pc::LightGrey, pc::Black)) << c.path;
    EXPECT_EQ(dir.read("SUBMENU2.DAT"), before) << c.path;
    // Fatal, because the next two checks dereference the optional.
    ASSERT_TRUE(each.session.failure.has_value()) << c.path;
    EXPECT_EQ(each.session.failure->file(), "SUBMENU2.DAT") << c.path;
    EXPECT_EQ(each.session.failure->cause(), Cause::ReadOnly) << c.path;

    // The same keys are replayed in a new run with one more key added, to see where the report
    // leads.
    ScriptRun after;
    c.script(after.terminal);
    after.terminal.feedFunctionKey(7);  // any key: back to the main menu, not the end
    ASSERT_EQ(after.run(), Outcome::Waiting) << c.path;
    EXPECT_EQ(textAt(after.screen(), 2, 25, 30), "FLIGHT SIMULATOR MODE SELECTOR") << c.path;
    // The route must be the main menu's again whichever way the save was reached, including the
    // confirmed prompt.
    EXPECT_EQ(after.session.route.run, missingSubmenuRoute);
  }
}

}  // namespace
}  // namespace modemenu
