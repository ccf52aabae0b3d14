// Mouse clicks on the key labels, and Alt and Esc with a digit, sent as xterm sends them
// through a real terminal emulator.

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "flight.h"

namespace modemenu {
namespace {

namespace fs = std::filesystem;
using test::Flight;
using test::PtyScreen;
using test::sameTerminalState;
using namespace std::chrono_literals;

const std::string kMenuTitle = "FLIGHT SIMULATOR MODE SELECTOR";
const std::string kEditorTitle = "FLIGHT SIMULATOR MENU EDITOR";
const std::string kOverviewTitle = "SUBMENU PARTIAL TITLES AND INSTALLED MODES";

// ---- the mouse ----

class MouseE2e : public ::testing::Test {
 protected:
  void SetUp() override {
    flight.start();
    ASSERT_TRUE(flight.showsMainMenu());
    // Reporting is switched on as the wait begins, which may be just after the picture.
    ASSERT_TRUE(pty().waitUntil([&] { return pty().mouseReporting(); }));
  }
  PtyScreen& pty() { return *flight.pty; }
  ::testing::AssertionResult shows(int row, int column, const std::string& text) {
    return flight.shows(row, column, text);
  }
  // A click that must change nothing: the screen stays as it was.
  void clickIgnored(int row, int column) {
    const std::string before = pty().screenText();
    pty().sendMouseClick(row, column);
    pty().settle();
    EXPECT_EQ(pty().screenText(), before) << "click at " << row << "," << column;
  }

