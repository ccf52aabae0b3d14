// The reports on a flight directory, modemenu --check and --list, over real directories:
// one broken in a single way per case, a sound one, and the demo.

#include <gtest/gtest.h>

#include <elf.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "startup/flight_report.h"
#include "test_support.h"

namespace modemenu {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

// The script ends at once with status 0. The mode is set after the write because chmod needs the
// file to exist.
void makeExecutable(const TempDir& dir, const std::string& name) {
  dir.write(name, "#!/bin/sh\nexit 0\n");
  ::chmod((dir.path() / name).c_str(), 0755);
}

// The seven sample areas, every mode file, and the host FS4: nothing to report. Entry 9 of
// area 6 is deleted and entry 9 of area 7 is empty, both unused places; one mode file is
// spelt in lower case, which the menu finds as well.
void writeSoundFlight(const TempDir& dir) {
  for (int area = 1; area <= 7; ++area) {
    Submenu submenu = test::sampleSubmenu(area);
    // Index 8 is the ninth entry, F9. Both of these leave the description empty, and the loop
    // below writes a mode file only for an entry with a description, so neither place gets one and
    // the report must not miss it.
    if (area == 6) submenu.entries[8] = {std::string(DELETED_MARKER), ""};
    if (area == 7) submenu.entries[8] = {"", ""};
    dir.write(submenuFileName(area), test::submenuBytes(submenu));
    for (const ModeEntry& entry : submenu.entries) {
      if (!entry.description.empty()) dir.write(entry.modeFileName + ".MOD", "mode");
    }
  }
  fs::rename(dir.path() / "A1_1.MOD", dir.path() / "a1_1.mod");
  // FS3 is left out on purpose of the sound state: as long as nothing here uses version 3, its
  // host must not be missed. The case VersionThreeHostMissing adds CF.FS3, and from then on the
  // same absence is a problem.
  makeExecutable(dir, "FS4");
}

// Every entry of the directory with its size and time, to show that nothing was touched.
std::map<std::string, std::pair<std::uintmax_t, fs::file_time_type>> snapshot(
    const fs::path& directory) {
  // Keyed by name, because directory iteration has no fixed order and two snapshots are compared
  // with ==. Only the top level is recorded, not what a subdirectory holds.
  std::map<std::string, std::pair<std::uintmax_t, fs::file_time_type>> entries;
  for (const fs::directory_entry& entry : fs::directory_iterator(directory)) {
    // Directories and links to nothing count as size 0, since asking for their file size may
    // throw; the cases AreaADirectory and HostThatIsADanglingLinkBesideFS3 put both kinds here.
    const std::uintmax_t size = entry.is_regular_file() ? entry.file_size() : 0;
    // A link may lead nowhere; it is only looked at, never followed to a write.
    const fs::file_time_type time =
        entry.is_symlink() ? fs::file_time_type{} : entry.last_write_time();
    entries[entry.path().filename().string()] = {size, time};
  }
  return entries;
}

// One way to spoil the sound directory, with the report it must give. breakIt runs on what
// writeSoundFlight left, so it need only remove, replace or add what its case is about. `problems`
// is the expected return value of the check: a note has text and 0 problems, while a change that
// is allowed has an empty report and 0.
struct Breakage {
  const char* name;
  std::function<void(const TempDir&)> breakIt;
  std::string report;  // every line, each ended by a line feed added here
  int problems = 1;    // a note is no problem
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// Breakage. Without it a failing case would be printed as the raw bytes of the struct.
void PrintTo(const Breakage& b, std::ostream* out) { *out << b.name; }

// The host FS4 replaced by `bytes`, executable.
void writeHost(const TempDir& dir, const std::string& bytes) {
  // Executable, so that the check gets past the file mode and has to judge the bytes themselves.
  dir.write("FS4", bytes);
  ::chmod((dir.path() / "FS4").c_str(), 0755);
}

// A version 3 host beside whatever FS4 has become, so that the directory is in use for both.
void replaceHostBesideFS3(const TempDir& dir, const std::function<void(const fs::path&)>& make) {
  makeExecutable(dir, "FS3");
  // The old host has to go first: neither a link nor a directory can be created under a name that
  // a regular file holds.
  fs::remove(dir.path() / "FS4");
  make(dir.path() / "FS4");
}

std::string sampleAreaBytes(int area) { return test::submenuBytes(test::sampleSubmenu(area)); }

// Area 4 with field `field` (0 the title, then mode name and description by turns) set.
void setAreaField(const TempDir& dir, int field, const std::string& text) {
  // Fields run from 0 to 18. The title is set apart because it belongs to no entry. The text is
  // not checked or quoted here: AreaWithAComma counts on its comma reaching the file bare, which
  // makes 20 fields of 19.
  Submenu submenu = test::sampleSubmenu(4);
  if (field == 0) {
    submenu.title = text;
  } else {
    // Odd fields are mode names and even ones descriptions. Field 4 gives (4 - 1) / 2 = 1, the
    // second entry, and its description; field 18 gives 17 / 2 = 8, the description of the ninth.
    ModeEntry& entry = submenu.entries[(field - 1) / 2];
    (field % 2 == 1 ? entry.modeFileName : entry.description) = text;
  }
  dir.write("SUBMENU4.DAT", test::submenuBytes(submenu));
}

// The kernel takes a #! line up to the line feed, so a carriage return before it becomes the last
// byte of the interpreter's path or of its argument. The three cases that use this text cover a
// bare path, an option and a program named to env, and all must get this same line. The doubled
// backslash puts a single one into the sed command.
const std::string kCrLfHost =
    "FS4: the host cannot be started: its first line ends in CR LF (sed -i 's/\\r$//' FS4)";

// The ELF header of a program of `elfClass` (32 or 64 bits) for `machine`, little-endian,
// and nothing after it.
std::string elfHeader(unsigned char elfClass, std::uint16_t machine) {
  // 64 bytes is the size of a 64-bit ELF header; a 32-bit one takes 52, and the rest stays zero.
  // No program headers are declared, so there is nothing in the file but its kind.
  std::string bytes(64, '\0');
  // The literal is split because a hex escape takes in every hex digit that follows: unsplit, the
  // E would become part of it.
  bytes.replace(0, 4, "\x7f" "ELF");
  bytes[EI_CLASS] = static_cast<char>(elfClass);
  bytes[EI_DATA] = ELFDATA2LSB;
  bytes[EI_VERSION] = EV_CURRENT;
  bytes[16] = ET_EXEC;
  // The machine is a 16-bit number at bytes 18 and 19 in both word sizes, low byte first as
  // ELFDATA2LSB declares. EM_RISCV, 243, gives 0xf3 and 0.
  bytes[18] = static_cast<char>(machine & 0xff);
  bytes[19] = static_cast<char>(machine >> 8);
  return bytes;
}

// The suggested command turns any run of carriage returns at a line's end, even an empty one, into
// exactly one. A line ending in LF gains its CR, a line ending in CR LF stays as it is, and a
// second run changes nothing.
std::string crLfMend(const std::string& file) { return " (sed -i 's/\\r*$/\\r/' " + file + ")"; }

// The sample bytes of area `area` with line `line` (1..19, with its CR LF) replaced by `bytes`.
std::string withLine(int area, int line, const std::string& bytes) {
  std::string text = sampleAreaBytes(area);
  std::size_t start = 0;
  for (int n = 1; n < line; ++n) start = text.find("\r\n", start) + 2;
  // The replaced stretch includes the line's own CR LF, so `bytes` must bring its own line end. An
  // empty string thus deletes the line, two lines insert one, and a line ending in LF alone joins
  // the next.
  return text.replace(start, text.find("\r\n", start) + 2 - start, bytes);
}

class FlightCheck : public ::testing::TestWithParam<Breakage> {};

TEST_P(FlightCheck, ReportsTheOneProblemOnALineOfItsOwnAndTouchesNothing) {
  TempDir dir;
  writeSoundFlight(dir);
  GetParam().breakIt(dir);
  // Taken after breakIt, so that only what the check itself does can make the two snapshots
  // differ. The check is given no path, only the string for its report, so it depends on the state
  // that `dir` sets up and `dir` must live until the end.
  const auto before = snapshot(dir.path());
  std::string out;
  EXPECT_EQ(checkFlightDirectory(out), GetParam().problems);
  // An empty expected report means no output at all, not even a line feed.
  EXPECT_EQ(out, GetParam().report.empty() ? "" : GetParam().report + "\n");
  EXPECT_EQ(snapshot(dir.path()), before);
}

// Each case must break one thing only, since the whole output is compared and a second finding
// would add a line. The lambda at the end turns the names into test names, so they must be unique
// and hold only letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Reports, FlightCheck,
    ::testing::Values(
        Breakage{"AreaMissing", [](const TempDir& d) { fs::remove(d.path() / "SUBMENU3.DAT"); },
                 "SUBMENU3.DAT: missing, or not a file that can be read"},
        Breakage{"AreaADirectory",
                 [](const TempDir& d) {
                   // The directory takes the name in lower case, which the menu would accept for a
                   // file. The report is still the one for a missing area, under the upper-case
                   // name.
                   fs::remove(d.path() / "SUBMENU3.DAT");
                   fs::create_directory(d.path() / "submenu3.dat");
                 },
                 "SUBMENU3.DAT: missing, or not a file that can be read"},
        Breakage{"AreaShort",
                 [](const TempDir& d) {
                   // Cuts just before the last description, so the file ends with the line end
                   // after the ninth mode name. A line end at the end of the file starts no
                   // further field, which leaves 1 title, 9 names and 8 descriptions: 18.
                   const std::string bytes = test::submenuBytes(test::sampleSubmenu(2));
                   d.write("SUBMENU2.DAT", bytes.substr(0, bytes.rfind("DESCRIPTION")));
                 },
                 "SUBMENU2.DAT: reads short: 18 of 19 fields, entry 9's description is "
                 "missing"},
        Breakage{"AreaEmpty", [](const TempDir& d) { d.write("SUBMENU2.DAT", ""); },
                 "SUBMENU2.DAT: reads short: 0 of 19 fields, the title is missing"},
        // Its first 19 lines are sound, but it is over the read limit, so it does not read.
        Breakage{"AreaTooLarge",
                 [](const TempDir& d) {
                   // 300 << 20 is 314572800 bytes, above the limit of 256 << 20, or 268435456. A
                   // failed ASSERT leaves only this lambda, not the test that called it.
                   ASSERT_TRUE(test::makeSparseFile(d.path() / "SUBMENU2.DAT", 300 << 20));
                   // The flag `in` is what keeps the file's length: an ofstream opened without it
                   // would truncate the file, and the 19 lines alone would read well.
                   std::ofstream(d.path() / "SUBMENU2.DAT", std::ios::binary | std::ios::in)
                       << sampleAreaBytes(2);
                 },
                 "SUBMENU2.DAT: does not read: the file is too large: 314572800 bytes, more "
                 "than the 268435456 (256 MiB) that a file may hold to be read"},
        Breakage{"AreaWithAComma",
                 [](const TempDir& d) { setAreaField(d, 18, "DESCRIPTION 4_9, AND MORE"); },
                 "SUBMENU4.DAT: holds 20 fields where 19 belong: a comma in a field moves "
                 "every later field"},
        Breakage{"ModeFileMissing",
                 [](const TempDir& d) { fs::remove(d.path() / "A5_3.MOD"); },
                 "SUBMENU5.DAT: entry 3 (F3): the mode file A5_3.MOD is missing"},
        Breakage{"TitleTooLong", [](const TempDir& d) { setAreaField(d, 0, std::string(41, 'T')); },
                 "SUBMENU4.DAT: the title: 41 characters, more than the 40 the editor "
                 "allows: \"" + std::string(41, 'T') + "\""},
        Breakage{"DescriptionTooLong",
                 [](const TempDir& d) { setAreaField(d, 4, std::string(68, 'D') + "\t"); },
                 "SUBMENU4.DAT: entry 2 (F2): the description: 69 characters, more than the "
                 "68 the editor allows: \"" + std::string(68, 'D') + "\\t\""},
        Breakage{"ModeFileNameTooLong",
                 [](const TempDir& d) {
                   // The mode file is written too, because a missing one would be a second problem
                   // beside the name's length.
                   setAreaField(d, 1, "LONGNAME9");
                   d.write("LONGNAME9.MOD", "mode");
                 },
                 "SUBMENU4.DAT: entry 1 (F1): the mode file name: 9 characters, more than "
                 "the 8 the editor allows: \"LONGNAME9\""},
        Breakage{"HostMissing", [](const TempDir& d) { fs::remove(d.path() / "FS4"); },
                 "FS4: the host is neither here nor on PATH"},
        Breakage{"HostNotExecutable",
                 [](const TempDir& d) { ::chmod((d.path() / "FS4").c_str(), 0644); },
                 "FS4: the host is here but not executable (chmod +x FS4)"},
        // The hint is typed, so it names the file as the directory spells it.
        Breakage{"HostNotExecutableInLowerCase",
                 [](const TempDir& d) {
                   fs::rename(d.path() / "FS4", d.path() / "fs4");
                   ::chmod((d.path() / "fs4").c_str(), 0644);
                 },
                 "fs4: the host is here but not executable (chmod +x fs4)"},
        Breakage{"VersionThreeHostMissing",
                 [](const TempDir& d) { d.write("CF.FS3", "A1_1    .\r\n"); },
                 "FS3: the host is neither here nor on PATH"},
        Breakage{"SelectionNamesAMissingMode",
                 [](const TempDir& d) { d.write("CF.FS4", "GONE    .\r\n"); },
                 "CF.FS4: names the mode GONE, whose file GONE.MOD is missing"},
        Breakage{"SelectionNamesNoMode", [](const TempDir& d) { d.write("cf.fs4", " .\r\n"); },
                 "CF.FS4: names no mode"},
        Breakage{"AreaWithLineFeedEnds",
                 [](const TempDir& d) {
                   // The field reader drops line feeds and ends a field at a carriage return. With
                   // every CR gone the lines have nothing between them, so the whole file becomes
                   // one field, hence 1 of 19.
                   std::string bytes = sampleAreaBytes(4);
                   std::erase(bytes, '\r');
                   d.write("SUBMENU4.DAT", bytes);
                 },
                 "SUBMENU4.DAT: its lines end in LF only, where area files need CR LF, and it "
                 "reads as 1 of 19 fields" + crLfMend("SUBMENU4.DAT")},
        Breakage{"AreaWithOneLineEndingInLineFeedAlone",
                 [](const TempDir& d) { d.write("SUBMENU2.DAT", withLine(2, 17, "DESCRIPTION 2_8\n")); },
                 "SUBMENU2.DAT: line 17 ends in LF alone, not CR LF, so line 18 runs on into its "
                 "field (it reads as 18 of 19 fields)" + crLfMend("SUBMENU2.DAT")},
        // Line 20 was an extra line; joined to line 3, the fields read whole but wrong.
        Breakage{"AreaWithAnExtraLineAndOneEndingInLineFeedAlone",
                 [](const TempDir& d) {
                   // The join turns 19 fields into 18 and OLD makes them 19 again, so the count
                   // gives nothing away and the report has to come from the line end itself.
                   d.write("SUBMENU2.DAT", withLine(2, 3, "DESCRIPTION 2_1\n") + "OLD\r\n");
                 },
                 "SUBMENU2.DAT: line 3 ends in LF alone, not CR LF, so line 4 runs on into its "
                 "field (every later field moves)" + crLfMend("SUBMENU2.DAT")},
        Breakage{"AreaWithAnInsertedLine",
                 [](const TempDir& d) { d.write("SUBMENU2.DAT", withLine(2, 5, "DESCRIPTION 2_2\r\nAN EXTRA LINE\r\n")); },
                 "SUBMENU2.DAT: line 7 holds the mode file name A2_3 where entry 3's description "
                 "belongs: a line above it was inserted, so every later field moved down one"},
        Breakage{"AreaWithAnInsertedLineUnderTheTitle",
                 [](const TempDir& d) { d.write("SUBMENU2.DAT", withLine(2, 1, "AREA 2\r\n\r\n")); },
                 "SUBMENU2.DAT: line 3 holds the mode file name A2_1 where entry 1's description "
                 "belongs: a line above it was inserted, so every later field moved down one"},
        Breakage{"AreaWithAMissingLine",
                 [](const TempDir& d) { d.write("SUBMENU2.DAT", withLine(2, 5, "")); },
                 "SUBMENU2.DAT: line 5 holds the mode file name A2_3 where entry 2's description "
                 "belongs: a line above it is missing, so every later field moved up one"},
        Breakage{"AreaWithATitleBeginningWithAQuote",
                 [](const TempDir& d) { d.write("SUBMENU2.DAT", withLine(2, 1, "\"QUOTED\" AREA\r\n")); },
                 "SUBMENU2.DAT: line 1 begins with a double quote, which runs its field on to the "
                 "next one (every later field moves; a tab before the quote keeps it as text)"},
        Breakage{"AreaWithADescriptionBeginningWithAnUnclosedQuote",
                 [](const TempDir& d) { d.write("SUBMENU2.DAT", withLine(2, 5, "\"TWO AND A HALF\r\n")); },
                 "SUBMENU2.DAT: line 5 begins with a double quote, which runs its field on to the "
                 "next one (it reads as 5 of 19 fields; a tab before the quote keeps it as text)"},
        // As the editor writes a field that holds a line end: it reads back whole.
        Breakage{"AreaWithAQuotedFieldOverTwoLines",
                 [](const TempDir& d) {
                   // The file now has 20 lines but still 19 fields, so a check that counted lines
                   // instead of fields would wrongly complain here.
                   d.write("SUBMENU2.DAT", withLine(2, 3, "\"PART ONE\r\nPART TWO\"\r\n"));
                 },
                 "", 0},
        Breakage{"AreaInUtf8",
                 [](const TempDir& d) { d.write("SUBMENU2.DAT", withLine(2, 1, "VOLS D\xc3\x89T\xc3\x89\r\n")); },
                 "SUBMENU2.DAT: line 1 is UTF-8, not code page 437: \"VOLS D\xc3\x89T\xc3\x89\" shows on "
                 "the menu as \"VOLS D\u251c\u00ebT\u251c\u00eb\" (iconv -f UTF-8 -t CP437 SUBMENU2.DAT > "
                 "SUBMENU2.DAT.NEW && mv SUBMENU2.DAT.NEW SUBMENU2.DAT)"},
        Breakage{"AreaWithABlankLineAfterItsLast",
                 [](const TempDir& d) { d.write("SUBMENU4.DAT", sampleAreaBytes(4) + "\r\n"); },
                 "", 0},
        Breakage{"AreaWithBlanksAndBareLineEndsAfterItsLast",
                 [](const TempDir& d) {
                   // The line feed is dropped and the blanks and the tab are trimmed, so reading
                   // on would give just one empty field. An empty field after the 19th is not
                   // worth a note; text there is, as the next case shows.
                   d.write("SUBMENU4.DAT", sampleAreaBytes(4) + "  \n\t\r\n");
                 },
                 "", 0},
        Breakage{"AreaWithTextAfterItsLast",
                 [](const TempDir& d) {
                   // Compare AreaWithAComma, which also has too many fields. There the surplus
                   // lies inside the 19 lines and shifts the fields after it, a problem; here all
                   // 19 are in place and the rest is merely unread, so the return value stays 0.
                   d.write("SUBMENU4.DAT", sampleAreaBytes(4) + "\r\nAN OLD LINE\r\n");
                 },
                 "SUBMENU4.DAT: note: lines after the 19th are never read", 0},
        Breakage{"HostWithCrLfLineEnds",
                 [](const TempDir& d) { writeHost(d, "#!/bin/sh\r\nexit 0\r\n"); },
                 kCrLfHost},
        // The interpreter is there: the carriage return spoils its option, or env's program.
        Breakage{"HostWithCrLfAfterAnOption",
                 [](const TempDir& d) { writeHost(d, "#!/bin/sh -e\r\nexit 0\r\n"); },
                 kCrLfHost},
        Breakage{"HostWithCrLfAfterEnvsProgram",
                 [](const TempDir& d) { writeHost(d, "#!/usr/bin/env sh\r\nexit 0\r\n"); },
                 kCrLfHost},
        Breakage{"HostWhoseEnvFindsNoProgram",
                 [](const TempDir& d) { writeHost(d, "#!/usr/bin/env nosuchshell\nexit 0\n"); },
                 "FS4: the host cannot be started: its interpreter env finds no program "
                 "'nosuchshell' on PATH"},
        Breakage{"HostWhoseEnvGetsTwoWordsAsOne",
                 [](const TempDir& d) { writeHost(d, "#!/usr/bin/env sh -e\nexit 0\n"); },
                 "FS4: the host cannot be started: its interpreter env finds no program "
                 "'sh -e' on PATH (env -S splits it into words)"},
        Breakage{"HostForAnotherMachine",
                 [](const TempDir& d) { writeHost(d, elfHeader(ELFCLASS32, EM_ARM)); },
                 "FS4: the host cannot be started: it is a program for another kind of "
                 "machine: 32-bit ARM"},
        Breakage{"HostForAnotherMachineOfThisWordSize",
                 [](const TempDir& d) { writeHost(d, elfHeader(ELFCLASS64, EM_RISCV)); },
                 "FS4: the host cannot be started: it is a program for another kind of "
                 "machine: 64-bit RISC-V"},
        Breakage{"HostWithAMissingInterpreter",
                 [](const TempDir& d) { writeHost(d, "#! /no/such/shell -e\nexit 0\n"); },
                 "FS4: the host cannot be started: its interpreter /no/such/shell is missing"},
        Breakage{"HostWithAnInterpreterThatIsNoProgram",
                 [](const TempDir& d) { writeHost(d, "#!/etc/passwd\n"); },
                 "FS4: the host cannot be started: its interpreter /etc/passwd is not an "
                 "executable file"},
        Breakage{"HostOfRandomBytes",
                 [](const TempDir& d) { writeHost(d, std::string("\x13\x88\0\xfe binary", 10)); },
                 "FS4: the host cannot be started: it is neither a #! script nor a program for "
                 "this machine"},
        Breakage{"HostOfRandomBytesWithoutANul",
                 [](const TempDir& d) { writeHost(d, "\x13\x88\x02\xfe binary"); },
                 "FS4: the host cannot be started: it is neither a #! script nor a program for "
                 "this machine"},
        Breakage{"HostThatIsATruncatedProgram",
                 [](const TempDir& d) {
                   // The start of the running test program: its header is a real one for this
                   // machine, so the case cannot pass as a foreign program or as random bytes. The
                   // rest of the program lies past the 4096 bytes kept.
                   writeHost(d, test::readFile("/proc/self/exe").substr(0, 4096));
                 },
                 "FS4: the host cannot be started: it is a program cut short"},
        Breakage{"HostThatIsADanglingLinkBesideFS3",
                 [](const TempDir& d) {
                   // No case writes GONE, so the link resolves to nothing. A plain test for
                   // existence would answer as for no host at all; the report must tell the two
                   // apart, as HostMissing has its own line.
                   replaceHostBesideFS3(d,
                                        [](const fs::path& p) { fs::create_symlink("GONE", p); });
                 },
                 "FS4: the host is a link to a file that does not exist"},
        Breakage{"HostThatIsADirectoryBesideFS3",
                 [](const TempDir& d) {
                   // A directory usually has execute permission, so the mode alone would not show
                   // that this is no program.
                   replaceHostBesideFS3(d, [](const fs::path& p) { fs::create_directory(p); });
                 },
                 "FS4: the host is a directory, not a program"}),
    [](const auto& info) { return std::string(info.param.name); });

// Silence is checked after each call and not just at the end, so a complaint points to the state
// of the directory that caused it.
TEST(FlightCheckSound, ASoundDirectoryAndOneSetUpForBothVersionsHaveNothingToReport) {
  TempDir dir;
  writeSoundFlight(dir);
  std::string out;
  EXPECT_EQ(checkFlightDirectory(out), 0);
  EXPECT_EQ(out, "");

  // CF.FS3 brings version 3 into use, so its host is now needed and must be found under its
  // lower-case name. Both selections name modes that exist: A2_9 as spelt, and A1_1 through the
  // file that writeSoundFlight renamed to a1_1.mod.
  makeExecutable(dir, "fs3");
  dir.write("CF.FS3", "A2_9    .\r\n");
  dir.write("CF.FS4", "A1_1    .\r\n");
  EXPECT_EQ(checkFlightDirectory(out), 0);
  EXPECT_EQ(out, "");

  // A host that is a program of this machine, a text without "#!" that the shell runs, and
  // a script whose interpreter is found on its own path.
  // env -S splitting its words, and a 32-bit x86 program, which may run beside this one's
  // kind and is not looked into.
  for (const std::string& host : {test::readFile("/bin/true"), std::string("exit 0\n"),
                                  std::string("#!/usr/bin/env sh\nexit 0\n"),
                                  std::string("#!/usr/bin/env -S sh -e\nexit 0\n"),
                                  elfHeader(ELFCLASS32, EM_386)}) {
    // No mode is set in the loop: it counts on FS4 staying executable, as writeSoundFlight made
    // it, through each rewrite.
    dir.write("FS4", host);
    EXPECT_EQ(checkFlightDirectory(out), 0);
    EXPECT_EQ(out, "");
  }
}

// One problem must not end the check or hide another: 1 area, 2 mode files and 1 host make 4. The
// text fixes the order too, areas by number, entries by key within an area, and the host last. The
// modes of the missing area 1 are not reported, since nothing names them any more.
TEST(FlightCheckSound, EveryProblemOfTheDirectoryIsReported) {
  TempDir dir;
  writeSoundFlight(dir);
  fs::remove(dir.path() / "SUBMENU1.DAT");
  fs::remove(dir.path() / "A2_1.MOD");
  fs::remove(dir.path() / "A2_2.MOD");
  fs::remove(dir.path() / "FS4");
  std::string out;
  EXPECT_EQ(checkFlightDirectory(out), 4);
  EXPECT_EQ(out,
            "SUBMENU1.DAT: missing, or not a file that can be read\n"
            "SUBMENU2.DAT: entry 1 (F1): the mode file A2_1.MOD is missing\n"
            "SUBMENU2.DAT: entry 2 (F2): the mode file A2_2.MOD is missing\n"
            "FS4: the host is neither here nor on PATH\n");
}

// The list is split on tabs and line feeds, so neither may appear raw in a field. The backslash is
// doubled to keep the written form unambiguous: a tab byte gives \t, while a backslash typed
// before a t gives \\t. Other bytes are turned from code page 437 into UTF-8, control codes into
// the signs that page shows for them.
TEST(FlightList, FieldsAreWrittenOnOneLineWithTheirSeparatorsEscaped) {
  const std::pair<std::string, std::string> cases[] = {
      {"PLAIN TEXT", "PLAIN TEXT"},
      {"a\tb", "a\\tb"},
      {"line\r\nend", "line\\r\\nend"},
      {"C:\\FS4", "C:\\\\FS4"},
      {"\\t", "\\\\t"},
      {"\x82t\xe9", "\u00e9t\u0398"},   // code page 437: é, Θ
      {"\x01\x7f\xcd", "\u263a\u2302\u2550"},  // ☺ ⌂ ═
  };
  for (const auto& [bytes, listed] : cases) {
    SCOPED_TRACE(bytes);
    EXPECT_EQ(listedField(bytes), listed);
  }
}

std::vector<std::vector<std::string>> tabFields(const std::string& text) {
  std::vector<std::vector<std::string>> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    std::vector<std::string> fields;
    std::istringstream parts(line);
    // An empty field between two tabs is kept, but getline gives none after a tab that ends the
    // line. The last column must therefore hold text for a line to count six fields; a deleted
    // entry has an empty fifth field and still gives six.
    for (std::string field; std::getline(parts, field, '\t');) fields.push_back(field);
    lines.push_back(fields);
  }
  return lines;
}

