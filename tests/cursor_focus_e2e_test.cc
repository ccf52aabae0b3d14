// Where the terminal's cursor rests on every wait for a key, read back through a terminal
// emulator from the built program: at the start of the line that says what to press, right
// after a question or a report's prompt, at the insertion point of a line entry; hidden but
// for line entry and the listing's page prompt.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "flight.h"

namespace modemenu {
namespace {

using test::Flight;
using test::PtyScreen;

// A key, or text typed, and the text at (row, column) that shows its screen has come.
struct Step {
  // At 0 no function key is sent. If `typed` is empty as well, the step sends nothing and only
  // waits for its text.
  int functionKey = 0;  // 0: `typed`
  std::string typed;
  int row;
  int column;
  std::string shows;
};

// The F key number goes in `functionKey` and `typed` stays empty. press(0, ...) therefore sends
// nothing, which is how MissingSubmenuReport waits for the report that appears in place of the
// first menu.
Step press(int n, int row, int column, std::string shows) {
  return {n, "", row, column, std::move(shows)};
}
// With `functionKey` at 0 only the text is sent. A line entry ends at the "\r" in the text, while
// a text without one, such as "AB", leaves the entry open with the cursor in it.
Step type(std::string text, int row, int column, std::string shows) {
  return {0, std::move(text), row, column, std::move(shows)};
}

// Sends no key, because the program draws this screen by itself at the start. Most step lists
// begin with it so that the first real key is not sent before the menu is there.
const Step kMainMenu{0, "", 23, 25, "F10:  EXIT TO DOS"};
const Step kEditor = press(9, 2, 26, "FLIGHT SIMULATOR MENU EDITOR");
const Step kEntryEditor = press(1, 24, 5, "SELECT A MODE FILENAME");
// The same key as the step before, F1. Only the awaited text and its row, 23 instead of 24, tell
// the two screens apart.
const Step kFileNameEntry = press(1, 23, 6, "ENTER THE F1 FILENAME");
// X is the file name that answers kFileNameEntry, and the carriage return ends that entry and
// brings up the description prompt.
const Step kDescriptionEntry = type("X\r", 23, 18, "NEW F1 DESCRIPTION");
const Step kOverview = press(9, 1, 19, "SUBMENU PARTIAL TITLES");

// One case of the table: the keys that lead to a wait, and what must hold once the last step's
// text has come. Members left out of an entry keep their defaults, so a plain entry expects a
// hidden cursor at the start of its text.
struct Wait {
  const char* name;
  std::vector<Step> steps;  // from the first main menu on
  int row;                  // where the cursor rests
  int column;
  // The text that starts at the cursor, or ends right before it (`after`).
  std::string text;
  bool after = false;
  // Whether the cursor must be visible. It is compared in both directions, so a cursor that shows
  // where it should be hidden fails as well.
  bool shown = false;
  // Done to the flight directory before the start, and after the steps but the last.
  std::function<void(Flight&)> before = nullptr;
  // For damage that must come late: SaveFailureReport takes SUBMENU1.DAT away only when the delete
  // question is already on the screen, so the steps before it still find the file.
  std::function<void(Flight&)> beforeLastStep = nullptr;
};

// GoogleTest finds this overload by the type's namespace and prints the case's name in its
// messages instead of the raw bytes of the struct.
void PrintTo(const Wait& wait, std::ostream* out) { *out << wait.name; }

// Puts the mode file in place, so that F1 in area 2 gets past the report that ModeMissingReport
// expects.
void withModeFile(Flight& flight) { flight.dir.write("A2_1.MOD", "mode"); }

const std::vector<Wait> kWaits = {
    {"MainMenuAtTheStart", {kMainMenu}, 5, 25, "F1:   AREA 1"},
    {"MainMenuAfterAReturn",
     {kMainMenu, press(1, 2, 37, "AREA 1"), press(10, 23, 25, "F10:  EXIT TO DOS")}, 5, 25,
     "F1:   AREA 1"},
    {"AreaScreen", {kMainMenu, press(2, 2, 37, "AREA 2")}, 5, 5, "F1:   DESCRIPTION 2_1"},
    {"ModeMissingReport",
     {kMainMenu, press(2, 2, 37, "AREA 2"), press(1, 16, 25, "HIT ANY KEY TO RETURN TO MENU")},
     16, 54, "HIT ANY KEY TO RETURN TO MENU", true},
    {"SelectionFileReport",
     {kMainMenu, press(2, 2, 37, "AREA 2"), press(1, 16, 25, "HIT ANY KEY TO RETURN TO MENU")},
     16, 54, "HIT ANY KEY TO RETURN TO MENU", true,
     false, [](Flight& f) {
       withModeFile(f);
       // A directory under this name cannot be opened as a file, so the same report text comes up
       // although the mode exists.
       std::filesystem::create_directory(f.dir.path() / "CF.FS4");
     }},
    {"MissingSubmenuReport", {press(0, 17, 25, "HIT ANY KEY TO RETURN TO DOS")}, 17, 53,
     "HIT ANY KEY TO RETURN TO DOS", true, false,
     [](Flight& f) { std::filesystem::remove(f.dir.path() / "SUBMENU7.DAT"); }},
    {"EditorMainScreen", {kMainMenu, kEditor}, 5, 25, "F1:   AREA 1"},
    {"EditorMainScreenAfterTheOverview",
     {kMainMenu, kEditor, kOverview, press(10, 2, 26, "FLIGHT SIMULATOR MENU EDITOR")}, 5, 25,
     "F1:   AREA 1"},
    {"TitleEditingAreaPrompt",
     {kMainMenu, kEditor, press(8, 23, 12, "SELECT AREA MENU TITLE")}, 23, 12,
     "SELECT AREA MENU TITLE TO EDIT (F1 - F7) OR F10 TO ABORT"},
    {"TitleEntry",
     {kMainMenu, kEditor, press(8, 23, 12, "SELECT AREA"), press(1, 22, 14, "ENTER NEW MENU"),
      type("AB", 23, 20, "AB")},
     23, 22, "AB", true, true},
    {"EntryEditor", {kMainMenu, kEditor, kEntryEditor}, 24, 5, "SELECT A MODE FILENAME"},
    {"FileNameEntry", {kMainMenu, kEditor, kEntryEditor, kFileNameEntry}, 24, 36, "", false,
     true},
    {"DeleteQuestion",
     {kMainMenu, kEditor, kEntryEditor, kFileNameEntry,
      type("\r", 23, 24, "DO YOU WANT TO DELETE F1 ? (Y/N)")},
     23, 56, "DO YOU WANT TO DELETE F1 ? (Y/N)", true},
    {"EntryEditorAfterTheDeleteQuestion",
     {kMainMenu, kEditor, kEntryEditor, kFileNameEntry, type("\r", 23, 24, "DO YOU WANT"),
      type("n", 24, 5, "SELECT A MODE FILENAME")},
     24, 5, "SELECT A MODE FILENAME"},
    {"DescriptionEntry", {kMainMenu, kEditor, kEntryEditor, kFileNameEntry, kDescriptionEntry},
     24, 7, "", false, true},
    {"NotFoundQuestion",
     {kMainMenu, kEditor, kEntryEditor, kFileNameEntry, kDescriptionEntry,
      type("D\r", 16, 9, "CREATE THE MODE LATER ? (Y/N)")},
     16, 38, "CREATE THE MODE LATER ? (Y/N)", true},
    {"SaveFailureReport",
     {kMainMenu, kEditor, kEntryEditor, kFileNameEntry, type("\r", 23, 24, "DO YOU WANT"),
      type("y", 16, 25, "HIT ANY KEY TO RETURN TO MENU")},
     16, 54, "HIT ANY KEY TO RETURN TO MENU", true, false, nullptr,
     [](Flight& f) { std::filesystem::remove(f.dir.path() / "SUBMENU1.DAT"); }},
    {"Overview", {kMainMenu, kEditor, kOverview}, 25, 1, " F1:  LIST DIRECTORY MODE FILES"},
    {"ListingPagePrompt",
     {kMainMenu, kEditor, kOverview, press(1, 24, 1, "Press any key to continue . . .")}, 24, 32,
     "Press any key to continue . . .", true, true,
     [](Flight& f) {
       // Two hundred files make the listing stop at its page prompt. ListingBar presses the same
       // key without them and gets the closing bar instead.
       for (int n = 100; n < 300; ++n) f.dir.write("M" + std::to_string(n) + ".MOD", "");
     }},
    {"ListingBar",
     {kMainMenu, kEditor, kOverview, press(1, 25, 19, "ANY KEY TO RETURN")}, 25, 61,
     "ANY KEY TO RETURN TO FLIGHT SIMULATOR MENU", true},
};

class CursorFocusE2e : public ::testing::TestWithParam<Wait> {
 protected:
  // Sends the step's key or text, then checks for its text. The ASSERT returns from this function
  // only, so a caller must check for a fatal failure itself before it goes on. The screen must
  // have been started, because flight.pty is dereferenced here.
  void take(const Step& step) {
    PtyScreen& pty = *flight.pty;
    if (step.functionKey) pty.sendFunctionKey(step.functionKey);
    if (!step.typed.empty()) pty.sendKeys(step.typed);
    ASSERT_TRUE(test::showsAt(pty, step.row, step.column, step.shows));
  }
  void expectCursorAt(const Wait& wait) {
    PtyScreen& pty = *flight.pty;
    EXPECT_EQ(pty.cursorPosition(), std::make_pair(wait.row, wait.column)) << pty.screenText();
    EXPECT_EQ(pty.cursorVisible(), wait.shown);
    const int size = static_cast<int>(wait.text.size());
    if (wait.after) {
      // The text is read from its own length to the left of the cursor. For ModeMissingReport the
      // cursor is at column 54 and the text has 29 characters, so it is read from column 25, where
      // the last step found it. An empty text has length 0, which leaves position and visibility
      // as the real checks.
      EXPECT_EQ(pty.textAt(wait.row, wait.column - size, size), wait.text);
    } else {
      EXPECT_EQ(pty.textAt(wait.row, wait.column, size), wait.text);
    }
  }

