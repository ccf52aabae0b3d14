// Our own additions end to end: the built program's options and NO_COLOR, mouse clicks and
// Alt and Esc digits sent as xterm sends them through a real terminal emulator, the install
// and the pictures tool.

#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "flight.h"

namespace modemenu {
namespace {

namespace ansi = test::ansi;
namespace fs = std::filesystem;
using test::Flight;
using test::PtyScreen;
using test::TempDir;
using test::sameTerminalState;
using test::ScopedVariable;
using namespace std::chrono_literals;

const std::string kMenuTitle = "FLIGHT SIMULATOR MODE SELECTOR";
const std::string kEditorTitle = "FLIGHT SIMULATOR MENU EDITOR";
const std::string kOverviewTitle = "SUBMENU PARTIAL TITLES AND INSTALLED MODES";

// What a program run without a terminal wrote and how it ended.
struct Captured {
  int status = -1;  // the waitpid status
  std::string out;
  std::string err;
};

std::string readAll(int fd) {
  std::string text;
  char buffer[4096];
  for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;) text.append(buffer, n);
  return text;
}

std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// Runs `program` with `args`, its input empty and its two outputs caught apart.
Captured runCaptured(const std::string& program, const std::vector<std::string>& args) {
  int out[2], err[2];
  if (pipe(out) != 0 || pipe(err) != 0) throw std::runtime_error("pipe failed");
  const pid_t pid = fork();
  if (pid == 0) {
    const int none = open("/dev/null", O_RDONLY);
    dup2(none, 0);
    dup2(out[1], 1);
    dup2(err[1], 2);
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  close(out[1]);
  close(err[1]);
  Captured result;
  // Small outputs: neither pipe fills while the other is read.
  result.out = readAll(out[0]);
  result.err = readAll(err[0]);
  close(out[0]);
  close(err[0]);
  waitpid(pid, &result.status, 0);
  return result;
}

::testing::AssertionResult exitedWith(int status, int code) {
  if (WIFEXITED(status) && WEXITSTATUS(status) == code) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "wait status " << status << ", not exit " << code;
}

// ---- options ----

struct OptionCase {
  const char* name;
  std::vector<std::string> args;
  int status;
  std::string out;  // what the output starts with
  std::string err;
};

void PrintTo(const OptionCase& c, std::ostream* out) { *out << c.name; }

class OptionsE2e : public ::testing::TestWithParam<OptionCase> {};

TEST_P(OptionsE2e, AnswerOnTheirStreamWithTheirStatus) {
  const OptionCase& c = GetParam();
  const Captured run = runCaptured(MODEMENU_BINARY, c.args);
  EXPECT_TRUE(exitedWith(run.status, c.status));
  EXPECT_EQ(run.out.substr(0, c.out.size()), c.out);
  if (c.out.empty()) {
    EXPECT_EQ(run.out, "");
  }
  EXPECT_EQ(run.err, c.err);
}

const std::string kUsageStart = "Usage: modemenu [--help] [--version] [WORD]\n";

INSTANTIATE_TEST_SUITE_P(
    Options, OptionsE2e,
    ::testing::Values(
        OptionCase{"Help", {"--help"}, 0, kUsageStart, ""},
        OptionCase{"Version", {"M3", "--version"}, 0,
                   std::string("modemenu ") + MODEMENU_VERSION + "\n", ""},
        OptionCase{"HelpFirst", {"--help", "--bogus"}, 0, kUsageStart, ""},
        OptionCase{"Unknown", {"M", "--bogus", "--help"}, 2, "",
                   "modemenu: unknown option '--bogus'; see 'modemenu --help'\n"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(OptionsE2eTerminal, AnOptionIsAnsweredBeforeTheTerminalIsTouched) {
  for (const char* option : {"--version", "--x"}) {
    SCOPED_TRACE(option);
    Flight flight{Flight::Hosts::StandIns};
    PtyScreen& pty = flight.start({option});
    std::optional<int> status = pty.waitForExit();
    ASSERT_TRUE(status);
    EXPECT_TRUE(exitedWith(*status, std::string(option) == "--x" ? 2 : 0));
    // The text stands where the terminal's cursor was, on the screen as it was.
    EXPECT_EQ(pty.row(1).substr(0, 8), "modemenu");
    EXPECT_TRUE(sameTerminalState(pty.terminalState(), pty.initialTerminalState()));
    EXPECT_FALSE(pty.alternateScreen());
    EXPECT_FALSE(pty.mouseReporting());
  }
}

// ---- NO_COLOR ----

struct NoColorCase {
  const char* name;
  std::optional<std::string> noColor;  // nullopt: as the harness leaves it
  std::vector<std::string> args;
  bool monochrome;
  std::string host;
};

void PrintTo(const NoColorCase& c, std::ostream* out) { *out << c.name; }

class NoColorE2e : public ::testing::TestWithParam<NoColorCase> {};

TEST_P(NoColorE2e, ANonEmptyValueGivesMonochromeAndTheWordStillGivesTheVersion) {
  const NoColorCase& c = GetParam();
  // The user running the tests may set NO_COLOR; the harness keeps it from the program.
  ScopedVariable users("NO_COLOR", "1");
  Flight flight{Flight::Hosts::StandIns};
  std::map<std::string, std::optional<std::string>> environment;
  if (c.noColor) environment["NO_COLOR"] = *c.noColor;
  PtyScreen& pty = flight.start(c.args, environment);
  ASSERT_TRUE(flight.showsMainMenu());
  // Light grey throughout, or the light blue frame and the yellow text.
  EXPECT_EQ(pty.cell(1, 1).fg, c.monochrome ? ansi::White : ansi::BrightBlue);
  EXPECT_EQ(pty.cell(2, 25).fg, c.monochrome ? ansi::White : ansi::BrightYellow);
  pty.sendFunctionKey(8);
  ASSERT_TRUE(pty.waitUntil([&] { return flight.dir.exists("flown"); }));
  ASSERT_TRUE(flight.showsMainMenu());
  EXPECT_EQ(pty.cell(1, 1).fg, c.monochrome ? ansi::White : ansi::BrightBlue) << "after the flight";
  EXPECT_EQ(flight.dir.read("flown"), c.host + "\n");
  pty.sendFunctionKey(10);
  EXPECT_TRUE(flight.endsWithStatusZero());
}

INSTANTIATE_TEST_SUITE_P(
    NoColor, NoColorE2e,
    ::testing::Values(NoColorCase{"Unset", std::nullopt, {}, false, "FS4"},
                      NoColorCase{"Empty", "", {"3"}, false, "FS3"},
                      NoColorCase{"Set", "1", {}, true, "FS4"},
                      NoColorCase{"SetWithVersionWord", "yes", {"3"}, true, "FS3"}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- the mouse ----

class MouseE2e : public ::testing::Test {
 protected:
  void SetUp() override {
    flight.start();
    ASSERT_TRUE(flight.showsMainMenu());
    ASSERT_TRUE(pty().mouseReporting());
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
  ASSERT_TRUE(pty.mouseReporting());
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
                     [](int status) { return WIFEXITED(status) && WEXITSTATUS(status) == 0; }},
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

// ---- install ----

TEST(InstallE2e, InstallsTheProgramAndItsManualUnderThePrefix) {
  TempDir prefix;
  const Captured install = runCaptured(
      CMAKE_COMMAND, {"--install", MODEMENU_BUILD_DIR, "--prefix", prefix.path().string()});
  ASSERT_TRUE(exitedWith(install.status, 0)) << install.out << install.err;
  const fs::path program = prefix.path() / "bin/modemenu";
  const fs::path manual = prefix.path() / "share/man/man1/modemenu.1";
  ASSERT_TRUE(fs::exists(manual));
  EXPECT_EQ(prefix.read("share/man/man1/modemenu.1"),
            readFile(fs::path(MODEMENU_SOURCE_DIR) / "docs/modemenu.1"));
  const Captured version = runCaptured(program.string(), {"--version"});
  EXPECT_TRUE(exitedWith(version.status, 0));
  EXPECT_EQ(version.out, std::string("modemenu ") + MODEMENU_VERSION + "\n");
}

// ---- pictures ----

TEST(PicturesE2e, TheCommittedPicturesAreThoseTheProgramDrawsNow) {
  TempDir out;
  const fs::path source = MODEMENU_SOURCE_DIR;
  const Captured run =
      runCaptured(MODEMENU_PICTURES, {(source / "demo").string(), out.path().string()});
  ASSERT_TRUE(exitedWith(run.status, 0)) << run.err;
  for (const char* name : {"main-menu.svg", "submenu.svg", "entry-editor.svg",
                           "mode-missing.svg"}) {
    SCOPED_TRACE(name);
    const std::string drawn = out.read(name);
    EXPECT_EQ(drawn.substr(0, 4), "<svg");
    EXPECT_EQ(drawn, readFile(source / "docs/images" / name))
        << "the pictures have drifted from the program: run `make pictures`";
  }
  EXPECT_NE(out.read("main-menu.svg").find(">F</text>"), std::string::npos);
  EXPECT_NE(out.read("mode-missing.svg").find("#AA0000"), std::string::npos);
}

}  // namespace
}  // namespace modemenu
