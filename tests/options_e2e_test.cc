// The built program's options and NO_COLOR end to end, on their streams and through a real
// terminal emulator, and the install that ships it.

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

}  // namespace
}  // namespace modemenu
