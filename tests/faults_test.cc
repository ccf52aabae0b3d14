// Faults met while the editor saves and the launch writes the selection file, with the
// built program in a pseudo-terminal: a full disk, a file size limit, read-only files,
// directories and file systems, files the user may not write, a link that another user
// planted, an area file removed or turned into a directory, and mode file
// names the file system refuses. Each must leave every area file with exactly its old bytes
// or exactly its new ones, and the program on a screen that says what happened and why.

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>

#include "flight.h"
#include "pty_screen.h"
#include "test_support.h"

namespace modemenu {
namespace {

namespace fs = std::filesystem;
using test::PtyScreen;
using test::TempDir;

const std::string kArea = "SUBMENU2.DAT";
const std::string kNewTitle = "A LONGER TITLE FOR AREA 2";
const std::string kNewDescription = "A LONGER DESCRIPTION OF THE FIRST FLIGHT";

enum class Save { Title, Entry, SaveAnyway };
// What a save ends in: the new file; the could-not-be-saved report and the main menu; the
// report and then, as the main menu cannot read the area, the missing-area screen that ends
// the program.
enum class Outcome { Saved, Unsaved, UnsavedThenMissingArea, MissingArea };

// The second line of the could-not-be-saved report, for each cause.
constexpr const char* kNoRoom = "THE DISK IS FULL.  MAKE ROOM ON IT AND TRY AGAIN.";
constexpr const char* kNotPermitted = "YOU MAY NOT WRITE THIS FILE OR ITS DIRECTORY.";
constexpr const char* kReadOnlyDisk = "THE DISK IS READ-ONLY.";
constexpr const char* kPlantedLink = "IT IS A LINK THAT ANOTHER USER MADE.  IT WAS NOT FOLLOWED.";
constexpr const char* kChangedSinceRead = "THE FILE WAS REMOVED OR CUT SHORT SINCE IT WAS READ.";
constexpr const char* kOtherCause =
    "CHECK THAT THE DISK HAS ROOM AND THAT THE FILE MAY BE WRITTEN.";

struct Fault {
  const char* name;
  // Why the fault cannot be made here, or null: mounting and planting another user's link
  // need root.
  const char* needs = nullptr;
  // Run as a user whom permissions bind (root passes over a directory's missing write bit).
  bool unprivileged = false;
  std::optional<int> fileSizeLimit = std::nullopt;
  // No file can be made beside the area file, so a save must rewrite it in its place.
  bool rewrittenInPlace = false;
  std::function<void(const fs::path& flight)> beforeStart = [](const fs::path&) {};
  std::function<void(const fs::path& flight)> beforeSave = [](const fs::path&) {};
  Outcome titleOutcome = Outcome::Saved;
  Outcome entryOutcome = Outcome::Saved;
  const char* cause = kOtherCause;  // on the report of an unsaved file
  bool areaGone = false;            // the area file is no longer a file at the end
};

constexpr const char* kNeedsRoot = "mounting and planting another user's link need root";

// The report's row that gives the cause, whole: the cause from column 9, blanks around it.
std::string causeRow(const std::string& cause) {
  return std::string(8, ' ') + cause + std::string(72 - cause.size(), ' ');
}

// The sample areas' file size: a limit a little above it lets the program start and read,
// and stops any save that makes the file longer, as a disk with that much room would.
std::size_t sampleAreaSize() { return test::submenuBytes(test::sampleSubmenu(2)).size(); }

void makeReadOnly(const fs::path& path) {
  fs::permissions(path, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                  fs::perm_options::remove);
}

// A directory of area files that anyone may write, in a directory that no one may.
void readOnlyDirectory(const fs::path& flight) {
  for (const auto& entry : fs::directory_iterator(flight)) {
    fs::permissions(entry.path(), fs::perms::all & ~fs::perms::owner_exec &
                                      ~fs::perms::group_exec & ~fs::perms::others_exec);
  }
  fs::permissions(flight, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                              fs::perms::group_exec | fs::perms::others_read |
                              fs::perms::others_exec);
}

ino_t inodeOf(const fs::path& path) {
  struct stat status {};
  return ::stat(path.c_str(), &status) == 0 ? status.st_ino : 0;
}

void replaceByDirectory(const fs::path& flight) {
  fs::remove(flight / kArea);
  fs::create_directory(flight / kArea);
}

// The flight's files on a file system of their own, mounted over the flight directory;
// unmounted at the end of the test.
void mountOverFlight(const fs::path& flight, const char* type, const char* options) {
  const fs::path aside = flight.string() + ".aside";
  fs::rename(flight, aside);
  fs::create_directory(flight);
  if (::mount(type, flight.c_str(), type, 0, options) != 0) {
    GTEST_SKIP() << "no file system can be mounted here: " << std::strerror(errno);
  }
  fs::copy(aside, flight);
  fs::remove_all(aside);
}

// A small file system with no room left once the flight's files are on it.
void fullDisk(const fs::path& flight) {
  mountOverFlight(flight, "tmpfs", "size=256k");
  if (::testing::Test::IsSkipped() || ::testing::Test::HasFatalFailure()) return;
  std::ofstream filler(flight / "FILLER", std::ios::binary);
  const std::string block(4096, 'x');
  while (filler.write(block.data(), block.size())) {
  }
}

void readOnlyFileSystem(const fs::path& flight) {
  if (::mount(flight.c_str(), flight.c_str(), nullptr, MS_BIND, nullptr) != 0) {
    GTEST_SKIP() << "no file system can be mounted here: " << std::strerror(errno);
  }
  ASSERT_EQ(::mount(nullptr, flight.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr),
            0) << std::strerror(errno);
}

// A directory that root owns and everyone may write, in which the ordinary user nobody put
// `name` as a link to a file of root's: trusted neither by the user running the menu, nor
// by the directory's owner, nor by the file's.
void plantLink(const fs::path& flight, const std::string& name) {
  fs::permissions(flight, fs::perms::all);
  if (fs::exists(flight / name)) fs::rename(flight / name, flight / ("REAL-" + name));
  fs::create_symlink("REAL-" + name, flight / name);
  ASSERT_EQ(::lchown((flight / name).c_str(), test::kNobody, test::kNobody), 0);
}

const Fault kFaults[] = {
    {.name = "FullDisk",
     .needs = kNeedsRoot,
     .beforeStart = fullDisk,
     .titleOutcome = Outcome::Unsaved,
     .entryOutcome = Outcome::Unsaved,
     .cause = kNoRoom},
    {.name = "FileSizeLimit",
     .fileSizeLimit = static_cast<int>(sampleAreaSize()) + 8,
     .titleOutcome = Outcome::Unsaved,
     .entryOutcome = Outcome::Unsaved},
    {.name = "FileSizeLimitInAReadOnlyDirectory",  // the file is rewritten in its own place
     .unprivileged = true,
     .fileSizeLimit = static_cast<int>(sampleAreaSize()) + 8,
     .beforeStart = readOnlyDirectory,
     .titleOutcome = Outcome::Unsaved,
     .entryOutcome = Outcome::Unsaved},
    {.name = "ReadOnlyAreaFile",
     .beforeStart = [](const fs::path& flight) { makeReadOnly(flight / kArea); },
     .titleOutcome = Outcome::Unsaved,
     .entryOutcome = Outcome::Unsaved,
     .cause = kNotPermitted},
    {.name = "AnotherUsersFileAndDirectory",
     .needs = "running as another user needs root",
     .unprivileged = true,
     .beforeStart =
         [](const fs::path& flight) {
           for (const auto& entry : fs::directory_iterator(flight)) {
             fs::permissions(entry.path(), fs::perms::owner_read | fs::perms::owner_write |
                                               fs::perms::group_read | fs::perms::others_read);
           }
           fs::permissions(flight, fs::perms::owner_all | fs::perms::group_read |
                                       fs::perms::group_exec | fs::perms::others_read |
                                       fs::perms::others_exec);
         },
     .titleOutcome = Outcome::Unsaved,
     .entryOutcome = Outcome::Unsaved,
     .cause = kNotPermitted},
    {.name = "ReadOnlyDirectory",
     .unprivileged = true,
     .rewrittenInPlace = true,
     .beforeStart = readOnlyDirectory,
     .titleOutcome = Outcome::Saved,
     .entryOutcome = Outcome::Saved},
    {.name = "ReadOnlyFileSystem",
     .needs = kNeedsRoot,
     .beforeStart = readOnlyFileSystem,
     .titleOutcome = Outcome::Unsaved,
     .entryOutcome = Outcome::Unsaved,
     .cause = kReadOnlyDisk},
    // Planted once the area is loaded: the save refuses to follow it, and so does the main
    // menu's read after the report.
    {.name = "LinkPlantedByAnotherUser",
     .needs = kNeedsRoot,
     .beforeSave = [](const fs::path& flight) { plantLink(flight, kArea); },
     .titleOutcome = Outcome::UnsavedThenMissingArea,
     .entryOutcome = Outcome::UnsavedThenMissingArea,
     .cause = kPlantedLink},
    {.name = "AreaFileRemoved",
     .beforeSave = [](const fs::path& flight) { fs::remove(flight / kArea); },
     .titleOutcome = Outcome::MissingArea,
     .entryOutcome = Outcome::UnsavedThenMissingArea,
     .cause = kChangedSinceRead,
     .areaGone = true},
    {.name = "AreaFileBecameADirectory",
     .beforeSave = replaceByDirectory,
     .titleOutcome = Outcome::MissingArea,
     .entryOutcome = Outcome::UnsavedThenMissingArea,
     .cause = kChangedSinceRead,
     .areaGone = true},
};

struct FaultCase {
  Fault fault;
  Save save;
};

void PrintTo(const FaultCase& c, std::ostream* out) { *out << c.fault.name; }

std::string caseName(const FaultCase& c) {
  const char* saves[] = {"Title", "Entry", "SaveAnyway"};
  return std::string(c.fault.name) + "On" + saves[static_cast<int>(c.save)];
}

std::vector<FaultCase> allCases() {
  std::vector<FaultCase> cases;
  for (const Fault& fault : kFaults) {
    for (Save save : {Save::Title, Save::Entry, Save::SaveAnyway}) cases.push_back({fault, save});
  }
  return cases;
}

Submenu savedArea(Save save) {
  Submenu area = test::sampleSubmenu(2);
  if (save == Save::Title) area.title = kNewTitle;
  if (save == Save::Entry) area.entries[0] = {"A2_1", kNewDescription};
  if (save == Save::SaveAnyway) area.entries[0] = {"NOMODE", kNewDescription};
  return area;
}

class Faults : public ::testing::TestWithParam<FaultCase> {
 protected:
  void SetUp() override {
    fs::create_directory(flight);
    for (int area = 1; area <= 7; ++area) {
      writeFile(submenuFileName(area), test::submenuBytes(test::sampleSubmenu(area)));
    }
    writeFile("A2_1.MOD", "mode");
  }
  void TearDown() override {
    while (::umount2(flight.c_str(), MNT_DETACH) == 0) {
    }
    // A read-only flight directory must be writable again for the clean-up.
    std::error_code ignored;
    fs::permissions(flight, fs::perms::owner_all, fs::perm_options::add, ignored);
  }

