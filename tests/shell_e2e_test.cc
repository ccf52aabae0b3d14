// The command shell as a user meets it, the built program in a pseudo-terminal of 80 x 25
// read back through a terminal emulator: a host that cannot be started, a host script
// without a "#!" line, and Ctrl-C at the directory listing's page prompt.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <optional>
#include <string>

#include "flight.h"

namespace modemenu {
namespace {

using test::PtyScreen;
using test::TempDir;

const std::string kBadCommand = "Bad command or file name";
const std::string kPagePrompt = "Press any key to continue . . .";

class ShellE2e : public ::testing::Test {
 protected:
  void writeHost(const std::string& bytes) {
    dir.write("FS4", bytes);
    ASSERT_EQ(chmod((dir.path() / "FS4").c_str(), 0755), 0);
  }
  void start() {
    flight.start();
    ASSERT_TRUE(showsMainMenu());
  }
  ::testing::AssertionResult shows(int row, int column, const std::string& text) {
    return flight.shows(row, column, text);
  }
  ::testing::AssertionResult showsMainMenu() { return shows(23, 25, "F10:  EXIT TO DOS"); }
  // F8 on the main menu, and the loading screen with the shell's message under it.
  void flyToAMissingHost() {
    pty->sendFunctionKey(8);
    ASSERT_TRUE(shows(10, 28, "Loading Flight Simulator"));
    ASSERT_TRUE(shows(11, 1, kBadCommand));
  }
  void endWithF10() {
    pty->sendFunctionKey(10);
    EXPECT_TRUE(flight.endsWithStatusZero());
  }

  test::Flight flight;
  const TempDir& dir = flight.dir;
  std::optional<PtyScreen>& pty = flight.pty;
};

TEST_F(ShellE2e, AMissingHostIsReportedOnTheScreenAndTheMenuComesBackByItself) {
  start();
  flyToAMissingHost();
  ASSERT_TRUE(showsMainMenu());
  endWithF10();
}

TEST_F(ShellE2e, AHostThatCannotBeExecutedIsReportedTheSameWay) {
  writeHost("\x7f" "ELF\necho > ran.txt\n");  // another machine's program, never a script
  start();
  flyToAMissingHost();
  ASSERT_TRUE(showsMainMenu());
  EXPECT_FALSE(dir.exists("ran.txt"));
  endWithF10();
}

// The key that ends the message early does not go on to the menu: F9 would open the editor.
TEST_F(ShellE2e, AKeyEndsTheMessageAndIsDropped) {
  start();
  flyToAMissingHost();
  pty->sendFunctionKey(9);
  ASSERT_TRUE(showsMainMenu());
  pty->settle(std::chrono::milliseconds(500));
  EXPECT_EQ(pty->textAt(2, 25, 30), "FLIGHT SIMULATOR MODE SELECTOR") << pty->screenText();
  endWithF10();
}

TEST_F(ShellE2e, AHostScriptWithoutAnInterpreterLineRuns) {
  writeHost("echo HOST WITHOUT AN INTERPRETER LINE\nread -r answer\necho \"$answer\" > answer.txt\n");
  start();
  pty->sendFunctionKey(8);
  ASSERT_TRUE(pty->waitForText("HOST WITHOUT AN INTERPRETER LINE")) << pty->screenText();
  pty->sendKeys("roger\r");
  ASSERT_TRUE(showsMainMenu());
  EXPECT_EQ(dir.read("answer.txt"), "roger\n");
  endWithF10();
}

TEST_F(ShellE2e, CtrlCAtTheListingsPagePromptEndsTheListing) {
  for (int i = 1; i <= 200; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "M%03d.MOD", i);
    dir.write(name, "");
  }
  start();
  pty->sendFunctionKey(9);
  ASSERT_TRUE(shows(2, 26, "FLIGHT SIMULATOR MENU EDITOR"));
  pty->sendFunctionKey(9);
  ASSERT_TRUE(shows(1, 19, "SUBMENU PARTIAL TITLES AND INSTALLED MODES"));
  pty->sendFunctionKey(1);
  ASSERT_TRUE(shows(24, 1, kPagePrompt));
  EXPECT_TRUE(pty->cursorVisible()) << "the prompt waits with the cursor shown";

  pty->sendKeys("\x03");
  ASSERT_TRUE(shows(25, 19, "ANY KEY TO RETURN TO FLIGHT SIMULATOR MENU"));
  const std::string broken = kPagePrompt + "^C";
  EXPECT_EQ(pty->row(23), broken + std::string(80 - broken.size(), ' ')) << pty->screenText();
  EXPECT_EQ(pty->screenText().find("File(s)"), std::string::npos) << pty->screenText();
  pty->sendKeys(" ");
  ASSERT_TRUE(shows(2, 26, "FLIGHT SIMULATOR MENU EDITOR"));
  pty->sendFunctionKey(10);
  ASSERT_TRUE(showsMainMenu());
  endWithF10();
}

}  // namespace
}  // namespace modemenu
