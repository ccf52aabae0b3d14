// The built program's options and NO_COLOR end to end, on their streams and through a real
// terminal emulator, and the build, install, package and demo that ship it.

#include <gtest/gtest.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/wait.h>

#include <algorithm>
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
TEST(PackagingE2e, TheProgramBuildsWithNcursesAloneInstallsStrippedAndUninstalls) {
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

// The .deb that `make deb` makes in a build directory of its own. ctest runs each test in
// a process of its own, so they share one directory in the build tree, under a lock: the
// first builds the package and the others find it built and only pack it again.
class DebianPackageE2e : public ::testing::Test {
 protected:
  void SetUp() override {
    const fs::path shared = fs::path(MODEMENU_BUILD_DIR) / "deb-test";
    fs::create_directories(shared);
    const int lock = ::open((shared / ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(lock, 0);
    ::flock(lock, LOCK_EX);
    package = makeDeb(shared / "build");
    ::close(lock);
    ASSERT_TRUE(fs::exists(package));
  }

  static fs::path makeDeb(const fs::path& buildDir) {
    const Captured made = runMake({"deb", "DEB_BUILD=" + buildDir.string()});
    EXPECT_TRUE(exitedWith(made.status, 0)) << made.out << made.err;
    return buildDir / ("modemenu_" + std::string(MODEMENU_VERSION) + "_" + architecture() +
                       ".deb");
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

  fs::path package;
};

// What readelf says of the program about `what` (-d the dynamic section, -S the sections).
std::string readelf(const fs::path& program, const char* what) {
  const Captured run = runCaptured("/usr/bin/readelf", {what, "-W", program.string()});
  EXPECT_TRUE(exitedWith(run.status, 0)) << run.err;
  return run.out;
}

TEST_F(DebianPackageE2e, HoldsTheProgramItsManualCopyrightReadmeAndTheDemo) {
  EXPECT_EQ(field("Package"), "modemenu");
  EXPECT_EQ(field("Version"), MODEMENU_VERSION);
  const std::string depends = field("Depends");
  EXPECT_NE(depends.find("libc6 (>="), std::string::npos) << depends;
  EXPECT_NE(depends.find("libtinfo6"), std::string::npos) << depends;
  // The C++ library as the distribution ships it, so that its updates reach the program.
  EXPECT_NE(depends.find("libstdc++6"), std::string::npos) << depends;

  TempDir unpacked;
  const Captured extracted =
      runCaptured("/usr/bin/dpkg-deb", {"-x", package.string(), unpacked.path().string()});
  ASSERT_TRUE(exitedWith(extracted.status, 0)) << extracted.err;
  std::vector<std::string> expected{"usr/bin/modemenu", "usr/share/doc/modemenu/README.md",
                                    "usr/share/doc/modemenu/changelog.gz",
                                    "usr/share/doc/modemenu/copyright",
                                    "usr/share/man/man1/modemenu.1.gz"};
  for (const std::string& demoFile : filesUnder(fs::path(MODEMENU_SOURCE_DIR) / "demo")) {
    if (demoFile != ".gitattributes") {
      expected.push_back("usr/share/doc/modemenu/examples/demo/" + demoFile);
    }
  }
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(filesUnder(unpacked.path()), expected);
  const fs::path examples = unpacked.path() / "usr/share/doc/modemenu/examples/demo";
  for (const char* host : {"FS3", "FS4"}) {
    EXPECT_EQ(fs::status(examples / host).permissions() & fs::perms::owner_exec,
              fs::perms::owner_exec) << host;
  }
  EXPECT_EQ(readFile(examples / "SUBMENU1.DAT"),
            readFile(fs::path(MODEMENU_SOURCE_DIR) / "demo/SUBMENU1.DAT"));
  EXPECT_EQ(unpacked.read("usr/share/doc/modemenu/README.md"),
            readFile(fs::path(MODEMENU_SOURCE_DIR) / "README.md"));
  const std::string copyright = unpacked.read("usr/share/doc/modemenu/copyright");
  EXPECT_NE(copyright.find("Copyright: 2026 the modemenu authors\nLicense: Expat\n"),
            std::string::npos)
      << copyright;
  EXPECT_EQ(gunzipped(unpacked.path() / "usr/share/doc/modemenu/changelog.gz"),
            readFile(fs::path(MODEMENU_SOURCE_DIR) / "NEWS"));

  // Built with the distribution's hardening, stripped of what no user needs.
  const fs::path program = unpacked.path() / "usr/bin/modemenu";
  EXPECT_FALSE(holdsDebugInformation(program));
  EXPECT_NE(readelf(program, "-d").find("BIND_NOW"), std::string::npos);
  const std::string sections = readelf(program, "-S");
  EXPECT_EQ(sections.find(" .comment "), std::string::npos) << sections;
  EXPECT_EQ(sections.find(" .note "), std::string::npos) << sections;
  EXPECT_NE(readFile(program).find("_chk"), std::string::npos) << "no fortified call";
}

// A second build of the same sources elsewhere gives the same bytes: every date in the
// package is the version's in NEWS, and no path of the build is in the program.
TEST_F(DebianPackageE2e, TwoBuildsAreByteForByteTheSame) {
  TempDir again;
  const fs::path second = makeDeb(again.path() / "elsewhere");
  ASSERT_TRUE(fs::exists(second));
  EXPECT_TRUE(readFile(second) == readFile(package)) << "the two packages differ";
}

// Installed and removed in a scratch root with an admin directory of its own, so that
// this machine's packages are never touched.
TEST_F(DebianPackageE2e, InstallsAndRemovesCleanlyInAScratchRoot) {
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

TEST_F(DebianPackageE2e, LintianFindsNoErrorAndNoWarning) {
  if (!fs::exists("/usr/bin/lintian")) GTEST_SKIP() << "lintian is not installed";
  const Captured report = runCaptured("/usr/bin/lintian", {package.string()});
  EXPECT_EQ(report.out.find("E: "), std::string::npos) << report.out;
  EXPECT_EQ(report.out.find("W: "), std::string::npos) << report.out;
}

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