  // GoogleTest builds a new fixture for each case, so files that one case adds or removes are not
  // carried over through this member.
  Flight flight;
};

TEST_P(CursorFocusE2e, RestsAtTheFocusOfTheWait) {
  const Wait& wait = GetParam();
  // Must run before the start: the missing SUBMENU7.DAT, for one, has to be gone when the program
  // first looks for it.
  if (wait.before) wait.before(flight);
  flight.start();
  for (std::size_t i = 0; i < wait.steps.size(); ++i) {
    if (i + 1 == wait.steps.size() && wait.beforeLastStep) wait.beforeLastStep(flight);
    // Stops the test at the first screen that does not come. Otherwise the remaining keys would go
    // to a screen they were not meant for.
    ASSERT_NO_FATAL_FAILURE(take(wait.steps[i]));
  }
  expectCursorAt(wait);
}

// The names become part of the test names, so each must be unique and made of letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(EveryWait, CursorFocusE2e, ::testing::ValuesIn(kWaits),
                         [](const auto& info) { return std::string(info.param.name); });

// Nobody may start a second process, so F8 leads to the general-error report.
TEST(CursorFocusE2eGeneralError, RestsRightAfterThePrompt) {
  if (!test::runningAsRoot()) {
    GTEST_SKIP() << "running as another user with a process limit needs root";
  }
  Flight flight;
  flight.writeHost("echo flown > flown\n");
  PtyScreen& pty = flight.startWithNoProcessToSpare();
  ASSERT_TRUE(flight.showsMainMenu());
  pty.sendFunctionKey(8);
  ASSERT_TRUE(flight.shows(15, 25, "HIT ANY KEY TO RETURN TO DOS"));
  // The prompt begins at column 25 and has 28 characters, so the cursor right after it is at
  // column 53.
  EXPECT_EQ(pty.cursorPosition(), std::make_pair(15, 53));
  EXPECT_FALSE(pty.cursorVisible());
}

}  // namespace
}  // namespace modemenu
