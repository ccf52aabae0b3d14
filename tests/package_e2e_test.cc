// The program built, installed and packaged from these sources as a user, a packager and
// Debian's own tools do: `make program`, `make install` and `make deb` through debian/.

#include <gtest/gtest.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "test_support.h"

namespace modemenu {
namespace {

namespace fs = std::filesystem;
using test::Captured;
using test::exitedWith;
using test::filesUnder;
using test::readFile;
using test::runCaptured;
using test::ScopedUmask;
using test::TempDir;

const fs::path kSource = MODEMENU_SOURCE_DIR;

// Runs make with `arguments` in `directory` as a user would, `environment` (NAME=VALUE)
// added, apart from the make that may run the tests, whose job server the child could not
// reach.
Captured runMake(const std::vector<std::string>& arguments, const fs::path& directory = kSource,
                 const std::vector<std::string>& environment = {}) {
  std::vector<std::string> args{"-u", "MAKEFLAGS", "-u", "MFLAGS", "-u", "MAKELEVEL",
                                "--chdir=" + directory.string()};
  args.insert(args.end(), environment.begin(), environment.end());
  args.push_back("make");
  args.insert(args.end(), arguments.begin(), arguments.end());
  return runCaptured("/usr/bin/env", args);
}

bool holdsDebugInformation(const fs::path& program) {
  return readFile(program).find(".debug_info") != std::string::npos;
}

std::string gunzipped(const fs::path& file) {
  const Captured run = runCaptured("/bin/gzip", {"-dc", file.string()});
  EXPECT_TRUE(exitedWith(run.status, 0)) << run.err;
  return run.out;
}

// What readelf says of the program about `what` (-d the dynamic section, -S the sections).
std::string readelf(const fs::path& program, const char* what) {
  const Captured run = runCaptured("/usr/bin/readelf", {what, "-W", program.string()});
  EXPECT_TRUE(exitedWith(run.status, 0)) << run.err;
  return run.out;
}

// The first line that `program` prints with `args`.
std::string firstLine(const std::string& program, const std::vector<std::string>& args) {
  const Captured run = runCaptured(program, args);
  EXPECT_TRUE(exitedWith(run.status, 0)) << program << ": " << run.err;
  return run.out.substr(0, run.out.find('\n'));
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
  EXPECT_FALSE(build.exists("modemenu_unit_tests"));
  EXPECT_TRUE(holdsDebugInformation(build.path() / "modemenu"));
  // make asks for the fast program: the C++ library linked in, which CMake alone does not.
  EXPECT_EQ(readelf(build.path() / "modemenu", "-d").find("libstdc++"), std::string::npos);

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

// CMake alone gives what a distribution expects: the C++ library shared, no optimisation
// but the flags given, the tests as BUILD_TESTING has them.
TEST(PackagingE2e, PlainCMakeTakesTheDistributionsDefaults) {
  TempDir build;
  const Captured configured = runCaptured(
      CMAKE_COMMAND, {"-S", kSource.string(), "-B", build.path().string(), "-DBUILD_TESTING=OFF"});
  ASSERT_TRUE(exitedWith(configured.status, 0)) << configured.err;
  const std::string cache = build.read("CMakeCache.txt");
  for (const char* entry : {"MODEMENU_STATIC_LIBSTDCXX:BOOL=OFF\n", "MODEMENU_COMPACT:BOOL=OFF\n",
                            "CMAKE_BUILD_TYPE:STRING=\n"}) {
    EXPECT_NE(cache.find(entry), std::string::npos) << entry;
  }
}

// ---- the Debian package ----

std::string architecture() { return firstLine("/usr/bin/dpkg", {"--print-architecture"}); }

std::string debianVersion() {
  return firstLine("/usr/bin/dpkg-parsechangelog",
                   {"-l", (kSource / "debian/changelog").string(), "-S", "Version"});
}

// `make deb` from `source` into `buildDir` under `mask`, as a packager whose umask that is:
// the .deb of the program. The checks of the package's own build are left to the first.
fs::path makeDeb(const fs::path& source, const fs::path& buildDir, mode_t mask, bool check) {
  const ScopedUmask umask(mask);
  const Captured made = runMake({"deb", "DEB_BUILD=" + buildDir.string(), "JOBS=4"}, source,
                                {check ? "DEB_BUILD_OPTIONS=" : "DEB_BUILD_OPTIONS=nocheck"});
  EXPECT_TRUE(exitedWith(made.status, 0)) << made.out << made.err;
  return buildDir / ("modemenu_" + debianVersion() + "_" + architecture() + ".deb");
}

// What the source files are now, as git lists them: their names, sizes and times.
std::string sourcesFingerprint() {
  const Captured listed = runCaptured(
      "/usr/bin/git", {"-C", kSource.string(), "ls-files", "--cached", "--others",
                       "--exclude-standard"});
  std::istringstream names(listed.out);
  std::string fingerprint, name;
  while (std::getline(names, name)) {
    struct stat status {};
    if (::lstat((kSource / name).c_str(), &status) != 0) continue;
    fingerprint += name + ' ' + std::to_string(status.st_size) + ' ' +
                   std::to_string(status.st_mtim.tv_sec) + '.' +
                   std::to_string(status.st_mtim.tv_nsec) + '\n';
  }
  return fingerprint;
}

// The packages that `make deb` makes in a build directory of its own, under umask 002, as
// a user whose group shares the files has it. ctest runs each test in a process of its
// own, so they share one directory in the build tree, under a lock: the first builds the
// packages and the others find them built from the same sources.
class DebianPackageE2e : public ::testing::Test {
 protected:
  void SetUp() override {
    const fs::path shared = fs::path(MODEMENU_BUILD_DIR) / "deb-test";
    fs::create_directories(shared);
    const int lock = ::open((shared / ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(lock, 0);
    ::flock(lock, LOCK_EX);
    builds = shared / "build";
    package = builds / ("modemenu_" + debianVersion() + "_" + architecture() + ".deb");
    const std::string fingerprint = sourcesFingerprint();
    const fs::path stamp = shared / "sources";
    if (!fs::exists(package) || readFile(stamp) != fingerprint) {
      fs::remove(stamp);
      package = makeDeb(kSource, builds, 002, true);
      if (fs::exists(package)) std::ofstream(stamp) << fingerprint;
    }
    ::close(lock);
    ASSERT_TRUE(fs::exists(package));
  }

  std::string field(const fs::path& deb, const std::string& name) {
    return firstLine("/usr/bin/dpkg-deb", {"-f", deb.string(), name});
  }

  fs::path built(const std::string& suffix) {
    return builds / ("modemenu" + suffix);
  }

  fs::path builds;
  fs::path package;
};

TEST_F(DebianPackageE2e, ItsVersionIsTheProjectsWithADebianRevision) {
  EXPECT_TRUE(debianVersion().starts_with(MODEMENU_VERSION "-")) << debianVersion();
  EXPECT_EQ(field(package, "Version"), debianVersion());
  EXPECT_EQ(field(package, "Multi-Arch"), "foreign");
  const std::string depends = field(package, "Depends");
  EXPECT_NE(depends.find("libc6 (>="), std::string::npos) << depends;
  EXPECT_NE(depends.find("libtinfo6"), std::string::npos) << depends;
  // The C++ library as the distribution ships it, so that its updates reach the program.
  EXPECT_NE(depends.find("libstdc++6"), std::string::npos) << depends;
  const fs::path symbols = built("-dbgsym_" + debianVersion() + "_" + architecture() + ".deb");
  ASSERT_TRUE(fs::exists(symbols));
  EXPECT_EQ(field(symbols, "Package"), "modemenu-dbgsym");
}

// The links of the README to files of the source tree, such as its pictures.
std::vector<std::string> readmeLinks() {
  const std::string readme = readFile(kSource / "README.md");
  const std::regex link(R"(\]\(([^)#:]+)\))");
  std::vector<std::string> links;
  for (auto it = std::sregex_iterator(readme.begin(), readme.end(), link);
       it != std::sregex_iterator(); ++it) {
    links.push_back((*it)[1]);
  }
  return links;
}

TEST_F(DebianPackageE2e, HoldsTheProgramItsManualCopyrightReadmeWithItsPicturesAndTheDemo) {
  TempDir unpacked;
  const Captured extracted =
      runCaptured("/usr/bin/dpkg-deb", {"-x", package.string(), unpacked.path().string()});
  ASSERT_TRUE(exitedWith(extracted.status, 0)) << extracted.err;
  const std::string doc = "usr/share/doc/modemenu/";
  std::vector<std::string> expected{"usr/bin/modemenu", "usr/share/man/man1/modemenu.1.gz",
                                    "usr/share/lintian/overrides/modemenu", doc + "README.md.gz",
                                    doc + "changelog.Debian.gz", doc + "changelog.gz",
                                    doc + "copyright"};
  for (const std::string& demoFile : filesUnder(kSource / "demo")) {
    if (demoFile != ".gitattributes") expected.push_back(doc + "examples/demo/" + demoFile);
  }
  const std::vector<std::string> links = readmeLinks();
  ASSERT_FALSE(links.empty());
  for (const std::string& link : links) expected.push_back(doc + link);
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(filesUnder(unpacked.path()), expected);

  const fs::path docDir = unpacked.path() / doc;
  EXPECT_EQ(readFile(docDir / "examples/demo/SUBMENU1.DAT"), readFile(kSource / "demo/SUBMENU1.DAT"));
  EXPECT_EQ(gunzipped(docDir / "README.md.gz"), readFile(kSource / "README.md"));
  EXPECT_EQ(gunzipped(docDir / "changelog.gz"), readFile(kSource / "NEWS"));
  EXPECT_EQ(gunzipped(docDir / "changelog.Debian.gz"), readFile(kSource / "debian/changelog"));
  EXPECT_EQ(readFile(docDir / "copyright"), readFile(kSource / "debian/copyright"));

  // Built with the distribution's hardening, stripped of what no user needs.
  const fs::path program = unpacked.path() / "usr/bin/modemenu";
  EXPECT_FALSE(holdsDebugInformation(program));
  EXPECT_NE(readelf(program, "-d").find("BIND_NOW"), std::string::npos);
  const std::string sections = readelf(program, "-S");
  EXPECT_EQ(sections.find(" .comment "), std::string::npos) << sections;
  EXPECT_EQ(sections.find(" .note "), std::string::npos) << sections;
  EXPECT_NE(readFile(program).find("_chk"), std::string::npos) << "no fortified call";
}

// The licence in the package's copyright file, in Debian's form (each line indented by one
// blank, an empty line as " ."), is the text of LICENSE after its copyright line.
TEST_F(DebianPackageE2e, ItsCopyrightFileCarriesTheLicenceWordForWord) {
  const std::string copyright = readFile(kSource / "debian/copyright");
  EXPECT_NE(copyright.find("Files: *\nCopyright: 2026 the modemenu authors\nLicense: Expat\n"),
            std::string::npos) << copyright;
  std::istringstream lines(copyright.substr(copyright.find("License: Expat\n") + 15));
  std::string text, line;
  while (std::getline(lines, line) && line.starts_with(' ')) {
    text += (line == " ." ? "" : line.substr(1)) + "\n";
  }
  const std::string licence = readFile(kSource / "LICENSE");
  EXPECT_EQ(text, licence.substr(licence.find("\n\n", licence.find("Copyright (c)")) + 2));
}

// Every directory 0755, every file 0644, the program and the demo's hosts 0755, all root's.
TEST_F(DebianPackageE2e, ItsModesAreDebiansWhateverTheUmask) {
  const Captured listed = runCaptured("/usr/bin/dpkg-deb", {"-c", package.string()});
  ASSERT_TRUE(exitedWith(listed.status, 0)) << listed.err;
  const std::set<std::string> programs{"./usr/bin/modemenu",
                                       "./usr/share/doc/modemenu/examples/demo/FS3",
                                       "./usr/share/doc/modemenu/examples/demo/FS4"};
  std::istringstream lines(listed.out);
  std::string mode, owner, size, date, time, path;
  int entries = 0;
  while (lines >> mode >> owner >> size >> date >> time >> path) {
    ++entries;
    SCOPED_TRACE(path);
    EXPECT_EQ(owner, "root/root");
    const char* wanted = mode[0] == 'd'            ? "drwxr-xr-x"
                         : programs.contains(path) ? "-rwxr-xr-x"
                                                   : "-rw-r--r--";
    EXPECT_EQ(mode, wanted);
  }
  EXPECT_GT(entries, 70);
}

// Two more builds, at umask 022 from this checkout and at 002 from the source package
// unpacked with every file group-writable (as an archive made at umask 002 gives it), give
// the same bytes: every date is debian/changelog's, no path of the build is in the program
// and no mode comes from the builder.
TEST_F(DebianPackageE2e, BuildsAtAnyUmaskAndFromAnyTreesModesAreByteForByteTheSame) {
  TempDir again;
  const fs::path second = makeDeb(kSource, again.path() / "elsewhere", 022, false);
  ASSERT_TRUE(fs::exists(second));
  EXPECT_TRUE(readFile(second) == readFile(package)) << "the build at umask 022 differs";

  const fs::path tree = again.path() / "unpacked";
  const Captured unpacked = runCaptured(
      "/usr/bin/dpkg-source",
      {"-x", built("_" + debianVersion() + ".dsc").string(), tree.string()});
  ASSERT_TRUE(exitedWith(unpacked.status, 0)) << unpacked.out << unpacked.err;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(tree)) {
    if (!entry.is_symlink()) fs::permissions(entry.path(), fs::perms::group_write, fs::perm_options::add);
  }
  const fs::path third = makeDeb(tree, again.path() / "from-source", 002, false);
  ASSERT_TRUE(fs::exists(third));
  EXPECT_TRUE(readFile(third) == readFile(package)) << "the build from the source package differs";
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

// The tags that only a real upload can clear, each with what clears it.
const std::map<std::string, std::string> kTagsOfARealUpload{
    {"initial-upload-closes-no-bugs", "the number of the upload's ITP bug"},
    {"debian-watch-file-is-missing", "a place that publishes the release tarballs"},
    {"upstream-metadata-missing-bug-tracking", "a public bug tracker"},
    {"upstream-metadata-missing-repository", "a public repository"},
    {"no-homepage-field", "a home page"}};

// Lintian at its most searching, on the source package and the binary ones together.
TEST_F(DebianPackageE2e, LintianFindsNothingButWhatOnlyARealUploadClears) {
  if (!fs::exists("/usr/bin/lintian")) GTEST_SKIP() << "lintian is not installed";
  const fs::path changes = built("_" + debianVersion() + "_" + architecture() + ".changes");
  const Captured report =
      runCaptured("/usr/bin/lintian", {"-I", "--pedantic", changes.string()});
  std::istringstream lines(report.out);
  std::string line;
  const std::regex tagLine(R"(^([EWIPX]): [^ ]+( source)?: ([^ ]+).*)");
  std::smatch match;
  while (std::getline(lines, line)) {
    if (!std::regex_match(line, match, tagLine)) continue;
    EXPECT_NE(match[1], "E") << line;
    EXPECT_TRUE(kTagsOfARealUpload.contains(match[3])) << line;
  }
  // A tag that every package without a home page gets shows that lintian read it.
  EXPECT_NE(report.out.find("no-homepage-field"), std::string::npos)
      << "lintian did not run: " << report.out << report.err;
}

// The package's own test, as autopkgtest runs it, on the program unpacked from the package.
TEST_F(DebianPackageE2e, ItsAutopkgtestPassesOnTheUnpackedProgram) {
  const std::string control = readFile(kSource / "debian/tests/control");
  EXPECT_NE(control.find("Tests: flight-directory\n"), std::string::npos) << control;
  TempDir unpacked, work;
  ASSERT_TRUE(exitedWith(
      runCaptured("/usr/bin/dpkg-deb", {"-x", package.string(), unpacked.path().string()}).status, 0));
  const std::string path = (unpacked.path() / "usr/bin").string() + ":" + std::getenv("PATH");
  const Captured run = runCaptured(
      "/usr/bin/env", {"PATH=" + path, "AUTOPKGTEST_TMP=" + work.path().string(), "/bin/sh",
                       (kSource / "debian/tests/flight-directory").string()});
  EXPECT_TRUE(exitedWith(run.status, 0)) << run.out << run.err;
  EXPECT_EQ(work.read("flight/flown"), "flown\n");
}

}  // namespace
}  // namespace modemenu
