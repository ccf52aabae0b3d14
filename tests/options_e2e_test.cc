// The built program's options and NO_COLOR end to end, on their streams and through a real
// terminal emulator, and the demo and --init that start a flight directory.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "flight.h"

namespace modemenu {
namespace {

namespace ansi = test::ansi;
namespace fs = std::filesystem;
using test::Captured;
using test::exitedWith;
using test::filesUnder;
using test::Flight;
using test::PtyScreen;
using test::readFile;
using test::runCaptured;
using test::sameTerminalState;
using test::ScopedVariable;
using test::TempDir;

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

const std::string kUsageStart = "Usage: modemenu [WORD]\n";
const std::string kVersionLine = std::string("modemenu ") + MODEMENU_VERSION + "\n";

INSTANTIATE_TEST_SUITE_P(
    Options, OptionsE2e,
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
        // The word before the option is the start-up word, not a directory.
        OptionCase{"CheckTheDemoWithAWord", {"M3", "--check", MODEMENU_SOURCE_DIR "/demo"}, 1,
                   "SUBMENU2.DAT: entry 8 (F8): the mode file AUTOLAND.MOD is missing\n"
                   "SUBMENU7.DAT: entry 8 (F8): the mode file CASTLE.MOD is missing\n",
                   ""},
        OptionCase{"FlyWithoutAMode", {"--fly"}, 2, "",
                   "modemenu: --fly takes an area (1 to 7) and a key (1 to 9), or a mode file "
                   "name; see 'modemenu --help'\n"},
        OptionCase{"ListTheDemo", {"--list", MODEMENU_SOURCE_DIR "/demo"}, 0,
                   "1\tTRAINING CIRCUITS\tF1\tCIRCUIT\tCIRCUIT PRACTICE AT MEADOW FIELD", ""},
        // After "--" a word that starts with "-" is the start-up word: the menu is asked
        // for, and there is no terminal for it.
        OptionCase{"WordAfterTwoDashes", {"--", "-3"}, 1, "",
                   "modemenu: standard input is not a terminal\n"},
        OptionCase{"DashWordIsAnOption", {"-3"}, 2, "",
                   "modemenu: unknown option '-3'; see 'modemenu --help'\n"},
        OptionCase{"UnknownAfterHelp", {"--help", "--bogus"}, 2, "",
                   "modemenu: unknown option '--bogus'; see 'modemenu --help'\n"},
        OptionCase{"TwoActions", {"--check", "--list"}, 2, "",
                   "modemenu: --check and --list cannot go together; see 'modemenu --help'\n"},
        OptionCase{"CheckWithEquals", {"--check=" MODEMENU_SOURCE_DIR "/demo"}, 1,
                   "SUBMENU2.DAT: entry 8 (F8): the mode file AUTOLAND.MOD is missing\n", ""},
        OptionCase{"Unknown", {"M", "--bogus", "--help"}, 2, "",
                   "modemenu: unknown option '--bogus'; see 'modemenu --help'\n"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(OptionsE2eFullDisk, AnAnswerThatCannotBeWrittenIsReportedWithStatusOne) {
  for (const char* option : {"--help", "-V", "--list"}) {
    SCOPED_TRACE(option);
    const Captured run = runCaptured(MODEMENU_BINARY, {option, MODEMENU_SOURCE_DIR "/demo"},
                                     "/dev/full");
    EXPECT_TRUE(exitedWith(run.status, 1));
    EXPECT_EQ(run.err, "modemenu: cannot write the output: No space left on device\n");
  }
}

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

// ---- the demo ----

mode_t permissions(const fs::path& path) {
  struct stat status {};
  stat(path.c_str(), &status);
  return status.st_mode & 07777;
}

TEST(DemoE2e, TheFirstRunSaysWhereItMadeTheDirectoryBeforeTheMenuAndHonoursTheUmask) {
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

// ---- --init ----

// What --init writes: every entry deleted, as the editor's delete leaves it.
std::string initialArea(int area) {
  Submenu submenu;
  submenu.title = "MENU AREA " + std::to_string(area);
  for (ModeEntry& entry : submenu.entries) entry = {"........", ""};
  return test::submenuBytes(submenu);
}

TEST(InitE2e, MakesTheSevenAreasThatCheckAndTheMenuAccept) {
  TempDir dir;
  const fs::path flight = dir.path() / "flight";
  const Captured made = runCaptured(MODEMENU_BINARY, {"--init", flight.string()});
  ASSERT_TRUE(exitedWith(made.status, 0)) << made.err;
  EXPECT_EQ(made.err, "");
  const std::string said = "Made SUBMENU1.DAT to SUBMENU7.DAT in " + flight.string() + ":";
  EXPECT_EQ(made.out.substr(0, said.size()), said);
  EXPECT_NE(made.out.find("FS4"), std::string::npos) << made.out;
  EXPECT_EQ(filesUnder(flight), (std::vector<std::string>{
                                    "SUBMENU1.DAT", "SUBMENU2.DAT", "SUBMENU3.DAT", "SUBMENU4.DAT",
                                    "SUBMENU5.DAT", "SUBMENU6.DAT", "SUBMENU7.DAT"}));
  for (int area = 1; area <= 7; ++area) {
    EXPECT_EQ(readFile(flight / ("SUBMENU" + std::to_string(area) + ".DAT")), initialArea(area));
  }

  // Only the host is missing; with one it is a flight directory the menu opens.
  EXPECT_EQ(runCaptured(MODEMENU_BINARY, {"--check", flight.string()}).out,
            "FS4: the host is neither here nor on PATH\n");
  dir.write("flight/FS4", "#!/bin/sh\nexit 0\n");
  fs::permissions(flight / "FS4", fs::perms::owner_all);
  const Captured checked = runCaptured(MODEMENU_BINARY, {"--check", flight.string()});
  EXPECT_TRUE(exitedWith(checked.status, 0)) << checked.out;
  EXPECT_EQ(checked.out, "");

  PtyScreen::Options options;
  options.program = MODEMENU_BINARY;
  options.directory = flight;
  PtyScreen pty(std::move(options));
  ASSERT_TRUE(test::showsAt(pty, 5, 25, "F1:   MENU AREA 1"));
  pty.sendFunctionKey(1);
  ASSERT_TRUE(test::showsAt(pty, 2, 34, "MENU AREA 1")) << pty.screenText();
  pty.sendFunctionKey(10);
  ASSERT_TRUE(pty.waitForText("F7:   MENU AREA 7")) << pty.screenText();
  pty.sendFunctionKey(10);
  EXPECT_TRUE(test::endsWithStatusZero(pty));
}

TEST(InitE2e, RefusesWhereAnyAreaFileIsAndWritesNothing) {
  for (const bool named : {true, false}) {
    for (const char* present : {"SUBMENU1.DAT", "submenu7.dat"}) {
      SCOPED_TRACE(std::string(present) + (named ? " in the directory named" : " here"));
      TempDir dir;  // the current directory while it lives
      dir.write(present, "MINE\r\n");
      const Captured run = runCaptured(
          MODEMENU_BINARY, {named ? "--init=" + dir.path().string() : std::string("--init")});
      EXPECT_TRUE(exitedWith(run.status, 1));
      EXPECT_EQ(run.out, "");
      const std::string place = named ? dir.path().string() : "the current directory";
      EXPECT_EQ(run.err, "modemenu: " + place + " already holds " + present +
                             "; --init writes nothing where an area file is\n");
      EXPECT_EQ(filesUnder(dir.path()), std::vector<std::string>{present});
      EXPECT_EQ(dir.read(present), "MINE\r\n");
    }
  }
}

}  // namespace
}  // namespace modemenu
