// The line mode of the built program over every screen, driven through a pipe and through a
// pseudo-terminal as a user types at it: each flow's lines in, each screen's rows out as
// tests/fixtures/plain holds them, the files as the screens leave them. Also where the line
// mode comes on by itself: TERM=dumb, or a terminal description without cursor addressing.

#include <gtest/gtest.h>
#include <sys/file.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "flight.h"

namespace modemenu {
namespace {

namespace fs = std::filesystem;
using test::Flight;
using test::PtyScreen;

struct Flow {
  const char* name;  // also the fixture's: tests/fixtures/plain/<name>.txt
  std::vector<std::string> lines;
  int status = 0;
  std::string report = "";  // the line on standard error
  Flight::Hosts hosts = Flight::Hosts::None;
  std::function<void(const test::TempDir&)> before = nullptr;
  // What the files hold afterwards.
  std::function<void(const test::TempDir&)> after = nullptr;
  // Another copy holds area 1's lock all the while, so that a save there fails.
  bool areaLocked = false;
};

void PrintTo(const Flow& flow, std::ostream* out) { *out << flow.name; }

void withModeFile(const test::TempDir& dir) { dir.write("A2_1.MOD", "mode"); }

const std::vector<Flow> kFlows = {
    {"flight", {"F2", "F1"}, 0, "", Flight::Hosts::StandIns, withModeFile,
     [](const test::TempDir& dir) {
       EXPECT_EQ(dir.read("CF.FS4"), "A2_1    .\r\n");
       EXPECT_EQ(dir.read("flown"), "FS4\n");
     }},
    {"last_mode", {"8", "F10"}, 0, "", Flight::Hosts::StandIns, nullptr,
     [](const test::TempDir& dir) {
       EXPECT_EQ(dir.read("flown"), "FS4\n");
       EXPECT_FALSE(dir.exists("CF.FS4"));
     }},
    {"mode_missing", {"f2", "9", "x"}},
    {"selection_file", {"F2", "F1", ""}, 0, "", Flight::Hosts::StandIns,
     [](const test::TempDir& dir) {
       withModeFile(dir);
       fs::create_directory(dir.path() / "CF.FS4");
     },
     [](const test::TempDir& dir) { EXPECT_FALSE(dir.exists("flown")); }},
    {"missing_submenu", {""}, 1,
     "modemenu: SUBMENU7.DAT: missing (modemenu --check tells more)\n", Flight::Hosts::None,
     [](const test::TempDir& dir) { fs::remove(dir.path() / "SUBMENU7.DAT"); }},
    {"title_editing", {"F9", "F8", "F1", "A,B", "NEW TITLE"}, 0, "", Flight::Hosts::None, nullptr,
     [](const test::TempDir& dir) {
       EXPECT_TRUE(dir.read("SUBMENU1.DAT").starts_with("NEW TITLE\r\nA1_1\r\n"));
     }},
    {"entry_editing",
     {"F9", "F1", "F1", "", "n", "F2", "TOOLONGNAME", "abc", "NEW, DESC", "NEW DESC", "y", "F10",
      "F10"},
     0, "", Flight::Hosts::None, nullptr,
     [](const test::TempDir& dir) {
       Submenu expected = test::sampleSubmenu(1);
       expected.entries[1] = {"ABC", "NEW DESC"};
       EXPECT_EQ(dir.read("SUBMENU1.DAT"), test::submenuBytes(expected));
     }},
    {"save_failure", {"F9", "F1", "F1", "", "y", ""}, 0, "", Flight::Hosts::None, nullptr,
     [](const test::TempDir& dir) {
       EXPECT_EQ(dir.read("SUBMENU1.DAT"), test::submenuBytes(test::sampleSubmenu(1)));
     },
     true},
    {"overview", {"F9", "F9", "F1", "any", "0"}, 0, "", Flight::Hosts::None,
     [](const test::TempDir& dir) {
       dir.write("A1_1.MOD", "mode");
       dir.write("ZULU.MOD", "");
     }},
    {"long_listing", {"F9", "F9", "F1", "", "", "0"}, 0, "", Flight::Hosts::None,
     [](const test::TempDir& dir) {
       for (int n = 100; n < 300; ++n) dir.write("M" + std::to_string(n) + ".MOD", "");
     }},
};

// The output as the fixture has it: the flight directory's path, which DIR names, as DIR.
std::string expectedOutput(const Flow& flow) {
  return test::fixture("plain/" + std::string(flow.name) + ".txt");
}
std::string withDirectoryNamed(std::string output, const test::TempDir& dir) {
  const std::string path = dir.path().string();
  for (std::size_t at; (at = output.find(path)) != std::string::npos;) {
    output.replace(at, path.size(), "DIR");
  }
  return output;
}

class PlainE2e : public ::testing::TestWithParam<Flow> {
 protected:
  void SetUp() override {
    flight.emplace(GetParam().hosts);
    if (GetParam().before) GetParam().before(flight->dir);
    if (GetParam().areaLocked) {
      lock.emplace(LOCK_EX, (flight->dir.path() / "SUBMENU1.DAT").string());
    }
  }
  void TearDown() override {
    if (GetParam().after) GetParam().after(flight->dir);
  }
  std::optional<Flight> flight;
  std::optional<test::OtherCopysLock> lock;
};

TEST_P(PlainE2e, ThroughAPipe) {
  const Flow& flow = GetParam();
  std::string input;
  for (const std::string& line : flow.lines) input += line + "\n";
  const test::Captured run = test::runCaptured(MODEMENU_BINARY, {"--plain"}, nullptr, input);
  EXPECT_TRUE(test::exitedWith(run.status, flow.status)) << run.err;
  EXPECT_EQ(run.err, flow.report);
  EXPECT_EQ(withDirectoryNamed(run.out, flight->dir), expectedOutput(flow));
}

// The program's own output from what the terminal showed: its line ends as the terminal
// gets them (CR LF) back to LF, and the echo of each line typed, which follows the screen
// that asked for it, left out.
std::string programOutput(std::string shown, const std::vector<std::string>& typed) {
  for (std::size_t at; (at = shown.find("\r\n")) != std::string::npos;) shown.erase(at, 1);
  std::size_t lineStart = 0;
  for (const std::string& line : typed) {
    const std::string echo = line + "\n";
    while (shown.compare(lineStart, echo.size(), echo) != 0) {
      lineStart = shown.find('\n', lineStart);
      if (lineStart == std::string::npos) return shown + "[no echo of \"" + line + "\"]\n";
      ++lineStart;
    }
    shown.erase(lineStart, echo.size());
  }
  return shown;
}

TEST_P(PlainE2e, ThroughAPseudoTerminal) {
  const Flow& flow = GetParam();
  PtyScreen& pty = flight->start({"--plain"});
  const termios before = pty.initialTerminalState();
  for (const std::string& line : flow.lines) {
    pty.settle();  // each line answers the screen printed before it
    pty.sendKeys(line + "\r");
  }
  pty.settle();
  if (!pty.exited()) pty.sendKeys("\x04");  // Ctrl-D: the end of the input
  EXPECT_TRUE(test::endsWithStatus(pty, flow.status));
  // Standard error goes to the same terminal, after the screens.
  EXPECT_EQ(withDirectoryNamed(programOutput(pty.received(), flow.lines), flight->dir),
            expectedOutput(flow) + flow.report);
  EXPECT_TRUE(test::sameTerminalState(pty.terminalState(), before))
      << test::describeTerminalState(pty.terminalState());
}

INSTANTIATE_TEST_SUITE_P(EveryScreen, PlainE2e, ::testing::ValuesIn(kFlows),
                         [](const auto& info) { return std::string(info.param.name); });

// A terminal description of our own, compiled into `dir`: a printing terminal, which has no
// cursor addressing.
void writePrintingTerminal(const test::TempDir& dir) {
  dir.write("printing.ti",
            "printing|a printing terminal,\n\tam, cols#80, lines#25, bel=^G, cr=\\r, cud1=\\n,\n");
  const std::string tic = "tic -o " + (dir.path() / "terminfo").string() + " " +
                          (dir.path() / "printing.ti").string();
  ASSERT_EQ(std::system(tic.c_str()), 0);
}

TEST(PlainE2eOnItsOwn, WhereTheTerminalCannotPlaceItsCursor) {
  for (const char* type : {"dumb", "printing"}) {
    SCOPED_TRACE(type);
    Flight flight;
    ASSERT_NO_FATAL_FAILURE(writePrintingTerminal(flight.dir));
    PtyScreen& pty = flight.start(
        {}, {{"TERM", type}, {"TERMINFO", (flight.dir.path() / "terminfo").string()}});
    ASSERT_TRUE(pty.waitUntil([&] { return pty.received().ends_with("F10:  EXIT TO DOS\r\n"); }))
        << pty.received();
    pty.sendKeys("F2\r");
    ASSERT_TRUE(pty.waitUntil([&] {
      return pty.received().ends_with("F10:  RETURN TO MAIN MENU\r\n");
    })) << pty.received();
    pty.sendKeys("\x04");
    EXPECT_TRUE(test::endsWithStatusZero(pty));
    // Lines of text and nothing else: no control sequence, no frame.
    EXPECT_EQ(pty.received().find('\x1b'), std::string::npos);
    EXPECT_EQ(pty.received().find("\xE2\x95"), std::string::npos);
    EXPECT_TRUE(test::sameTerminalState(pty.terminalState(), pty.initialTerminalState()));
  }
}

TEST(PlainE2eOnItsOwn, APipeUnderTermDumbNeedsNoOption) {
  Flight flight;
  test::ScopedVariable dumb("TERM", "dumb");
  const test::Captured run = test::runCaptured(MODEMENU_BINARY, {}, nullptr, "F10\n");
  EXPECT_TRUE(test::exitedWith(run.status, 0)) << run.err;
  const std::string flown = test::fixture("plain/last_mode.txt");
  const std::string mainMenuEnd = "F10:  EXIT TO DOS\n";
  EXPECT_EQ(run.out, flown.substr(0, flown.find(mainMenuEnd) + mainMenuEnd.size()));
}

}  // namespace
}  // namespace modemenu
