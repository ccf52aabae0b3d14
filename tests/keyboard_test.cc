// pollKey, waitKey and pause on the script terminal's virtual clock.

#include <gtest/gtest.h>

#include "console/console.h"
#include "console/terminal/script_terminal.h"

namespace modemenu {
namespace {

using std::chrono::milliseconds;

// Each test gets its own terminal and console, so no key, beep or elapsed time carries over. The
// console keeps using the terminal it is given, so terminal must stay declared first: members are
// built in order and destroyed in reverse.
class Keyboard : public ::testing::Test {
 protected:
  ScriptTerminal terminal;
  Console console{terminal, ""};
};

TEST_F(Keyboard, PollKeyReturnsAtOnceAndKeysComeInArrivalOrder) {
  EXPECT_EQ(console.pollKey(), "");
  terminal.feedFunctionKey(1);
  terminal.feed(characterKey('y'));
  // The length is given because the NUL would end a plain C string. The second byte is 58 + 1 =
  // 59, the code of ';'.
  EXPECT_EQ(console.pollKey(), KeyName("\0;", 2));
  EXPECT_EQ(console.pollKey(), "y");
  EXPECT_EQ(console.pollKey(), "");
  EXPECT_EQ(terminal.elapsed(), Terminal::Clock::duration::zero());
}

TEST_F(Keyboard, FunctionKeysAreNulAndScanCodes59To68) {
  for (int n = 1; n <= 10; ++n) {
    EXPECT_EQ(functionKey(n), KeyName({'\0', static_cast<char>(58 + n)}));
    EXPECT_EQ(functionKeyNumber(functionKey(n)), n);
  }
  EXPECT_EQ(functionKeyNumber(extendedKey(scan::F11)), 0);
  // This is the same byte as F1's scan code, but without the leading NUL it is a typed semicolon.
  EXPECT_EQ(functionKeyNumber(characterKey(';')), 0);
  EXPECT_EQ(scan::altLetter('Q'), 16);
  EXPECT_EQ(scan::altLetter('l'), 38);
  EXPECT_EQ(scan::altLetter('m'), 50);
  EXPECT_EQ(scan::altLetter('1'), 0);
}

TEST_F(Keyboard, WaitKeyShowsTheScreenThenWaitsForTheNextKey) {
  terminal.feed(characterKey('a'), milliseconds(5000));
  EXPECT_EQ(console.waitKey(), "a");
  EXPECT_EQ(terminal.showCount(), 1);
  EXPECT_EQ(terminal.elapsed(), milliseconds(5000));
  // With the script used up, a wait throws instead of blocking, so a missing key cannot hang the
  // test.
  EXPECT_THROW(console.waitKey(), ScriptTerminal::Exhausted);
}

TEST_F(Keyboard, TwoSecondPauseLasts36TicksOfTheClock) {
  console.pause(2);
  EXPECT_EQ(std::chrono::duration_cast<milliseconds>(terminal.elapsed()).count(), 1978);  // 36 / 18.2 s
}

TEST_F(Keyboard, AKeyPressedDuringAPauseEndsItAndStaysWaiting) {
  terminal.feed(characterKey('k'), milliseconds(1000));
  console.pause(2);
  EXPECT_EQ(terminal.elapsed(), milliseconds(1000));
  EXPECT_EQ(console.pollKey(), "k");
}

TEST_F(Keyboard, AKeyWaitingBeforeThePauseDoesNotEndIt) {
  terminal.feed(characterKey('w'));
  console.pause(2);
  EXPECT_EQ(std::chrono::duration_cast<milliseconds>(terminal.elapsed()).count(), 1978);
  EXPECT_EQ(console.pollKey(), "w");
}

TEST_F(Keyboard, AKeyThatEndsAPauseIsTheFirstKeyOfTheNextLineEntry) {
  terminal.feed(characterKey(key::Enter), milliseconds(300));
  console.pause(2);
  console.moveCursor(24, 36);
  // No second Enter is fed: had the pause consumed this one, readLine would throw Exhausted.
  EXPECT_EQ(console.readLine(), "");
}

}  // namespace
}  // namespace modemenu