TEST(FlightList, TheDemoGivesEveryEntryOfTheSevenAreas) {
  TempDir dir;
  // A copy, because the next step deletes a mode file and the demo in the source tree must stay
  // whole. Copying onto an existing directory puts the demo's contents straight into it.
  fs::copy(fs::path(MODEMENU_SOURCE_DIR) / "demo", dir.path(), fs::copy_options::recursive);
  fs::remove(dir.path() / "LOOP.MOD");
  std::string out, err;
  EXPECT_EQ(listFlightDirectory(out, err), 0);
  EXPECT_EQ(err, "");
  const auto lines = tabFields(out);
  // Seven areas of nine entries, with deleted and empty entries listed as well.
  ASSERT_EQ(lines.size(), 63u);
  EXPECT_EQ(lines.front(),
            (std::vector<std::string>{"1", "TRAINING CIRCUITS", "F1", "CIRCUIT",
                                      "CIRCUIT PRACTICE AT MEADOW FIELD - RUNWAY 09 - CALM "
                                      "WIND",
                                      "yes"}));
  // Area a, entry e stands at (a - 1) * 9 + (e - 1), so index 27 is area 4, F1. Its mode file was
  // removed above, which makes the last column "no" although the entry is complete.
  EXPECT_EQ(lines[27], (std::vector<std::string>{"4", "AEROBATICS", "F1", "LOOP",
                                                 "INSIDE LOOP FROM 5000 FEET", "no"}));
  int deleted = 0;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    SCOPED_TRACE(i);
    // An assertion that stops the test, because the lines below index up to field 5.
    ASSERT_EQ(lines[i].size(), 6u);
    // The reverse of that sum: index 27 gives 27 / 9 + 1 = 4 for the area and 27 % 9 + 1 = 1 for
    // the key.
    EXPECT_EQ(lines[i][0], std::to_string(i / 9 + 1));
    EXPECT_EQ(lines[i][2], "F" + std::to_string(i % 9 + 1));
    if (lines[i][5] == "deleted") {
      ++deleted;
      EXPECT_EQ(lines[i][3], DELETED_MARKER);
      continue;
    }
    // Unlike the menu, this looks for the exact spelling on a case-sensitive file system, so it
    // agrees with the list only while the demo's files are spelt as its entries name them.
    const bool exists = fs::exists(dir.path() / (lines[i][3] + ".MOD"));
    EXPECT_EQ(lines[i][5], exists ? "yes" : "no");
  }
  // The loop skips the file test for deleted entries, so without this count a list that marked too
  // many of them with the marker would go unnoticed.
  EXPECT_EQ(deleted, 5);  // the demo's deleted entries
}

