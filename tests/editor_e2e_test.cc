// The menu editor end to end: the built program in a pseudo-terminal, read back through a
// terminal emulator, as a user at an xterm edits, deletes, renames and lists.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <chrono>
#include <string>

#include "flight.h"

namespace modemenu {
namespace {

namespace ansi = test::ansi;
using test::PtyScreen;
using test::TempDir;
using namespace std::chrono_literals;

// Drives the built program by keystrokes and checks two results of each edit: the cells the
// terminal shows and the bytes of the area file. SetUp leaves a test at the main menu, openEditor
// goes on from there to the editor, and leaveWithF10 backs out until the program ends with status
// zero. Each wait for a screen comes before the keys meant for it, so the order of the steps in a
// test matters.
class EditorE2e : public ::testing::Test {
 protected:
  void SetUp() override {
    // These must exist before the start: CIRCUIT lets an entry of that name be saved without the
    // missing-mode question, and the directory listing looks for both.
    for (const char* mode : {"CIRCUIT.MOD", "ZULU.MOD"}) dir.write(mode, "x");
    flight.start();
    ASSERT_TRUE(flight.showsMainMenu());
  }

  ::testing::AssertionResult shows(int row, int column, const std::string& text) {
    return flight.shows(row, column, text);
  }
  ::testing::AssertionResult endsWithStatusZero() { return flight.endsWithStatusZero(); }
  void openEditor() {
    pty->sendFunctionKey(9);
    ASSERT_TRUE(shows(2, 26, "FLIGHT SIMULATOR MENU EDITOR"));
  }
  // F10 `times` times, the last on the main menu, which ends the program.
  void leaveWithF10(int times) {
    // The count is the number of screens still open, main menu included: from an area's edit
    // screen it is 3, from the editor 2, from the main menu 1.
    for (int i = 0; i < times; ++i) pty->sendFunctionKey(10);
    EXPECT_TRUE(endsWithStatusZero());
  }

