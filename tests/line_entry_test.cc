// readLine: every editing key, the field limit, the echo and its scrolling.

#include <gtest/gtest.h>

#include "console/console.h"
#include "console/terminal/script_terminal.h"

namespace modemenu {
namespace {

const KeyName kEnter = characterKey(key::Enter);
KeyName ext(std::uint8_t code) { return extendedKey(code); }

// Keys are queued before readLine is called, since the call returns only once it meets an Enter in
// the script. Beeps and screen contents add up over several entries within one test, but each test
// starts with a new terminal and console.
class LineEntry : public ::testing::Test {
 protected:
  // Types the script, then Enter, into a field at (row, column).
  std::string enter(std::initializer_list<KeyName> keys, int row = 10, int column = 20) {
    for (const KeyName& k : keys) terminal.feed(k);
    terminal.feed(kEnter);
    // The field begins wherever the cursor stands, so it has to be placed before the call.
    console.moveCursor(row, column);
    return console.readLine();
  }
  static KeyName text(char c) { return characterKey(c); }

  ScriptTerminal terminal;
  Console console{terminal, ""};
};

// One row of the editing table: the keys pressed before Enter, and the text readLine must then
// return.
struct EditCase {
  const char* name;
  std::vector<KeyName> keys;
  std::string field;
};

// Makes one key of each byte, so "\x82t\xe9" becomes three keys.
std::vector<KeyName> typed(const std::string& s) {
  std::vector<KeyName> keys;
  for (char c : s) keys.push_back(characterKey(c));
  return keys;
}
// Joins key lists so that a case reads left to right in the order the keys are pressed. The left
// list is taken by value and extended, leaving the caller's list alone.
std::vector<KeyName> operator+(std::vector<KeyName> a, const std::vector<KeyName>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST_F(LineEntry, EditingKeys) {
  const KeyName Left = ext(scan::Left), Right = ext(scan::Right), Home = ext(scan::Home),
                End = ext(scan::End), Ins = ext(scan::Ins), Del = ext(scan::Del),
                BS = characterKey(key::Backspace), Esc = characterKey(key::Escape),
                Tab = characterKey(key::Tab);
  // Positions count from 0 at the start of the field. In "backspace keeps insert", Home and two
  // Rights reach position 2, Backspace removes the b, and XY goes in at position 1 of "acd",
  // giving "aXYcd". In "ctrl-left by words", the first jump lands on "three" and the second on
  // "two", so a hyphen separates words as a blank does. Tab fills with blanks: from position 2 it
  // adds six, from 5 three, and from 0 a full eight.
  const std::vector<EditCase> cases = {
      {"enter at once", {}, ""},
      {"plain typing", typed("Abc 12"), "Abc 12"},
      {"overwrite replaces", typed("abcd") + std::vector{Home} + typed("XY"), "XYcd"},
      {"insert moves the rest", typed("abcd") + std::vector{Home, Ins} + typed("XY"), "XYabcd"},
      {"left returns to overwrite", typed("abcd") + std::vector{Home, Ins, Right, Left} + typed("Z"), "Zbcd"},
      {"backspace keeps insert", typed("abcd") + std::vector{Home, Right, Right, Ins, BS} + typed("XY"), "aXYcd"},
      {"backspace deletes left", typed("abcd") + std::vector{BS, BS}, "ab"},
      {"backspace at start deletes under cursor", typed("abcd") + std::vector{Home, BS}, "bcd"},
      {"backspace on empty field", {BS}, ""},
      {"del deletes under cursor", typed("abcd") + std::vector{Home, Right, Del}, "acd"},
      {"del at end does nothing", typed("ab") + std::vector{Del}, "ab"},
      {"right at end appends a blank", typed("ab") + std::vector{Right, Right} + typed("c"), "ab  c"},
      {"end then type", typed("abc") + std::vector{Home, End} + typed("d"), "abcd"},
      {"home goes to the start in overwrite", typed("abcd") + std::vector{Ins, Home} + typed("XY"), "XYcd"},
      {"end goes past the last character", typed("abcd") + std::vector{Home, Right, End} + typed("X"), "abcdX"},
      {"esc erases the field", typed("abc") + std::vector{Esc} + typed("x"), "x"},
      {"esc returns to overwrite", typed("abc") + std::vector{Ins, Esc} + typed("xy") + std::vector{Home} + typed("z"), "zy"},
      {"ctrl-end erases to end", typed("abcdef") + std::vector{Home, Right, Right, ext(scan::CtrlEnd)}, "ab"},
      {"tab to next multiple of 8", typed("ab") + std::vector{Tab} + typed("c"), "ab      c"},
      {"tab at a multiple of 8 gives 8", std::vector{Tab} + typed("c"), "        c"},
      {"tab from position 5 stops at 8", typed("abcde") + std::vector{Tab} + typed("f"), "abcde   f"},
      {"ctrl-left by words", typed("one two-three") + std::vector{ext(scan::CtrlLeft), ext(scan::CtrlLeft)} + typed("X"), "one Xwo-three"},
      {"ctrl-right by words", typed("one two three") + std::vector{Home, ext(scan::CtrlRight)} + typed("X"), "one Xwo three"},
      {"function keys are ignored", typed("a") + std::vector{functionKey(1), ext(scan::F12), ext(scan::ShiftF1)} + typed("b"), "ab"},
      {"control bytes never enter the field", typed("a") + std::vector{characterKey(1), characterKey(26), characterKey(10)} + typed("b"), "ab"},
      {"high bytes are characters", typed("\x82t\xe9"), "\x82t\xe9"},
  };
  for (const EditCase& c : cases) {
    for (const KeyName& k : c.keys) terminal.feed(k);
    // Every case needs its own Enter: the cases share one terminal, and a key left unread would
    // become the first key of the next case.
    terminal.feed(kEnter);
    console.moveCursor(10, 20);
    EXPECT_EQ(console.readLine(), c.field) << c.name;
  }
}

TEST_F(LineEntry, BeepsForMovementKeysAndControlBytesButNotFunctionKeys) {
  enter({functionKey(3), ext(scan::F11)});
  EXPECT_EQ(terminal.beeps(), 0);
  enter({ext(scan::Up), ext(scan::Down), ext(scan::PgUp), ext(scan::PgDn), ext(scan::CtrlHome),
         ext(scan::altLetter('q')), characterKey(2)});
  // Seven keys were fed, one beep for each; the function keys before them added none.
  EXPECT_EQ(terminal.beeps(), 7);
  for (char letter = 'a'; letter <= 'z'; ++letter) {
    const int before = terminal.beeps();
    EXPECT_EQ(enter({ext(scan::altLetter(letter))}), "") << "Alt-" << letter;
    // The beep count runs on through the whole test, so each letter is checked by the difference
    // it makes.
    EXPECT_EQ(terminal.beeps(), before + 1) << "Alt-" << letter;
  }
}

TEST_F(LineEntry, EchoesInTheCurrentColourAndLeavesTheCursorWhereEnterWasPressed) {
  console.setColour(0, 7);
  EXPECT_EQ(enter({text('a'), text('b'), text('c'), ext(scan::Left)}, 23, 20), "abc");
  EXPECT_EQ(console.screen().cell(23, 20), (Cell{'a', 0, 7}));
  EXPECT_EQ(console.screen().cell(23, 22), (Cell{'c', 0, 7}));
  EXPECT_EQ(console.screen().cursorRow(), 23);
  // Typing "abc" from column 20 leaves the cursor in column 23 and Left moves it to 22. Enter does
  // not carry it to the end of the text, so whatever is printed next starts over the c.
  EXPECT_EQ(console.screen().cursorColumn(), 22);
}

TEST_F(LineEntry, DeletingRedrawsTheTailAndBlanksTheFreedCell) {
  enter({text('a'), text('b'), text('c'), ext(scan::Home), ext(scan::Del)}, 5, 10);
  // The string index is the column less one, so 9 is column 10. Column 12 held the c before the
  // tail moved left and must now be blank.
  EXPECT_EQ(console.screen().rowBytes(5).substr(9, 4), "bc  ");
}

TEST_F(LineEntry, HoldsAtMost255Characters) {
  std::vector<KeyName> keys(256, text('x'));
  for (const KeyName& k : keys) terminal.feed(k);
  terminal.feed(kEnter);
  console.moveCursor(1, 1);
  EXPECT_EQ(console.readLine(), std::string(255, 'x'));
  // The 256th x is refused with the one beep, while Enter still works on a full field.
  EXPECT_EQ(terminal.beeps(), 1);

  // A full field in insert mode refuses too, and stays as it was.
  for (int i = 0; i < 255; ++i) terminal.feed(text('y'));
  terminal.feed(ext(scan::Home));
  terminal.feed(ext(scan::Ins));
  // Inserting would have to push 255 characters right with no room for the last, so the key is
  // refused and no y drops off the end.
  terminal.feed(text('z'));
  terminal.feed(kEnter);
  console.moveCursor(1, 1);
  EXPECT_EQ(console.readLine(), std::string(255, 'y'));
  EXPECT_EQ(terminal.beeps(), 2);
}

TEST_F(LineEntry, ACharacterInColumn80OnRow23MovesToRow24WithoutScrolling) {
  console.moveCursor(1, 1);
  console.printText("top");
  // The 1 goes into column 79 and the 2 into column 80, which wraps the cursor to row 24. Row 1
  // keeping its text shows that the wrap did not scroll.
  enter({text('1'), text('2')}, 23, 79);
  EXPECT_EQ(console.screen().rowBytes(1).substr(0, 3), "top");
  EXPECT_EQ(console.screen().cursorRow(), 24);
  EXPECT_EQ(console.screen().cursorColumn(), 1);
}

TEST_F(LineEntry, ALongFieldOnRow24ScrollsAsSoonAsItReachesColumn80) {
  console.moveCursor(1, 1);
  console.printText("top");
  console.moveCursor(2, 1);
  console.printText("second");
  // From column 36, 44 characters fill columns 36 to 79 and leave the cursor in column 80 with
  // nothing scrolled. The 45th, fed in the second entry, fills column 80 and scrolls at once,
  // without waiting for a 46th.
  std::vector<KeyName> keys(44, text('n'));
  for (const KeyName& k : keys) terminal.feed(k);
  terminal.feed(kEnter);
  console.moveCursor(24, 36);
  console.readLine();
  EXPECT_EQ(console.screen().rowBytes(1).substr(0, 3), "top");  // 44 characters end in column 79

  for (int i = 0; i < 45; ++i) terminal.feed(text('m'));
  terminal.feed(kEnter);
  console.moveCursor(24, 36);
  EXPECT_EQ(console.readLine(), std::string(45, 'm'));
  // The scroll moved every row up by one: row 2 is now row 1, and the field typed on row 24 is
  // found on row 23.
  EXPECT_EQ(console.screen().rowBytes(1).substr(0, 6), "second");
  EXPECT_EQ(console.screen().rowBytes(23).substr(35), std::string(45, 'm'));
  EXPECT_EQ(console.screen().cursorRow(), 24);
  EXPECT_EQ(console.screen().cursorColumn(), 1);
}

TEST_F(LineEntry, EditingAfterScrollingFollowsTheField) {
  // The first 45 characters reach column 80 and scroll the field's start up to row 23; the other
  // five go on row 24. Home must therefore return to row 23, not to the row where entry began, or
  // B would overwrite the wrong cell.
  for (int i = 0; i < 50; ++i) terminal.feed(text('a'));
  terminal.feed(ext(scan::Home));
  terminal.feed(text('B'));
  terminal.feed(kEnter);
  console.moveCursor(24, 36);
  console.readLine();
  EXPECT_EQ(console.screen().cell(23, 36).ch, 'B');
}

TEST_F(LineEntry, CursorShowsAsUnderlineInOverwriteAndBlockInInsert) {
  terminal.feed(text('a'));
  console.moveCursor(3, 3);
  // No Enter is fed, so readLine throws when the keys run out. This stops the entry midway, where
  // the last cursor shape shown is that of the current mode.
  EXPECT_THROW(console.readLine(), ScriptTerminal::Exhausted);
  EXPECT_EQ(terminal.lastCursor(), CursorShape::Underline);
  terminal.feed(ext(scan::Ins));
  console.moveCursor(3, 3);
  EXPECT_THROW(console.readLine(), ScriptTerminal::Exhausted);
  EXPECT_EQ(terminal.lastCursor(), CursorShape::Block);
  // The field is empty here, so Home and End have nowhere to move, yet they still switch insert
  // mode off.
  for (const std::uint8_t move : {scan::Home, scan::End}) {
    terminal.feed(ext(scan::Ins));
    terminal.feed(ext(move));
    console.moveCursor(3, 3);
    EXPECT_THROW(console.readLine(), ScriptTerminal::Exhausted);
    EXPECT_EQ(terminal.lastCursor(), CursorShape::Underline) << "Home and End end insert";
  }
}

TEST_F(LineEntry, CtrlCWritesBreakAtTheEndOfTheFieldAndEndsTheProgram) {
  terminal.type("abcdef");
  // Home puts the cursor on the a, so a break mark written at the cursor would cover the text; it
  // has to go after the f.
  terminal.feed(ext(scan::Home));
  terminal.feed(characterKey(key::CtrlC));
  terminal.type("never read");
  console.moveCursor(12, 30);
  EXPECT_THROW(console.readLine(), ProgramEnd);
  // Column 30 is index 29, and 13 is the six typed characters plus the seven of "*Break*".
  EXPECT_EQ(console.screen().rowBytes(12).substr(29, 13), "abcdef*Break*");
  EXPECT_EQ(console.pollKey(), "");  // the other waiting keys were discarded
}

}  // namespace
}  // namespace modemenu