TEST(FlightList, ADeletedEntryIsMarkedDeletedEvenWhereTheMarkerNamesAFile) {
  TempDir dir;
  writeSoundFlight(dir);
  // The marker's eight dots followed by .MOD, so a lookup by name would find this file and answer
  // "yes".
  dir.write(".........MOD", "a mode file that the marker would name");
  std::string out, err;
  EXPECT_EQ(listFlightDirectory(out, err), 0);
  const auto lines = tabFields(out);
  ASSERT_EQ(lines.size(), 63u);
  // Index 53 is F9 of area 6, and 62 below is F9 of area 7, the last line: the two unused places
  // of writeSoundFlight.
  EXPECT_EQ(lines[5 * 9 + 8],
            (std::vector<std::string>{"6", "AREA 6", "F9", "........", "", "deleted"}));
  // An empty entry is no deleted one.
  EXPECT_EQ(lines[6 * 9 + 8], (std::vector<std::string>{"7", "AREA 7", "F9", "", "", "no"}));
}

TEST(FlightList, AnAreaThatDoesNotReadWholeIsNamedAndTheOthersListed) {
  TempDir dir;
  writeSoundFlight(dir);
  // One field of 19. An area that falls short is left out whole, so even this title must not
  // appear in the list.
  dir.write("SUBMENU5.DAT", "ONLY A TITLE\r\n");
  std::string out, err;
  EXPECT_EQ(listFlightDirectory(out, err), 1);
  EXPECT_EQ(err, "modemenu: SUBMENU5.DAT does not read whole; see 'modemenu --check'\n");
  const auto lines = tabFields(out);
  // 63 less the nine of area 5. The areas behind it move up, so index 36, where area 5 would
  // begin, now holds area 6, and the last line is at 53.
  ASSERT_EQ(lines.size(), 54u);
  EXPECT_EQ(lines[36][0], "6");
  EXPECT_EQ(lines[53], (std::vector<std::string>{"7", "AREA 7", "F9", "", "", "no"}));
}

}  // namespace
}  // namespace modemenu