  Flight flight{Flight::Hosts::StandIns};
};

TEST_F(MouseE2e, LabelsOfTheMenusPressTheirKeysAndTextFromTheFilesDoesNot) {
  clickIgnored(5, 31);  // the title of area 1
  clickIgnored(4, 25);
  pty().sendMouseClick(7, 25);  // "F2:"
  ASSERT_TRUE(shows(2, 37, "AREA 2"));
  clickIgnored(5, 11);  // a description
  clickIgnored(3, 5);
  pty().sendMouseClick(23, 29);  // "F10:  RETURN TO MAIN MENU", its last letter
  ASSERT_TRUE(flight.showsMainMenu());
  // Had a click above been taken, this F3 would not open area 3 from the main menu.
  pty().sendFunctionKey(3);
  ASSERT_TRUE(shows(2, 37, "AREA 3"));
  EXPECT_FALSE(flight.dir.exists("CF.FS4"));
}

TEST_F(MouseE2e, ReportingIsOffWhileTheHostRunsAndAtTheEnd) {
  flight.dir.write("hold", "");
  pty().sendMouseClick(19, 56);  // "F8:   FLY THE LAST SELECTED MODE", its last letter
  ASSERT_TRUE(pty().waitUntil([&] { return flight.dir.exists("flown"); }));
  ASSERT_TRUE(shows(10, 28, "Loading Flight Simulator"));
  EXPECT_FALSE(pty().mouseReporting());
  flight.dir.write("go", "");
  ASSERT_TRUE(flight.showsMainMenu());
  ASSERT_TRUE(pty().waitUntil([&] { return pty().mouseReporting(); }));
  pty().sendMouseClick(23, 25);  // "F10:  EXIT TO DOS"
  EXPECT_TRUE(flight.endsWithStatusZero());
  EXPECT_FALSE(pty().mouseReporting());
}

TEST_F(MouseE2e, EditorLabelsPressTheirKeysAndLineEntryIgnoresClicks) {
  pty().sendMouseClick(21, 40);  // "F9:   EDIT MENUS"
  ASSERT_TRUE(shows(2, 26, kEditorTitle));
  pty().sendMouseClick(19, 30);  // "F8:   EDIT A MENU TITLE"
  ASSERT_TRUE(shows(23, 12, "SELECT AREA MENU TITLE TO EDIT"));
  clickIgnored(23, 30);  // the prompt, over the F10 line that was
  pty().sendMouseClick(9, 27);  // "F3:", still shown above the prompt
  ASSERT_TRUE(shows(22, 14, "ENTER NEW MENU TITLE FOR F3"));
  pty().sendKeys("NE");
  pty().sendMouseClick(5, 25);
  pty().sendMouseClick(23, 22);
  pty().sendKeys("W\r");
  ASSERT_TRUE(shows(9, 25, "F3:   NEW "));
  EXPECT_EQ(flight.dir.read("SUBMENU3.DAT").substr(0, 5), "NEW\r\n");
  EXPECT_EQ(pty().bells(), 0);
}

TEST_F(MouseE2e, OverviewKeyLineAndTheListingsAnyKeyWait) {
  pty().sendFunctionKey(9);
  ASSERT_TRUE(shows(2, 26, kEditorTitle));
  pty().sendMouseClick(21, 35);  // "F9:   LIST MODES"
  ASSERT_TRUE(shows(1, 19, kOverviewTitle));
  clickIgnored(25, 40);  // the blanks between the two keys
  clickIgnored(5, 1);    // a title from a file
  pty().sendMouseClick(25, 79);  // "F10:  RETURN TO EDIT MENU", its last letter
  ASSERT_TRUE(shows(2, 26, kEditorTitle));
  pty().sendFunctionKey(9);
  ASSERT_TRUE(shows(1, 19, kOverviewTitle));
  pty().sendMouseClick(25, 1);  // the blank before "F1:" belongs to its label
  ASSERT_TRUE(shows(25, 19, "ANY KEY TO RETURN TO FLIGHT SIMULATOR MENU"));
  clickIgnored(25, 30);
  pty().sendKeys("x");
  ASSERT_TRUE(shows(2, 26, kEditorTitle));
}

TEST(MouseE2eLargerTerminal, AClickCountsWhereThePictureStands) {
  Flight flight{Flight::Hosts::StandIns};
  PtyScreen& pty = flight.start({}, {}, 31, 100);
  // (31 - 25) / 2 = 3 rows and (100 - 80) / 2 = 10 columns above and left of the picture.
  ASSERT_TRUE(flight.shows(5, 35, kMenuTitle));
  pty.sendMouseClick(23, 25);  // where "F10:  EXIT TO DOS" is in a terminal of 80 x 25
  pty.sendMouseClick(3, 40);  // above the picture
  pty.sendMouseClick(10, 35);
  ASSERT_TRUE(flight.shows(5, 47, "AREA 2"));
  pty.sendMouseClick(26, 15);  // "F10:  RETURN TO MAIN MENU"
  ASSERT_TRUE(flight.shows(5, 35, kMenuTitle));
}

struct MouseEndCase {
  const char* name;
  std::function<void(Flight&)> end;
  std::function<bool(int)> statusFits;
};

void PrintTo(const MouseEndCase& c, std::ostream* out) { *out << c.name; }

class MouseE2eEnds : public ::testing::TestWithParam<MouseEndCase> {};

TEST_P(MouseE2eEnds, ReportingIsTurnedOffOnEveryEnd) {
  Flight flight{Flight::Hosts::StandIns};
  PtyScreen& pty = flight.start();
  ASSERT_TRUE(flight.showsMainMenu());
  ASSERT_TRUE(pty.waitUntil([&] { return pty.mouseReporting(); }));
  GetParam().end(flight);
  std::optional<int> status = pty.waitForExit();
  ASSERT_TRUE(status);
  EXPECT_TRUE(GetParam().statusFits(*status)) << *status;
  EXPECT_FALSE(pty.mouseReporting());
  EXPECT_TRUE(sameTerminalState(pty.terminalState(), pty.initialTerminalState()));
}

INSTANTIATE_TEST_SUITE_P(
    Mouse, MouseE2eEnds,
    ::testing::Values(
        MouseEndCase{"BreakInLineEntry",
                     [](Flight& f) {
                       for (int key : {9, 8, 1}) f.pty->sendFunctionKey(key);
                       ASSERT_TRUE(f.shows(22, 14, "ENTER NEW MENU TITLE FOR F1"));
                       f.pty->sendKeys("\x03");
                     },
                     [](int status) { return WIFEXITED(status) && WEXITSTATUS(status) == 0; }},
        MouseEndCase{"FailureScreen",
                     [](Flight& f) {
                       fs::remove(f.dir.path() / "SUBMENU2.DAT");
                       f.pty->sendFunctionKey(2);
                       ASSERT_TRUE(f.shows(10, 9, "YOU ARE MISSING A SUBMENUx.DAT FILE"));
                       f.pty->sendMouseClick(17, 30);  // no key
                       f.pty->settle();
                       ASSERT_FALSE(f.pty->exited());
                       f.pty->sendKeys("x");
                     },
                     [](int status) { return WIFEXITED(status) && WEXITSTATUS(status) == 1; }},
        MouseEndCase{"Terminated", [](Flight& f) { f.pty->signal(SIGTERM); },
                     [](int status) {
                       return WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM;
                     }}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Alt and Esc digits ----

TEST(KeyShortcutsE2e, AltAndEscDigitsPressFunctionKeysAndALateDigitDoesNot) {
  Flight flight{Flight::Hosts::StandIns};
  PtyScreen& pty = flight.start();
  ASSERT_TRUE(flight.showsMainMenu());
  pty.sendCharacter('2', VTERM_MOD_ALT);
  ASSERT_TRUE(flight.shows(2, 37, "AREA 2"));
  pty.sendKeys("\x1b");
  std::this_thread::sleep_for(300ms);
  pty.sendKeys("0");  // F10
  ASSERT_TRUE(flight.showsMainMenu());
  pty.sendKeys("\x1b");
  std::this_thread::sleep_for(1300ms);
  pty.sendKeys("3");  // a digit on its own: ignored
  pty.sendCharacter('9', VTERM_MOD_ALT);
  ASSERT_TRUE(flight.shows(2, 26, kEditorTitle));
  pty.sendKeys("\x1b");
  std::this_thread::sleep_for(200ms);
  pty.sendKeys("9");
  ASSERT_TRUE(flight.shows(1, 19, kOverviewTitle));
  pty.sendCharacter('0', VTERM_MOD_ALT);
  ASSERT_TRUE(flight.shows(2, 26, kEditorTitle));
  pty.sendKeys("\x1b" "0");  // at once, as Alt-0 comes from some terminals
  ASSERT_TRUE(flight.showsMainMenu());
  pty.sendFunctionKey(10);
  EXPECT_TRUE(flight.endsWithStatusZero());
}

TEST(KeyShortcutsE2e, LineEntryKeepsEscAndDigits) {
  Flight flight{Flight::Hosts::StandIns};
  PtyScreen& pty = flight.start();
  ASSERT_TRUE(flight.showsMainMenu());
  for (int key : {9, 8, 6}) pty.sendFunctionKey(key);
  ASSERT_TRUE(flight.shows(22, 14, "ENTER NEW MENU TITLE FOR F6"));
  pty.sendKeys("AB");
  ASSERT_TRUE(flight.shows(23, 20, "AB"));
  pty.sendKeys("\x1b");  // erases the field
  ASSERT_TRUE(flight.shows(23, 20, "  "));
  pty.sendKeys("1");
  pty.sendCharacter('2', VTERM_MOD_ALT);
  pty.sendKeys("0\r");
  ASSERT_TRUE(flight.shows(15, 25, "F6:   10 "));
  EXPECT_EQ(flight.dir.read("SUBMENU6.DAT").substr(0, 4), "10\r\n");
}

}  // namespace
}  // namespace modemenu