  test::Flight flight;
  // Both references bind to members of flight, so flight has to be declared first: members are
  // initialised in the order of declaration.
  const TempDir& dir = flight.dir;
  std::optional<PtyScreen>& pty = flight.pty;
};

TEST_F(EditorE2e, EditAnEntryThenDeleteAnother) {
  openEditor();
  pty->sendFunctionKey(2);
  ASSERT_TRUE(shows(2, 34, "EDIT AREA 2"));
  EXPECT_EQ(pty->cell(1, 1).fg, ansi::Red);
  EXPECT_EQ(pty->cell(5, 5).fg, ansi::Green);

  pty->sendFunctionKey(3);
  ASSERT_TRUE(
      shows(23, 6, "ENTER THE F3 FILENAME (8 CHARACTERS, NO EXTENSION) OR ENTER TO DELETE:"));
  const PtyScreen::CellLook field = pty->cell(24, 40);
  // The input field may be drawn with a white background or by reverse video; -1 stands for no
  // background set, which never equals a colour.
  EXPECT_TRUE(field.bg.value_or(-1) == ansi::White || field.reverse) << pty->screenText();
  pty->sendKeys("circuit\r");
  ASSERT_TRUE(shows(23, 18, "NEW F3 DESCRIPTION: (68 CHARACTERS MAXIMUM):"));
  pty->sendKeys("Left hand circuit\r");
  ASSERT_TRUE(shows(9, 5, "F3:   CIRCUIT"));
  EXPECT_EQ(pty->textAt(10, 11, 17), "Left hand circuit");
  Submenu expected = test::sampleSubmenu(2);
  // Entries count from zero, so F3 is entries[2]. Comparing the whole file also shows that the
  // other entries and the title were left alone.
  expected.entries[2] = {"CIRCUIT", "Left hand circuit"};
  EXPECT_EQ(dir.read("SUBMENU2.DAT"), test::submenuBytes(expected));

  pty->sendFunctionKey(4);
  ASSERT_TRUE(shows(23, 6, "ENTER THE F4"));
  // An empty name asks for deletion, and nothing is removed until Y confirms it.
  pty->sendKeys("\r");
  ASSERT_TRUE(shows(23, 24, "DO YOU WANT TO DELETE F4 ? (Y/N)"));
  EXPECT_EQ(pty->cell(23, 24).fg, ansi::Red);
  pty->sendKeys("y");
  ASSERT_TRUE(shows(11, 5, "F4:   ........"));
  // A deleted entry keeps its place as eight dots with an empty description, so the entries after
  // it stay on their keys.
  expected.entries[3] = {"........", ""};
  EXPECT_EQ(dir.read("SUBMENU2.DAT"), test::submenuBytes(expected));
  leaveWithF10(3);
}

TEST_F(EditorE2e, MissingModeFileOffersToSaveAnyway) {
  openEditor();
  pty->sendFunctionKey(1);
  ASSERT_TRUE(shows(2, 34, "EDIT AREA 1"));
  test::typeEntry(*pty, 6, "nomode", "later");
  ASSERT_TRUE(shows(16, 9, "CREATE THE MODE LATER ? (Y/N)"));
  EXPECT_EQ(pty->textAt(10, 9, 58), "THE MODE FILE NOMODE WAS NOT FOUND IN THE FLIGHT SIMULATOR");
  // The message starts at column 9 and "THE MODE FILE " takes 14 columns, so column 23 is the
  // first letter of the name, which has its own colour.
  EXPECT_EQ(pty->cell(10, 23).fg, ansi::White);
  // N drops the entry and goes straight to the main menu, so the file is unchanged and a single
  // F10 ends the program.
  pty->sendKeys("n");
  ASSERT_TRUE(shows(2, 25, "FLIGHT SIMULATOR MODE SELECTOR"));
  EXPECT_EQ(dir.read("SUBMENU1.DAT"), test::submenuBytes(test::sampleSubmenu(1)));
  leaveWithF10(1);
}

TEST_F(EditorE2e, RenameAnAreaAfterACommaIsRefused) {
  openEditor();
  pty->sendFunctionKey(8);
  ASSERT_TRUE(shows(23, 12, "SELECT AREA MENU TITLE TO EDIT (F1 - F7) OR F10 TO ABORT"));
  EXPECT_EQ(pty->textAt(5, 25, 12), "F1:   AREA 1");  // the hub stays above
  pty->sendFunctionKey(5);
  ASSERT_TRUE(shows(22, 14, "ENTER NEW MENU TITLE FOR F5 (40 CHARACTERS MAXIMUM):"));
  pty->sendKeys("Night, flying\r");
  ASSERT_TRUE(shows(22, 18, "NO COMMAS ALLOWED.  PLEASE RE-ENTER NEW TITLE"));
  EXPECT_EQ(pty->cell(22, 18).fg, ansi::Red);
  // The clock starts only once the message has been seen, so the measured time can fall short of
  // its full two seconds; 1500 ms allows for that.
  const auto refused = std::chrono::steady_clock::now();
  ASSERT_TRUE(shows(22, 14, "ENTER NEW MENU TITLE FOR F5"));
  EXPECT_GT(std::chrono::steady_clock::now() - refused, 1500ms);  // the 2-second message
  pty->sendKeys("Night flying\r");
  ASSERT_TRUE(shows(13, 25, "F5:   Night flying"));
  EXPECT_EQ(pty->textAt(2, 25, 30), "FLIGHT SIMULATOR MODE SELECTOR");
  Submenu expected = test::sampleSubmenu(5);
  expected.title = "Night flying";
  EXPECT_EQ(dir.read("SUBMENU5.DAT"), test::submenuBytes(expected));
  leaveWithF10(1);
}

TEST_F(EditorE2e, OverviewThenTheDirectoryListing) {
  openEditor();
  pty->sendFunctionKey(9);
  ASSERT_TRUE(shows(1, 19, "SUBMENU PARTIAL TITLES AND INSTALLED MODES"));
  EXPECT_EQ(pty->textAt(3, 73, 8), "SUBMENU7");
  EXPECT_EQ(pty->textAt(23, 73, 4), "A7_9");
  EXPECT_EQ(pty->textAt(25, 1, 80),
            " F1:  LIST DIRECTORY MODE FILES                       F10:  RETURN TO EDIT MENU ");

  pty->sendFunctionKey(1);
  ASSERT_TRUE(shows(25, 19, "ANY KEY TO RETURN TO FLIGHT SIMULATOR MENU"));
  const std::string listing = pty->screenText();
  EXPECT_NE(listing.find("CIRCUIT.MOD"), std::string::npos) << listing;
  EXPECT_NE(listing.find("ZULU.MOD"), std::string::npos) << listing;
  const PtyScreen::CellLook bar = pty->cell(25, 1);
  // As with the input field, either way of drawing the bar passes; a foreground left at its
  // default counts as black.
  EXPECT_TRUE(bar.bg.value_or(-1) == ansi::White || bar.reverse) << listing;
  EXPECT_EQ(bar.fg.value_or(ansi::Black), ansi::Black);

  // F3 serves as the any key here. It leads back to the editor, from which two F10s end the
  // program.
  pty->sendFunctionKey(3);
  ASSERT_TRUE(shows(2, 26, "FLIGHT SIMULATOR MENU EDITOR"));
  leaveWithF10(2);
}

}  // namespace
}  // namespace modemenu
