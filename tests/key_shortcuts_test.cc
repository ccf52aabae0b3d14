// The labels a click presses and the other ways to press F1..F10 (Alt and Esc with a digit),
// on the script terminal and in the screen model.

#include <gtest/gtest.h>

#include "test_support.h"

namespace modemenu {
namespace {

using std::chrono::milliseconds;
using test::TempDir;
using test::textAt;
using Outcome = ScriptOutcome;

TEST(KeyTags, CellsTakeTheTagInForceAndKeepItAsTheyScrollOrAreOverwritten) {
  ScreenModel screen;
  screen.moveCursor(24, 1);
  screen.setKeyTag(3);
  screen.printText("F3:");
  screen.setKeyTag(0);
  screen.printLine(" X");  // row 24 scrolls up to row 23
  EXPECT_EQ(textAt(screen, 23, 1, 5), "F3: X");
  for (int column : {1, 2, 3}) EXPECT_EQ(screen.keyTag(23, column), 3) << column;
  for (int column : {4, 5}) EXPECT_EQ(screen.keyTag(23, column), 0) << column;
  EXPECT_EQ(screen.keyTag(24, 1), 0);
  EXPECT_EQ(screen.cell(23, 1), (Cell{'F', 7, 0}));  // the tag is no part of the cell

  screen.writeCell(23, 2, 'Z');
  EXPECT_EQ(screen.keyTag(23, 2), 0);
  EXPECT_EQ(screen.keyTag(23, 3), 3);
  screen.clearScreen();
  EXPECT_EQ(screen.keyTag(23, 1), 0);
}

// The cells of one key's label: `length` cells from (row, column).
struct Label {
  int row;
  int column;
  int length;
  int key;
};

struct LabelCase {
  const char* screen;
  std::vector<int> functionKeys;  // pressed from the main menu on
  std::vector<Label> labels;
};

void PrintTo(const LabelCase& c, std::ostream* out) { *out << c.screen; }

// Labels "F1:   " to "F7:   " in column 25 of rows 5 to 17, as the main menu and the
// editor main screen show them.
std::vector<Label> areaLabels(std::vector<Label> more) {
  for (int area = 1; area <= 7; ++area) more.push_back({3 + 2 * area, 25, 6, area});
  return more;
}

std::vector<Label> entryLabels(std::vector<Label> more) {
  for (int k = 1; k <= 9; ++k) more.push_back({3 + 2 * k, 5, 6, k});
  return more;
}

class KeyLabels : public ::testing::TestWithParam<LabelCase> {};

// Exactly the labels of the screen's own layout answer a click; titles, descriptions and
// names read from the files never do.
TEST_P(KeyLabels, OnlyTheScreensOwnLabelsAreTagged) {
  const LabelCase& c = GetParam();
  TempDir dir;
  test::writeSampleMenus(dir);
  ScriptRun run;
  for (int key : c.functionKeys) run.terminal.feedFunctionKey(key);
  ASSERT_EQ(run.run(), Outcome::Waiting);
  int expected[kRows + 1][kColumns + 1] = {};
  for (const Label& label : c.labels) {
    for (int i = 0; i < label.length; ++i) expected[label.row][label.column + i] = label.key;
  }
  int wrong = 0;
  for (int row = 1; row <= kRows; ++row) {
    for (int column = 1; column <= kColumns; ++column) {
      if (run.screen().keyTag(row, column) != expected[row][column] && ++wrong <= 5) {
        ADD_FAILURE() << "cell " << row << "," << column << " has tag "
                      << run.screen().keyTag(row, column) << "\n"
                      << test::screenPicture(run.screen());
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Screens, KeyLabels,
    ::testing::Values(
        LabelCase{"MainMenu", {}, areaLabels({{19, 25, 32, 8}, {21, 25, 16, 9}, {23, 25, 17, 10}})},
        LabelCase{"Submenu", {4}, entryLabels({{23, 5, 25, 10}})},
        LabelCase{"EditorMain",
                  {9},
                  areaLabels({{19, 25, 23, 8}, {21, 25, 16, 9}, {23, 25, 25, 10}})},
        // The area prompt blanks the F8 to F10 lines; the area labels above stay.
        LabelCase{"TitleEditingAreaPrompt", {9, 8}, areaLabels({})},
        LabelCase{"Overview", {9, 9}, {{25, 1, 31, 1}, {25, 55, 25, 10}}},
        LabelCase{"EntryEditor", {9, 6}, entryLabels({})}),
    [](const auto& info) { return std::string(info.param.screen); });

// ---- the menu keys ----

class KeyShortcuts : public ::testing::Test {
 protected:
  KeyName esc = characterKey(key::Escape);
  ScriptTerminal terminal;
  Console console{terminal, ""};
};

TEST_F(KeyShortcuts, AltDigitsAndEscDigitsWithinASecondAreF1ToF10) {
  for (int n = 1; n <= 10; ++n) {
    const char digit = static_cast<char>('0' + n % 10);
    terminal.feed(extendedKey(static_cast<std::uint8_t>(scan::Alt1 + n - 1)));
    terminal.feed(esc);
    terminal.feed(characterKey(digit), milliseconds(999));
    EXPECT_EQ(console.waitMenuKey(), functionKey(n)) << "Alt-" << digit;
    EXPECT_EQ(console.waitMenuKey(), functionKey(n)) << "Esc " << digit;
  }
}

TEST_F(KeyShortcuts, ADigitMoreThanASecondAfterEscIsAnOrdinaryKey) {
  terminal.feed(esc);
  terminal.feed(characterKey('1'), milliseconds(1001));
  EXPECT_EQ(console.waitMenuKey(), "1");
  EXPECT_EQ(terminal.elapsed(), milliseconds(1001));
}

TEST_F(KeyShortcuts, AnEscThatNoDigitFollowsIsDroppedAndTheNextKeyStays) {
  const std::vector<std::vector<KeyName>> cases = {
      {esc, "x", "x"}, {esc, functionKey(5), functionKey(5)}, {esc, esc, "2", functionKey(2)},
      {"7", "7"}};
  for (const auto& keys : cases) {
    for (std::size_t i = 0; i + 1 < keys.size(); ++i) terminal.feed(keys[i]);
    EXPECT_EQ(console.waitMenuKey(), keys.back());
  }
  EXPECT_EQ(console.pollKey(), "");
}

TEST_F(KeyShortcuts, AClickPressesTheKeyOfTheLabelUnderItAndNothingElse) {
  console.moveCursor(5, 25);
  console.printKeyLabel(1, "F1:   ");
  console.printLine("TITLE FROM A FILE");
  console.moveCursor(23, 25);
  console.printKeyLabelLine(10, "F10:  EXIT TO DOS");
  for (auto [row, column] : {std::pair{5, 31}, {5, 24}, {1, 1}, {22, 25}, {0, 5}, {30, 90}}) {
    terminal.feedClick(row, column);
  }
  terminal.feedClick(23, 41);
  terminal.feedClick(5, 30, milliseconds(10));
  EXPECT_EQ(console.waitMenuKey(), functionKey(10));
  EXPECT_EQ(console.waitMenuKey(), functionKey(1));
}

TEST_F(KeyShortcuts, NoOtherWaitSeesAClick) {
  console.moveCursor(5, 25);
  console.printKeyLabel(1, "F1:   ");
  terminal.feedClick(5, 25);
  terminal.feed(characterKey('a'));
  EXPECT_EQ(console.waitKey(), "a");

  terminal.feedClick(5, 25, milliseconds(500));  // does not end the pause
  console.pause(2);
  EXPECT_EQ(std::chrono::duration_cast<milliseconds>(terminal.elapsed()).count(), 1978);

  console.moveCursor(12, 1);
  terminal.feedClick(5, 25);
  terminal.type("ab");
  terminal.feedClick(5, 26);
  terminal.feed(characterKey(key::Enter));
  EXPECT_EQ(console.readLine(), "ab");
  EXPECT_EQ(terminal.beeps(), 0);
  EXPECT_EQ(console.pollKey(), "");
}

TEST_F(KeyShortcuts, AClickLeftWaitingAfterAMenuKeyIsDropped) {
  console.moveCursor(5, 25);
  console.printKeyLabel(1, "F1:   ");
  terminal.feedFunctionKey(2, milliseconds(10));
  terminal.feedClick(5, 25);  // comes with the F2, in the same read
  EXPECT_EQ(console.waitMenuKey(), functionKey(2));
  terminal.feed(characterKey(key::Enter));
  EXPECT_EQ(console.readLine(), "");
  EXPECT_EQ(terminal.beeps(), 0);
}

// The menus take Alt and Esc digits; line entry and the questions keep Esc and digits.
TEST(KeyShortcutsOnScreens, MenusTakeAltAndEscDigitsWhileLineEntryAndQuestionsKeepThem) {
  TempDir dir;
  test::writeSampleMenus(dir);
  const std::string area1 = dir.read("SUBMENU1.DAT");
  ScriptRun run;
  auto& t = run.terminal;
  auto alt = [](int digit) {  // Alt-1..Alt-9, then Alt-0
    return extendedKey(static_cast<std::uint8_t>(scan::Alt1 + (digit + 9) % 10));
  };
  const KeyName esc = characterKey(key::Escape);
  for (const KeyName& key : {alt(3), esc}) t.feed(key);  // area 3
  t.feed(characterKey('0'), milliseconds(400));          // back to the main menu
  for (const KeyName& key : {alt(9), esc, characterKey('1'), alt(2)}) t.feed(key);  // entry 2
  t.feed(characterKey(key::Enter));  // no name: the delete question
  for (const KeyName& key : {esc, characterKey('1'), alt(1), characterKey('n')}) t.feed(key);
  t.feed(alt(0));  // the editor main screen
  t.feedFunctionKey(8);
  t.feedFunctionKey(4);
  t.type("AB");
  t.feed(esc);  // erases the field
  t.type("1");
  t.feed(alt(5));  // no key of line entry
  t.type("2\r");
  ASSERT_EQ(run.run(), Outcome::Waiting);
  EXPECT_EQ(textAt(run.screen(), 2, 25, 30), "FLIGHT SIMULATOR MODE SELECTOR");
  EXPECT_EQ(textAt(run.screen(), 11, 25, 9), "F4:   12 ");
  EXPECT_EQ(dir.read("SUBMENU4.DAT").substr(0, 4), "12\r\n");
  EXPECT_EQ(dir.read("SUBMENU1.DAT"), area1);
  EXPECT_TRUE(t.scriptDone());
}

}  // namespace
}  // namespace modemenu
