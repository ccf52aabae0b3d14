// Flights from the command line, modemenu --fly and --last: the mode-file test, the
// selection file and the host as a choice on the screens makes them, over real directories,
// and the host on the terminal as the program was given it.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "flight.h"
#include "startup/command_line.h"

namespace modemenu {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

constexpr const char* kOldSelection = "OLD     .\r\n";

// Host `name` as a script that notes its name in "flown" and exits with status 7.
void writeNotingHost(const TempDir& dir, const std::string& name, const std::string& body) {
  dir.write(name, "#!/bin/sh\necho " + name + " >> flown\n" + body);
  ::chmod((dir.path() / name).c_str(), 0755);
}

// The seven sample areas with every mode file, both hosts, and a selection file of each
// version from an earlier flight.
void writeFlightDirectory(const TempDir& dir) {
  test::writeSampleMenus(dir);
  for (int area = 1; area <= kAreaCount; ++area) {
    for (const ModeEntry& entry : test::sampleSubmenu(area).entries) {
      dir.write(entry.modeFileName + ".MOD", "mode");
    }
  }
  for (const char* host : {"FS3", "FS4"}) writeNotingHost(dir, host, "exit 7\n");
  dir.write("CF.FS3", kOldSelection);
  dir.write("CF.FS4", kOldSelection);
}

// Entry `key` of area `area` set to `entry`.
void setEntry(const TempDir& dir, int area, int key, const ModeEntry& entry) {
  Submenu submenu = test::sampleSubmenu(area);
  submenu.entries[key - 1] = entry;
  dir.write(submenuFileName(area), test::submenuBytes(submenu));
}

struct FlyCase {
  const char* name;
  std::function<void(const TempDir&)> prepare;
  std::vector<std::string> words;
  int status;
  std::string err;
  std::string cf4;    // CF.FS4 afterwards
  std::string flown;  // the hosts that ran, in order
  std::string cf3 = kOldSelection;
};

void PrintTo(const FlyCase& c, std::ostream* out) { *out << c.name; }

class FlyOption : public ::testing::TestWithParam<FlyCase> {};

TEST_P(FlyOption, WritesTheSelectionAndRunsTheHostOnlyWhereTheScreensWould) {
  const FlyCase& c = GetParam();
  TempDir dir;
  writeFlightDirectory(dir);
  if (c.prepare) c.prepare(dir);
  std::string out, err;
  EXPECT_EQ(answerOption(readCommandLine(c.words), out, err), c.status);
  EXPECT_EQ(out, "");
  EXPECT_EQ(err, c.err);
  EXPECT_EQ(test::readFile(dir.path() / "CF.FS4"), c.cf4);
  EXPECT_EQ(test::readFile(dir.path() / "CF.FS3"), c.cf3);
  EXPECT_EQ(test::readFile(dir.path() / "flown"), c.flown);
}

const std::string kUsage =
    "modemenu: --fly takes an area (1 to 7) and a key (1 to 9), or a mode file name; see "
    "'modemenu --help'\n";

INSTANTIATE_TEST_SUITE_P(
    Flights, FlyOption,
    ::testing::Values(
        FlyCase{"AreaAndKey", nullptr, {"--fly", "2", "3"}, 7, "", "A2_3    .\r\n", "FS4\n"},
        FlyCase{"ModeName", nullptr, {"--fly", "A5_1"}, 7, "", "A5_1    .\r\n", "FS4\n"},
        // The mode file is found without regard to case; the name is written as given.
        FlyCase{"ModeNameInLowerCase", nullptr, {"--fly", "a5_1"}, 7, "", "a5_1    .\r\n",
                "FS4\n"},
        FlyCase{"LongNameWrittenWhole",
                [](const TempDir& d) { d.write("LONGNAME9.MOD", "mode"); },
                {"--fly", "LONGNAME9"}, 7, "", "LONGNAME9.\r\n", "FS4\n"},
        FlyCase{"TheWordChoosesVersionThree", nullptr, {"m3", "--fly", "7", "9"}, 7, "",
                kOldSelection, "FS3\n", "A7_9    .\r\n"},
        FlyCase{"TheHostsStatus",
                [](const TempDir& d) { writeNotingHost(d, "FS4", "exit 0\n"); },
                {"--fly", "1", "1"}, 0, "", "A1_1    .\r\n", "FS4\n"},
        FlyCase{"AHostEndedByASignal",
                [](const TempDir& d) { writeNotingHost(d, "FS4", "kill -TERM $$\n"); },
                {"--fly", "1", "1"}, 128 + SIGTERM, "", "A1_1    .\r\n", "FS4\n"},
        FlyCase{"MissingModeFile", [](const TempDir& d) { fs::remove(d.path() / "A2_3.MOD"); },
                {"--fly", "2", "3"}, 1,
                "modemenu: SUBMENU2.DAT: entry 3 (F3): the mode file A2_3.MOD is missing\n",
                kOldSelection, ""},
        FlyCase{"MissingNamedMode", nullptr, {"--fly", "GONE"}, 1,
                "modemenu: the mode file GONE.MOD is missing\n", kOldSelection, ""},
        FlyCase{"ModeFileADirectory",
                [](const TempDir& d) { fs::create_directory(d.path() / "ODD.MOD"); },
                {"--fly", "ODD"}, 1, "modemenu: opening ODD.MOD: not a regular file\n",
                kOldSelection, ""},
        FlyCase{"DeletedEntry",
                [](const TempDir& d) { setEntry(d, 3, 4, {std::string(DELETED_MARKER), ""}); },
                {"--fly", "3", "4"}, 1, "modemenu: SUBMENU3.DAT: entry 4 (F4) is deleted\n",
                kOldSelection, ""},
        // Even where a file ".MOD" is there, which the screens would fly.
        FlyCase{"EmptyEntry",
                [](const TempDir& d) {
                  setEntry(d, 3, 4, {"", "NOTHING HERE"});
                  d.write(".MOD", "mode");
                },
                {"--fly", "3", "4"}, 1, "modemenu: SUBMENU3.DAT: entry 4 (F4) names no mode\n",
                kOldSelection, ""},
        FlyCase{"AreaFileMissing", [](const TempDir& d) { fs::remove(d.path() / "SUBMENU6.DAT"); },
                {"--fly", "6", "1"}, 1,
                "modemenu: opening SUBMENU6.DAT: No such file or directory\n", kOldSelection,
                ""},
        FlyCase{"AreaFileShort", [](const TempDir& d) { d.write("SUBMENU6.DAT", "TITLE\r\n"); },
                {"--fly", "6", "1"}, 1,
                "modemenu: reading SUBMENU6.DAT: ends after 1 of 19 fields\n", kOldSelection,
                ""},
        FlyCase{"SelectionFileCannotBeWritten",
                [](const TempDir& d) {
                  fs::remove(d.path() / "CF.FS4");
                  fs::create_directory(d.path() / "CF.FS4");
                },
                {"--fly", "2", "3"}, 1, "modemenu: opening CF.FS4: not a regular file\n", "",
                ""},
        // As on the screens, the selection is written before the shell looks for the host.
        FlyCase{"HostMissing", [](const TempDir& d) { fs::remove(d.path() / "FS4"); },
                {"--fly", "2", "3"}, 127, "modemenu: FS4: Bad command or file name\n",
                "A2_3    .\r\n", ""},
        FlyCase{"HostNotExecutable",
                [](const TempDir& d) { d.write("FS4", std::string("\x13\x88\0\xfe", 4)); },
                {"--fly", "2", "3"}, 126, "modemenu: FS4: Bad command or file name\n",
                "A2_3    .\r\n", ""},
        FlyCase{"NoWords", nullptr, {"--fly"}, 2, kUsage, kOldSelection, ""},
        FlyCase{"AreaOutOfRange", nullptr, {"--fly", "8", "1"}, 2, kUsage, kOldSelection, ""},
        FlyCase{"KeyOutOfRange", nullptr, {"--fly", "1", "0"}, 2, kUsage, kOldSelection, ""},
        FlyCase{"WordAfterTheFlight", nullptr, {"--fly", "1", "2", "3"}, 2, kUsage,
                kOldSelection, ""},
        FlyCase{"EmptyName", nullptr, {"--fly", ""}, 2, kUsage, kOldSelection, ""}),
    [](const auto& info) { return std::string(info.param.name); });

struct LastCase {
  const char* name;
  std::function<void(const TempDir&)> prepare;
  std::vector<std::string> words;
  int status;
  std::string out;
  std::string err;
};

void PrintTo(const LastCase& c, std::ostream* out) { *out << c.name; }

class LastOption : public ::testing::TestWithParam<LastCase> {};

TEST_P(LastOption, PrintsWhatFEightFliesAndWhereTheAreasHoldIt) {
  const LastCase& c = GetParam();
  TempDir dir;
  writeFlightDirectory(dir);
  c.prepare(dir);
  std::string out, err;
  EXPECT_EQ(answerOption(readCommandLine(c.words), out, err), c.status);
  EXPECT_EQ(out, c.out);
  EXPECT_EQ(err, c.err);
}

INSTANTIATE_TEST_SUITE_P(
    Selections, LastOption,
    ::testing::Values(
        LastCase{"HeldByOneEntry", [](const TempDir& d) { d.write("CF.FS4", "A2_3    .\r\n"); },
                 {"--last"}, 0,
                 "A2_3\n2\tAREA 2\tF3\tA2_3\tDESCRIPTION 2_3\tyes\n", ""},
        // Compared without regard to case, as the mode file is found; the areas that do
        // not read are passed over.
        LastCase{"HeldByTwoEntries",
                 [](const TempDir& d) {
                   d.write("CF.FS4", "a2_3    .\r\n");
                   setEntry(d, 5, 9, {"A2_3", "AGAIN"});
                   d.write("SUBMENU7.DAT", "SHORT\r\n");
                 },
                 {"--last"}, 0,
                 "a2_3\n2\tAREA 2\tF3\tA2_3\tDESCRIPTION 2_3\tyes\n5\tAREA 5\tF9\tA2_3\tAGAIN\tyes\n",
                 ""},
        LastCase{"HeldByNoEntry", [](const TempDir& d) { d.write("CF.FS4", "ELSEWHERE.\r\n"); },
                 {"--last"}, 0, "ELSEWHERE\n", ""},
        LastCase{"TheWordChoosesVersionThree",
                 [](const TempDir& d) { d.write("CF.FS3", "A1_2    .\r\n"); }, {"3", "--last"},
                 0, "A1_2\n1\tAREA 1\tF2\tA1_2\tDESCRIPTION 1_2\tyes\n", ""},
        LastCase{"NoSelectionFile", [](const TempDir& d) { fs::remove(d.path() / "CF.FS4"); },
                 {"--last"}, 1, "", "modemenu: no CF.FS4 here, so no mode is selected\n"},
        LastCase{"SelectionOfNoMode", [](const TempDir& d) { d.write("CF.FS4", "        .\r\n"); },
                 {"--last"}, 1, "", "modemenu: CF.FS4 names no mode\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// What --fly writes is what --last then reads, as F8 would fly it.
TEST(FlyThenLast, TheLastFlightIsTheOneJustFlown) {
  TempDir dir;
  writeFlightDirectory(dir);
  std::string out, err;
  ASSERT_EQ(answerOption(readCommandLine({"--fly", "4", "2"}), out, err), 7);
  ASSERT_EQ(answerOption(readCommandLine({"--last"}), out, err), 0);
  EXPECT_EQ(out, "A4_2\n4\tAREA 4\tF2\tA4_2\tDESCRIPTION 4_2\tyes\n");
  EXPECT_EQ(err, "");
}

// The host gets the terminal as the program was given it: no screen, no alternate screen,
// the terminal's modes untouched, and its status is the program's.
TEST(FlyOptionE2e, TheHostRunsOnTheTerminalAsItIs) {
  test::Flight flight;
  flight.writeHost("[ -t 0 ] && [ -t 1 ] && echo \"HOST ON A TERMINAL: $(cat CF.FS4)\"\nexit 5\n");
  flight.dir.write("A2_3.MOD", "mode");
  test::PtyScreen& pty = flight.start({"--fly", "2", "3"});
  const std::optional<int> status = pty.waitForExit();
  ASSERT_TRUE(status);
  EXPECT_TRUE(test::exitedWith(*status, 5));
  EXPECT_EQ(pty.row(1).substr(0, 30), "HOST ON A TERMINAL: A2_3    . ");
  EXPECT_TRUE(test::sameTerminalState(pty.terminalState(), pty.initialTerminalState()));
  EXPECT_FALSE(pty.alternateScreen());
}

}  // namespace
}  // namespace modemenu