  void writeFile(const std::string& name, std::string_view bytes) {
    std::ofstream(flight / name, std::ios::binary) << bytes;
  }
  std::optional<std::string> readFile(const std::string& name) {
    std::ifstream in(flight / name, std::ios::binary);
    if (!in || fs::is_directory(flight / name)) return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  // The program in the flight directory, under the fault's limit and user.
  void start(const Fault& fault) {
    std::vector<std::string> command = {MODEMENU_BINARY};
    if (fault.unprivileged) command = test::menuAsNobody(dir.path());
    if (fault.fileSizeLimit) {
      command.insert(command.end() - 1,
                     {"/usr/bin/prlimit", "--fsize=" + std::to_string(*fault.fileSizeLimit)});
    }
    PtyScreen::Options options;
    options.program = command.front();
    options.args.assign(command.begin() + 1, command.end());
    options.directory = flight;
    pty.emplace(options);
  }

  ::testing::AssertionResult shows(int row, int column, const std::string& text) {
    return showsAt(*pty, row, column, text);
  }
  ::testing::AssertionResult endsWithStatusZero() { return test::endsWithStatusZero(*pty); }
  ::testing::AssertionResult showsMainMenu() { return shows(23, 25, "F10:  EXIT TO DOS"); }

  // Runs one save through the keys a user types; `beforeSave` runs once the area is loaded.
  void save(Save kind, const std::function<void(const fs::path&)>& beforeSave) {
    ASSERT_TRUE(showsMainMenu());
    pty->sendFunctionKey(9);
    ASSERT_TRUE(shows(2, 26, "FLIGHT SIMULATOR MENU EDITOR"));
    if (kind == Save::Title) {
      pty->sendFunctionKey(8);
      ASSERT_TRUE(shows(23, 12, "SELECT AREA MENU TITLE TO EDIT"));
      pty->sendFunctionKey(2);
      ASSERT_TRUE(shows(22, 14, "ENTER NEW MENU TITLE FOR F2"));
      beforeSave(flight);
      pty->sendKeys(kNewTitle + "\r");
      return;
    }
    pty->sendFunctionKey(2);
    ASSERT_TRUE(shows(2, 34, "EDIT AREA 2"));
    beforeSave(flight);
    test::typeEntry(*pty, 1, kind == Save::Entry ? "a2_1" : "nomode", kNewDescription);
    if (kind == Save::SaveAnyway) {
      ASSERT_TRUE(shows(16, 9, "CREATE THE MODE LATER ? (Y/N)"));
      pty->sendKeys("y");
    }
  }

  void expectOutcome(Save kind, Outcome outcome, const char* cause) {
    switch (outcome) {
      case Outcome::Saved:
        if (kind == Save::Title) {
          ASSERT_TRUE(shows(7, 25, "F2:   " + kNewTitle));
          pty->sendFunctionKey(10);
        } else {
          ASSERT_TRUE(shows(6, 11, kNewDescription));
          const std::string entry = kind == Save::Entry ? "F1:   A2_1" : "F1:   NOMODE";
          EXPECT_EQ(pty->textAt(5, 5, entry.size()), entry);
          for (int i = 0; i < 3; ++i) pty->sendFunctionKey(10);
        }
        break;
      case Outcome::Unsaved:
      case Outcome::UnsavedThenMissingArea:
        ASSERT_TRUE(shows(16, 25, "HIT ANY KEY TO RETURN TO MENU"));
        EXPECT_EQ(pty->textAt(10, 9, 64),
                  "THE MENU FILE " + kArea + " COULD NOT BE SAVED.  IT IS UNCHANGED.");
        EXPECT_EQ(pty->textAt(12, 1, 80), causeRow(cause));
        pty->sendKeys("x");
        if (outcome == Outcome::UnsavedThenMissingArea) {
          return expectOutcome(kind, Outcome::MissingArea, cause);
        }
        ASSERT_TRUE(showsMainMenu());
        EXPECT_EQ(pty->textAt(7, 25, 12), "F2:   AREA 2");
        pty->sendFunctionKey(10);
        break;
      case Outcome::MissingArea:
        ASSERT_TRUE(shows(17, 25, "HIT ANY KEY TO RETURN TO DOS"));
        EXPECT_EQ(pty->textAt(10, 9, 35), "YOU ARE MISSING A SUBMENUx.DAT FILE");
        pty->sendKeys("x");
        EXPECT_TRUE(test::endsWithStatus(*pty, 1));
        EXPECT_TRUE(pty->waitForText("modemenu: " + fs::canonical(flight).string() + "/" + kArea +
                                     ": ")) << pty->screenText();
        return;
    }
    EXPECT_TRUE(endsWithStatusZero());
  }

  TempDir dir;
  fs::path flight = dir.path() / "flight";
  std::optional<PtyScreen> pty;
};

TEST_P(Faults, EveryAreaFileIsOldOrNewAndTheScreenSaysWhatHappened) {
  const auto& [fault, kind] = GetParam();
  if (fault.needs && !test::runningAsRoot()) GTEST_SKIP() << fault.needs;
  fault.beforeStart(flight);
  if (HasFatalFailure() || IsSkipped()) return;
  const auto inode = [&] { return fs::exists(flight / kArea) ? inodeOf(flight / kArea) : 0; };
  const ino_t before = inode();
  start(fault);
  save(kind, fault.beforeSave);
  if (HasFatalFailure()) return;
  const Outcome outcome = kind == Save::Title ? fault.titleOutcome : fault.entryOutcome;
  expectOutcome(kind, outcome, fault.cause);
  if (HasFatalFailure()) return;

  for (int area = 1; area <= 7; ++area) {
    const std::string name = submenuFileName(area);
    std::optional<std::string> expected = test::submenuBytes(test::sampleSubmenu(area));
    if (area == 2 && outcome == Outcome::Saved) expected = test::submenuBytes(savedArea(kind));
    if (area == 2 && fault.areaGone) {
      EXPECT_FALSE(fs::is_regular_file(flight / name)) << "nothing is made in its place";
      continue;
    }
    EXPECT_EQ(readFile(name), expected) << name;
  }
  if (fault.rewrittenInPlace) {
    EXPECT_EQ(inode(), before);
  }
  for (const auto& entry : fs::directory_iterator(flight)) {
    EXPECT_FALSE(entry.path().filename().string().starts_with(".")) << entry.path();
  }
}

INSTANTIATE_TEST_SUITE_P(Faults, Faults, ::testing::ValuesIn(allCases()),
                         [](const auto& info) { return caseName(info.param); });

// The same faults met by the launch, on the selection file: the report names it and the
// cause, the host is not started, and a key brings the main menu back.
class FaultsSelectionFile : public Faults {};

const Fault kSelectionFaults[] = {
    {.name = "FullDisk", .needs = kNeedsRoot, .beforeStart = fullDisk, .cause = kNoRoom},
    {.name = "FileSizeLimit", .fileSizeLimit = 4},
    {.name = "AnotherUsersDirectory",
     .needs = "running as another user needs root",
     .unprivileged = true,
     .cause = kNotPermitted},
    {.name = "ReadOnlyFileSystem",
     .needs = kNeedsRoot,
     .beforeStart = readOnlyFileSystem,
     .cause = kReadOnlyDisk},
    {.name = "LinkPlantedByAnotherUser",
     .needs = kNeedsRoot,
     .beforeStart = [](const fs::path& flight) { plantLink(flight, "CF.FS4"); },
     .cause = kPlantedLink},
};

TEST_P(FaultsSelectionFile, TheReportNamesTheFileAndTheCauseAndNoHostIsStarted) {
  const Fault& fault = GetParam().fault;
  if (fault.needs && !test::runningAsRoot()) GTEST_SKIP() << fault.needs;
  writeFile("A1_1.MOD", "mode");
  writeFile("CF.FS4", "OLD     .\r\n");
  writeFile("FS4", "#!/bin/sh\necho flown > flown.txt\n");
  fs::permissions(flight / "FS4", fs::perms::all);
  fault.beforeStart(flight);
  if (HasFatalFailure() || IsSkipped()) return;
  start(fault);
  ASSERT_TRUE(showsMainMenu());
  pty->sendFunctionKey(1);
  ASSERT_TRUE(shows(23, 5, "F10:  RETURN TO MAIN MENU"));
  pty->sendFunctionKey(1);
  ASSERT_TRUE(shows(16, 25, "HIT ANY KEY TO RETURN TO MENU"));
  EXPECT_EQ(pty->textAt(10, 9, 47), "THE SELECTION FILE CF.FS4 COULD NOT BE WRITTEN.");
  EXPECT_EQ(pty->textAt(12, 1, 80), causeRow(fault.cause));
  pty->sendKeys("x");
  ASSERT_TRUE(showsMainMenu());
  pty->sendFunctionKey(10);
  EXPECT_TRUE(endsWithStatusZero());
  EXPECT_EQ(readFile("CF.FS4"), "OLD     .\r\n");
  EXPECT_FALSE(fs::exists(flight / "flown.txt"));
}

INSTANTIATE_TEST_SUITE_P(Faults, FaultsSelectionFile,
                         ::testing::ValuesIn([] {
                           std::vector<FaultCase> cases;
                           for (const Fault& fault : kSelectionFaults) {
                             cases.push_back({fault, Save::Entry});
                           }
                           return cases;
                         }()),
                         [](const auto& info) { return std::string(info.param.fault.name); });

// A mode file name the file system cannot hold: in the editor it counts as not found, and a
// flight on it reports the mode missing; no area file changes and nothing is flown.
class FaultsRefusedModeName : public Faults {};

TEST_F(FaultsRefusedModeName, EditorOffersToSaveAnywayAndSavesTheName) {
  start(Fault{});
  ASSERT_TRUE(showsMainMenu());
  pty->sendFunctionKey(9);
  ASSERT_TRUE(shows(2, 26, "FLIGHT SIMULATOR MENU EDITOR"));
  pty->sendFunctionKey(2);
  ASSERT_TRUE(shows(2, 34, "EDIT AREA 2"));
  pty->sendFunctionKey(1);
  pty->sendKeys("a/b\r" + kNewDescription + "\r");
  ASSERT_TRUE(shows(16, 9, "CREATE THE MODE LATER ? (Y/N)"));
  const std::string notFound = "THE MODE FILE A/B WAS NOT FOUND IN THE FLIGHT SIMULATOR";
  EXPECT_EQ(pty->textAt(10, 9, notFound.size()), notFound);
  pty->sendKeys("Y");
  ASSERT_TRUE(shows(5, 5, "F1:   A/B"));
  Submenu expected = test::sampleSubmenu(2);
  expected.entries[0] = {"A/B", kNewDescription};
  EXPECT_EQ(readFile(kArea), test::submenuBytes(expected));
}

TEST_F(FaultsRefusedModeName, FlightReportsTheModeMissing) {
  // A name with a directory separator, and one longer than any file name may be.
  const std::string names[] = {"A/B", std::string(300, 'M')};
  Submenu area = test::sampleSubmenu(3);
  area.entries[0].modeFileName = names[0];
  area.entries[1].modeFileName = names[1];
  const std::string bytes = test::submenuBytes(area);
  writeFile("SUBMENU3.DAT", bytes);
  writeFile("FS4", "#!/bin/sh\necho flown > flown.txt\n");
  fs::permissions(flight / "FS4", fs::perms::owner_all);
  start(Fault{});
  for (int k = 1; k <= 2; ++k) {
    ASSERT_TRUE(showsMainMenu());
    pty->sendFunctionKey(3);
    ASSERT_TRUE(shows(23, 5, "F10:  RETURN TO MAIN MENU"));
    pty->sendFunctionKey(k);
    ASSERT_TRUE(pty->waitForText("HIT ANY KEY TO RETURN TO MENU")) << pty->screenText();
    EXPECT_EQ(pty->textAt(10, 9, 17), "THE MODE FILE " + names[k - 1].substr(0, 3));
    pty->sendKeys("x");
  }
  ASSERT_TRUE(showsMainMenu());
  pty->sendFunctionKey(10);
  EXPECT_TRUE(endsWithStatusZero());
  EXPECT_EQ(readFile("SUBMENU3.DAT"), bytes);
  EXPECT_FALSE(fs::exists(flight / "CF.FS4"));
  EXPECT_FALSE(fs::exists(flight / "flown.txt"));
}

}  // namespace
}  // namespace modemenu
