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

#include <algorithm>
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

#include "pty_screen.h"
#include "test_support.h"

namespace modemenu {
namespace {

namespace fs = std::filesystem;
using test::PtyScreen;
using test::TempDir;
using test::sameTerminalState;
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

// Runs `program` with `args`, its input empty and its two outputs caught apart; the
// standard output goes to the file `outputTo` instead, when one is named.
Captured runCaptured(const std::string& program, const std::vector<std::string>& args,
                     const char* outputTo = nullptr) {
  int out[2], err[2];
  if (pipe(out) != 0 || pipe(err) != 0) throw std::runtime_error("pipe failed");
  const pid_t pid = fork();
  if (pid == 0) {
    const int none = open("/dev/null", O_RDONLY);
    dup2(none, 0);
    dup2(outputTo ? open(outputTo, O_WRONLY) : out[1], 1);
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

// A flight directory of the seven sample areas and stand-in hosts, and the menu in it.
class Flight {
 public:
  Flight() {
    test::writeSampleMenus(dir);
    // Each host notes its version; it stays until the file "go" exists, if "hold" does.
    for (const char* host : {"FS3", "FS4"}) {
      dir.write(host, std::string("#!/bin/sh\necho ") + host + " >> flown\n"
                      "while [ -e hold ] && [ ! -e go ]; do sleep 0.02; done\n");
      chmod((dir.path() / host).c_str(), 0755);
    }
  }

  PtyScreen& start(std::vector<std::string> args = {},
                   std::map<std::string, std::optional<std::string>> environment = {},
                   int rows = 25, int columns = 80) {
    PtyScreen::Options options;
    options.program = MODEMENU_BINARY;
    options.args = std::move(args);
    options.directory = dir.path();
    options.environment = std::move(environment);
    options.rows = rows;
    options.columns = columns;
    pty.emplace(std::move(options));
    return *pty;
  }

  ::testing::AssertionResult shows(int row, int column, const std::string& text) {
    return showsAt(*pty, row, column, text);
  }
  ::testing::AssertionResult showsMainMenu() { return shows(2, 25, kMenuTitle); }

  ::testing::AssertionResult endsWithStatusZero() {
    std::optional<int> status = pty->waitForExit();
    if (!status) return ::testing::AssertionFailure() << "still running";
    return exitedWith(*status, 0);
  }

  TempDir dir;
  std::optional<PtyScreen> pty;
};

// ---- options ----

struct OptionCase {
  const char* name;
  std::vector<std::string> args;
  int status;
  std::string out;  // what the output starts with
  std::string err;
};

void PrintTo(const OptionCase& c, std::ostream* out) { *out << c.name; }

class ModernOptionsE2e : public ::testing::TestWithParam<OptionCase> {};

TEST_P(ModernOptionsE2e, AnswerOnTheirStreamWithTheirStatus) {
  const OptionCase& c = GetParam();
  const Captured run = runCaptured(MODEMENU_BINARY, c.args);
  EXPECT_TRUE(exitedWith(run.status, c.status));
  EXPECT_EQ(run.out.substr(0, c.out.size()), c.out);
  if (c.out.empty()) {
    EXPECT_EQ(run.out, "");
  }
  EXPECT_EQ(run.err, c.err);
}

const std::string kUsageStart = "Usage: modemenu [WORD]\n";
const std::string kVersionLine = std::string("modemenu ") + MODEMENU_VERSION + "\n";

INSTANTIATE_TEST_SUITE_P(
    Modern, ModernOptionsE2e,
    ::testing::Values(
        OptionCase{"Help", {"--help"}, 0, kUsageStart, ""},
        OptionCase{"ShortHelp", {"-h"}, 0, kUsageStart, ""},
        OptionCase{"Version", {"M3", "--version"}, 0, kVersionLine, ""},
        OptionCase{"ShortVersion", {"-V"}, 0, kVersionLine, ""},
        OptionCase{"CheckTwoDirectories", {"--check", "a", "b"}, 2, "",
                   "modemenu: --check takes one directory at most; see 'modemenu --help'\n"},
        // The demo keeps two entries without mode files, for the mode-missing screen.
        OptionCase{"CheckTheDemo", {"--check", MODEMENU_SOURCE_DIR "/demo"}, 1,
                   "SUBMENU2.DAT: entry 8 (F8): the mode file AUTOLAND.MOD is missing\n"
                   "SUBMENU7.DAT: entry 8 (F8): the mode file CASTLE.MOD is missing\n",
                   ""},
        OptionCase{"ListTheDemo", {MODEMENU_SOURCE_DIR "/demo", "--list"}, 0,
                   "1\tTRAINING CIRCUITS\tF1\tCIRCUIT\tCIRCUIT PRACTICE AT MEADOW FIELD", ""},
        // After "--" a word that starts with "-" is the start-up word: the menu is asked
        // for, and there is no terminal for it.
        OptionCase{"WordAfterTwoDashes", {"--", "-3"}, 1, "",
                   "modemenu: standard input is not a terminal\n"},
        OptionCase{"DashWordIsAnOption", {"-3"}, 2, "",
                   "modemenu: unknown option '-3'; see 'modemenu --help'\n"},
        OptionCase{"HelpFirst", {"--help", "--bogus"}, 0, kUsageStart, ""},
        OptionCase{"Unknown", {"M", "--bogus", "--help"}, 2, "",
                   "modemenu: unknown option '--bogus'; see 'modemenu --help'\n"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ModernOptionsE2eFullDisk, AnAnswerThatCannotBeWrittenIsReportedWithStatusOne) {
  for (const char* option : {"--help", "-V", "--list"}) {
    SCOPED_TRACE(option);
    const Captured run = runCaptured(MODEMENU_BINARY, {option, MODEMENU_SOURCE_DIR "/demo"},
                                     "/dev/full");
    EXPECT_TRUE(exitedWith(run.status, 1));
    EXPECT_EQ(run.err, "modemenu: cannot write the output: No space left on device\n");
  }
}

TEST(ModernOptionsTerminal, AnOptionIsAnsweredBeforeTheTerminalIsTouched) {
  for (const char* option : {"--version", "--x"}) {
    SCOPED_TRACE(option);
    Flight flight;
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

// Sets a variable of the tests' own environment while it lives.
class ScopedVariable {
 public:
  ScopedVariable(const char* name, const char* value) : name_(name) {
    if (const char* old = getenv(name)) old_ = old;
    setenv(name, value, 1);
  }
  ~ScopedVariable() {
    if (old_) {
      setenv(name_, old_->c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

struct NoColorCase {
  const char* name;
  std::optional<std::string> noColor;  // nullopt: as the harness leaves it
  std::vector<std::string> args;
  bool monochrome;
  std::string host;
};

void PrintTo(const NoColorCase& c, std::ostream* out) { *out << c.name; }

class ModernNoColorE2e : public ::testing::TestWithParam<NoColorCase> {};

TEST_P(ModernNoColorE2e, ANonEmptyValueGivesMonochromeAndTheWordStillGivesTheVersion) {
  const NoColorCase& c = GetParam();
  // The user running the tests may set NO_COLOR; the harness keeps it from the program.
  ScopedVariable users("NO_COLOR", "1");
  Flight flight;
  std::map<std::string, std::optional<std::string>> environment;
  if (c.noColor) environment["NO_COLOR"] = *c.noColor;
  PtyScreen& pty = flight.start(c.args, environment);
  ASSERT_TRUE(flight.showsMainMenu());
  // Light grey throughout, or the light blue frame and the yellow text.
  EXPECT_EQ(pty.cell(1, 1).fg, c.monochrome ? 7 : 12);
  EXPECT_EQ(pty.cell(2, 25).fg, c.monochrome ? 7 : 11);
  pty.sendFunctionKey(8);
  ASSERT_TRUE(pty.waitUntil([&] { return flight.dir.exists("flown"); }));
  ASSERT_TRUE(flight.showsMainMenu());
  EXPECT_EQ(pty.cell(1, 1).fg, c.monochrome ? 7 : 12) << "after the flight";
  EXPECT_EQ(flight.dir.read("flown"), c.host + "\n");
  pty.sendFunctionKey(10);
  EXPECT_TRUE(flight.endsWithStatusZero());
}

INSTANTIATE_TEST_SUITE_P(
    Modern, ModernNoColorE2e,
    ::testing::Values(NoColorCase{"Unset", std::nullopt, {}, false, "FS4"},
                      NoColorCase{"Empty", "", {"3"}, false, "FS3"},
                      NoColorCase{"Set", "1", {}, true, "FS4"},
                      NoColorCase{"SetWithVersionWord", "yes", {"3"}, true, "FS3"}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- the mouse ----

class ModernMouseE2e : public ::testing::Test {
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

  Flight flight;
};

TEST_F(ModernMouseE2e, LabelsOfTheMenusPressTheirKeysAndTextFromTheFilesDoesNot) {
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

TEST_F(ModernMouseE2e, ReportingIsOffWhileTheHostRunsAndAtTheEnd) {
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

TEST_F(ModernMouseE2e, EditorLabelsPressTheirKeysAndLineEntryIgnoresClicks) {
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

TEST_F(ModernMouseE2e, OverviewKeyLineAndTheListingsAnyKeyWait) {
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

TEST(ModernMouseLargerTerminal, AClickCountsWhereThePictureStands) {
  Flight flight;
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

class ModernMouseEnds : public ::testing::TestWithParam<MouseEndCase> {};

TEST_P(ModernMouseEnds, ReportingIsTurnedOffOnEveryEnd) {
  Flight flight;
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
    Modern, ModernMouseEnds,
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

TEST(ModernMenuKeysE2e, AltAndEscDigitsPressFunctionKeysAndALateDigitDoesNot) {
  Flight flight;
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

TEST(ModernMenuKeysE2e, LineEntryKeepsEscAndDigits) {
  Flight flight;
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

// ---- install and package ----

// Runs make with `arguments` in the source tree as a user would, apart from the make that
// may run the tests, whose job server the child could not reach.
Captured runMake(const std::vector<std::string>& arguments) {
  std::vector<std::string> args{"-u", "MAKEFLAGS", "-u", "MFLAGS", "-u", "MAKELEVEL",
                                "--chdir=" MODEMENU_SOURCE_DIR, "make"};
  args.insert(args.end(), arguments.begin(), arguments.end());
  return runCaptured("/usr/bin/env", args);
}

// The files under `root`, as paths from it, sorted.
std::vector<std::string> filesUnder(const fs::path& root) {
  std::vector<std::string> files;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root)) {
    if (!entry.is_directory()) files.push_back(fs::relative(entry.path(), root).string());
  }
  std::sort(files.begin(), files.end());
  return files;
}

bool holdsDebugInformation(const fs::path& program) {
  return readFile(program).find(".debug_info") != std::string::npos;
}

std::string gunzipped(const fs::path& file) {
  const Captured run = runCaptured("/bin/gzip", {"-dc", file.string()});
  EXPECT_TRUE(exitedWith(run.status, 0)) << run.err;
  return run.out;
}

// A build of the program alone, from a fresh build directory where GoogleTest and Google
// Benchmark cannot be found, then its install into DESTDIR and the uninstall, each through
// the make target a user runs.
TEST(ModernPackaging, TheProgramBuildsWithNcursesAloneInstallsStrippedAndUninstalls) {
  TempDir build, destination;
  const std::string buildDir = "BUILD=" + build.path().string();
  const std::string destDir = "DESTDIR=" + destination.path().string();
  const Captured made = runMake(
      {"program", buildDir, "JOBS=4",
       "CMAKE_FLAGS=-DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON "
       "-DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON"});
  ASSERT_TRUE(exitedWith(made.status, 0)) << made.out << made.err;
  EXPECT_EQ(made.out.find("Entering directory"), std::string::npos) << made.out;
  const std::string cache = build.read("CMakeCache.txt");
  EXPECT_NE(cache.find("BUILD_TESTING:BOOL=OFF"), std::string::npos);
  EXPECT_EQ(cache.find("VTERM_FOUND"), std::string::npos) << "libvterm was looked for";
  EXPECT_FALSE(build.exists("modemenu_tests"));
  EXPECT_TRUE(holdsDebugInformation(build.path() / "modemenu"));

  const Captured installed = runMake({"install", buildDir, destDir, "PREFIX=/opt/mm"});
  ASSERT_TRUE(exitedWith(installed.status, 0)) << installed.out << installed.err;
  const fs::path root = destination.path() / "opt/mm";
  EXPECT_EQ(filesUnder(root),
            (std::vector<std::string>{"bin/modemenu", "share/man/man1/modemenu.1.gz"}));
  EXPECT_FALSE(holdsDebugInformation(root / "bin/modemenu"));
  const Captured version = runCaptured((root / "bin/modemenu").string(), {"--version"});
  EXPECT_TRUE(exitedWith(version.status, 0));
  EXPECT_EQ(version.out, std::string("modemenu ") + MODEMENU_VERSION + "\n");
  const std::string manual = gunzipped(root / "share/man/man1/modemenu.1.gz");
  EXPECT_EQ(manual, build.read("modemenu.1"));
  const std::string header = manual.substr(0, manual.find('\n'));
  EXPECT_NE(header.find(std::string("\" \"modemenu ") + MODEMENU_VERSION + "\""),
            std::string::npos) << header;
  EXPECT_EQ(header.find('@'), std::string::npos) << header;
  EXPECT_EQ(header.find("\"\""), std::string::npos) << "no date: " << header;

  destination.write("opt/mm/bin/other", "not ours");
  const Captured removed = runMake({"uninstall", buildDir, destDir});
  ASSERT_TRUE(exitedWith(removed.status, 0)) << removed.out << removed.err;
  EXPECT_EQ(filesUnder(root), std::vector<std::string>{"bin/other"});
}

// The .deb that `make deb` makes, built by CPack from this build directory.
class ModernDebianPackage : public ::testing::Test {
 protected:
  void SetUp() override {
    const Captured made = runCaptured(
        "/usr/bin/cpack", {"--config", MODEMENU_BUILD_DIR "/CPackConfig.cmake", "-B",
                           output.path().string()});
    ASSERT_TRUE(exitedWith(made.status, 0)) << made.out << made.err;
    package = output.path() / ("modemenu_" + std::string(MODEMENU_VERSION) + "_" +
                               architecture() + ".deb");
    ASSERT_TRUE(fs::exists(package)) << made.out;
  }

  static std::string architecture() {
    std::string arch = runCaptured("/usr/bin/dpkg", {"--print-architecture"}).out;
    return arch.substr(0, arch.find('\n'));
  }

  std::string field(const std::string& name) {
    const Captured run = runCaptured("/usr/bin/dpkg-deb", {"-f", package.string(), name});
    EXPECT_TRUE(exitedWith(run.status, 0)) << run.err;
    return run.out.substr(0, run.out.find('\n'));
  }

  TempDir output;
  fs::path package;
};

TEST_F(ModernDebianPackage, HoldsTheProgramItsManualAndCopyrightWithFoundDependencies) {
  EXPECT_EQ(field("Package"), "modemenu");
  EXPECT_EQ(field("Version"), MODEMENU_VERSION);
  const std::string depends = field("Depends");
  EXPECT_NE(depends.find("libc6 (>="), std::string::npos) << depends;
  EXPECT_NE(depends.find("libtinfo6"), std::string::npos) << depends;

  TempDir unpacked;
  const Captured extracted =
      runCaptured("/usr/bin/dpkg-deb", {"-x", package.string(), unpacked.path().string()});
  ASSERT_TRUE(exitedWith(extracted.status, 0)) << extracted.err;
  EXPECT_EQ(filesUnder(unpacked.path()),
            (std::vector<std::string>{"usr/bin/modemenu", "usr/share/doc/modemenu/changelog.gz",
                                      "usr/share/doc/modemenu/copyright",
                                      "usr/share/man/man1/modemenu.1.gz"}));
  EXPECT_FALSE(holdsDebugInformation(unpacked.path() / "usr/bin/modemenu"));
  const std::string copyright = unpacked.read("usr/share/doc/modemenu/copyright");
  EXPECT_NE(copyright.find("Copyright: 2026 the modemenu authors\nLicense: Expat\n"),
            std::string::npos)
      << copyright;
  EXPECT_EQ(gunzipped(unpacked.path() / "usr/share/doc/modemenu/changelog.gz"),
            readFile(fs::path(MODEMENU_SOURCE_DIR) / "NEWS"));
}

// Installed and removed in a scratch root with an admin directory of its own, so that
// this machine's packages are never touched.
TEST_F(ModernDebianPackage, InstallsAndRemovesCleanlyInAScratchRoot) {
  if (!test::runningAsRoot()) GTEST_SKIP() << "dpkg --root needs root";
  TempDir root;
  fs::create_directories(root.path() / "var/lib/dpkg/info");
  fs::create_directories(root.path() / "var/lib/dpkg/updates");
  root.write("var/lib/dpkg/status", "");
  const std::vector<std::string> dpkg{"--root=" + root.path().string(), "--log=/dev/null"};
  auto run = [&](std::vector<std::string> args) {
    args.insert(args.begin(), dpkg.begin(), dpkg.end());
    return runCaptured("/usr/bin/dpkg", args);
  };
  // The scratch root holds none of the libraries the package depends on.
  const Captured installed = run({"--force-depends", "-i", package.string()});
  ASSERT_TRUE(exitedWith(installed.status, 0)) << installed.out << installed.err;
  EXPECT_TRUE(fs::exists(root.path() / "usr/bin/modemenu"));
  EXPECT_TRUE(fs::exists(root.path() / "usr/share/man/man1/modemenu.1.gz"));

  const Captured removed = run({"-r", "modemenu"});
  ASSERT_TRUE(exitedWith(removed.status, 0)) << removed.out << removed.err;
  EXPECT_FALSE(fs::exists(root.path() / "usr")) << "left behind after the removal";
}

TEST_F(ModernDebianPackage, LintianFindsNoError) {
  if (!fs::exists("/usr/bin/lintian")) GTEST_SKIP() << "lintian is not installed";
  const Captured report = runCaptured("/usr/bin/lintian", {package.string()});
  EXPECT_EQ(report.out.find("E: "), std::string::npos) << report.out;
}

// ---- the demo ----

mode_t permissions(const fs::path& path) {
  struct stat status {};
  stat(path.c_str(), &status);
  return status.st_mode & 07777;
}

TEST(ModernDemo, TheFirstRunSaysWhereItMadeTheDirectoryBeforeTheMenuAndHonoursTheUmask) {
  TempDir home;
  home.write("menu", "#!/bin/sh\necho \"menu in $(pwd)\" >&2\n");
  chmod((home.path() / "menu").c_str(), 0755);
  const fs::path demo = home.path() / "share/demo";
  const std::vector<std::string> args{"MODEMENU_DEMO_DIR=" + demo.string(),
                                      MODEMENU_SOURCE_DIR "/tools/run-demo",
                                      (home.path() / "menu").string()};
  const test::ScopedUmask mask(027);
  const Captured first = runCaptured("/usr/bin/env", args);
  ASSERT_TRUE(exitedWith(first.status, 0)) << first.err;
  EXPECT_EQ(first.err, "Made the demo flight directory " + demo.string() +
                           "; delete it to start afresh.\nmenu in " + demo.string() + "\n");
  EXPECT_EQ(permissions(demo), 0750u);
  EXPECT_EQ(permissions(demo / "SUBMENU1.DAT"), 0640u);
  EXPECT_EQ(permissions(demo / "FS4"), 0750u);

  const Captured second = runCaptured("/usr/bin/env", args);
  EXPECT_EQ(second.err, "menu in " + demo.string() + "\n") << "made only once";
}

// ---- pictures ----

TEST(ModernPicturesE2e, TheCommittedPicturesAreThoseTheProgramDrawsNow) {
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
  EXPECT_NE(out.read("main-menu.svg").find(">F1:   TRAINING CIRCUITS</text>"), std::string::npos);
  EXPECT_NE(out.read("mode-missing.svg").find("#AA0000"), std::string::npos);
}

}  // namespace
}  // namespace modemenu
