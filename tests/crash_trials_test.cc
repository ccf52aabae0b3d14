// The built program killed with SIGKILL at random moments while the editor saves one area
// over and over: afterwards the area file holds exactly the bytes of one of its saves (or
// its first bytes), never a mix, and no other area file has changed. A file with a second
// name is rewritten in its own place: it must then read as one of its saves, whether or not
// its last line had a line end before the first.
//
// Each trial types a whole run of saves at once; the program works through them as fast as
// it can, so most of its time goes to writing and flushing, and a kill at a random moment of
// that run lands in the middle of a save more often than not. The trials are split in
// shards that the test runner can run side by side.

#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "console/disk/disk.h"
#include "console/failure.h"
#include "pty_screen.h"
#include "test_support.h"

namespace modemenu {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::PtyScreen;

constexpr int kShards = 4;

// How the area file is saved, and how it ends before the first save.
struct Path {
  const char* name;
  bool inPlace;        // the file has a second name, so a save rewrites it in its own place
  bool lastLineEnded;  // its last line ends in CR LF before the first save
  int trialsPerShard;  // in the suite
  int fullTrialsPerShard;
  int savesPerTrial;
};

const Path kPaths[] = {
    {"Replaced", false, true, 125, 125, 10},
    {"InPlace", true, true, 50, 500, 3},
    {"InPlaceLastLineOpen", true, false, 50, 500, 3},
};

struct CrashCase {
  Path path;
  int shard;
};

// The description of save `i`, of a length that changes from save to save so that a mix of
// two versions could not pass for either.
std::string description(int i) {
  return "SAVE " + std::string(i * 7 % 23, '=') + std::to_string(i);
}

// The area after each save, the first one first.
std::vector<Submenu> versions(const Path& path) {
  Submenu area = test::sampleSubmenu(2);
  std::vector<Submenu> all{area};
  for (int i = 1; i <= path.savesPerTrial; ++i) {
    area.entries[0].description = description(i);
    all.push_back(area);
  }
  return all;
}

// The area file's first bytes.
std::string firstBytes(const Path& path) {
  std::string bytes = test::submenuBytes(test::sampleSubmenu(2));
  if (!path.lastLineEnded) bytes.resize(bytes.size() - 2);
  return bytes;
}

// What the area file in `flight` reads as through the program's own reader; nothing when it
// does not read as an area.
std::optional<Submenu> readsAs(const fs::path& flight) {
  try {
    return test::areaReadAt(flight / submenuFileName(2));
  } catch (const Failure&) {
    return std::nullopt;
  }
}

// The next save after a kill, through the program's own saves: it starts from the area as
// the file read and leaves exactly the bytes of the area it saved.
::testing::AssertionResult nextSaveIsClean(const fs::path& flight, Submenu area) {
  const ModeEntry typed{"AFTER", "THE KILL"};
  const Submenu saved = test::inDirectory(flight, [&] {
    Disk disk;
    return saveEntry(disk, submenuFileName(2), 9, typed);
  });
  area.entries[8] = typed;
  if (saved != area) return ::testing::AssertionFailure() << "saved from another area";
  const std::string bytes = test::readFile(flight / submenuFileName(2));
  if (bytes != test::submenuBytes(area)) {
    return ::testing::AssertionFailure() << "the next save left:\n" << bytes;
  }
  return ::testing::AssertionSuccess();
}

struct Trial {
  Trial(const fs::path& flight, const Path& path) : flight(flight), path(path) {
    fs::create_directory(flight);
    for (int area = 1; area <= 7; ++area) {
      std::ofstream(flight / submenuFileName(area), std::ios::binary)
          << (area == 2 ? firstBytes(path) : test::submenuBytes(test::sampleSubmenu(area)));
    }
    if (path.inPlace) fs::create_hard_link(flight / submenuFileName(2), flight / "SECOND.DAT");
    std::ofstream(flight / "A2_1.MOD") << "mode";
    PtyScreen::Options options;
    options.program = MODEMENU_BINARY;
    options.directory = flight;
    pty.emplace(options);
  }

  // Waits for the main menu, then types every save at once: the editor, area 2, and F1
  // with its mode file name and a new description, again and again.
  bool typeSaves() {
    if (!pty->waitForText("F10:  EXIT TO DOS")) return false;
    pty->sendFunctionKey(9);
    pty->sendFunctionKey(2);
    for (int i = 1; i <= path.savesPerTrial; ++i) {
      pty->sendFunctionKey(1);
      pty->sendKeys("a2_1\r" + description(i) + "\r");
    }
    return true;
  }

  // Reads the program's output until `moment`, which keeps it from waiting on a full
  // terminal, then spins for the last fraction of a millisecond.
  void waitUntil(std::chrono::steady_clock::time_point moment) {
    for (;;) {
      const auto left = moment - std::chrono::steady_clock::now();
      if (left <= 0s) return;
      if (left > 2ms) {
        pty->waitUntil([] { return false; },
                       std::chrono::duration_cast<std::chrono::milliseconds>(left) - 1ms);
      }
    }
  }

  std::string area(int n) const { return test::readFile(flight / submenuFileName(n)); }
  bool temporaryLeft() const {
    return std::any_of(fs::directory_iterator(flight), fs::directory_iterator(),
                       [](const auto& entry) { return entry.path().filename().c_str()[0] == '.'; });
  }

  fs::path flight;
  Path path;
  std::optional<PtyScreen> pty;
};

class CrashTrials : public ::testing::TestWithParam<CrashCase> {};

TEST_P(CrashTrials, EveryAreaFileIsExactlyOldOrNewAfterSigkill) {
  test::TempDir dir;
  const Path& path = GetParam().path;
  const int trials = test::trialRounds(path.trialsPerShard, path.fullTrialsPerShard);
  const std::vector<Submenu> expected = versions(path);
  // The file a replacement leaves holds exactly the bytes of a save, or the first ones.
  const auto exactly = [&](const std::string& bytes, std::size_t version) {
    return bytes == (version == 0 ? firstBytes(path) : test::submenuBytes(expected[version]));
  };

  // Runs to the end measure how long the saves take on this machine; the middle one counts.
  std::vector<long> runMicroseconds;
  for (int run = 0; run < 3; ++run) {
    Trial trial(dir.path() / ("calibration" + std::to_string(run)), path);
    ASSERT_TRUE(trial.typeSaves()) << trial.pty->screenText();
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(trial.pty->waitUntil(
        [&] { return exactly(trial.area(2), expected.size() - 1); }, 60s));
    runMicroseconds.push_back(std::chrono::duration_cast<std::chrono::microseconds>(
                                  std::chrono::steady_clock::now() - start).count());
  }
  std::sort(runMicroseconds.begin(), runMicroseconds.end());
  // The kills fall at random within a window that follows the machine's pace: it narrows
  // after a kill that came too late to meet a save and widens after one that came too early.
  double window = static_cast<double>(runMicroseconds[1]);

  const unsigned seed = std::random_device{}();
  std::mt19937 random(seed);
  std::vector<int> endedAt(expected.size(), 0);
  int temporariesLeft = 0;
  int unfinished = 0;
  for (int t = 0; t < trials; ++t) {
    Trial trial(dir.path() / ("trial" + std::to_string(t)), path);
    ASSERT_TRUE(trial.typeSaves()) << trial.pty->screenText();
    const auto delay = std::uniform_real_distribution<double>(0, window)(random);
    const auto killAt = std::chrono::steady_clock::now() +
                        std::chrono::microseconds(static_cast<long>(delay));
    trial.waitUntil(killAt);
    trial.pty->signal(SIGKILL);
    ASSERT_TRUE(trial.pty->waitForExit());

    const std::string saved = trial.area(2);
    const std::optional<Submenu> readAs = readsAs(trial.flight);
    const auto found = readAs ? std::find(expected.begin(), expected.end(), *readAs) : expected.end();
    ASSERT_NE(found, expected.end()) << "trial " << t << " (seed " << seed
                                     << ") left SUBMENU2.DAT as:\n" << saved;
    const auto version = static_cast<std::size_t>(found - expected.begin());
    // A kill in the middle of a rewrite leaves more than the bytes of a save, which read right.
    unfinished += !exactly(saved, version);
    if (!path.inPlace) {
      ASSERT_TRUE(exactly(saved, version)) << "trial " << t << " (seed " << seed
                                           << ") left SUBMENU2.DAT as:\n" << saved;
    }
    ++endedAt[version];
    if (path.inPlace) {
      ASSERT_TRUE(nextSaveIsClean(trial.flight, *found)) << "trial " << t << " (seed " << seed << ")";
    }
    if (found == expected.end() - 1) window *= 0.9;
    if (found == expected.begin()) window *= 1.1;
    for (int area : {1, 3, 4, 5, 6, 7}) {
      ASSERT_EQ(trial.area(area), test::submenuBytes(test::sampleSubmenu(area))) << area;
    }
    temporariesLeft += trial.temporaryLeft();
    fs::remove_all(trial.flight);
  }

  const int midway = trials - endedAt.front() - endedAt.back();
  std::cout << path.name << " shard " << GetParam().shard << ": " << trials << " kills in runs of "
            << path.savesPerTrial << " saves taking " << runMicroseconds[1] / 1000 << " ms; " << midway
            << " between the first and last save, " << endedAt.front() << " before the first, "
            << endedAt.back() << " after the last; " << unfinished
            << " in the middle of a rewrite; " << temporariesLeft
            << " left a temporary file; seed " << seed << "\n";
  // Kills that all landed before or after the saves would prove nothing.
  EXPECT_GE(midway, trials / 4);
  if (path.inPlace) {
    EXPECT_EQ(temporariesLeft, 0) << "an in-place rewrite needs no temporary file";
  }
}

std::vector<CrashCase> allCases() {
  std::vector<CrashCase> cases;
  for (const Path& path : kPaths) {
    for (int shard = 0; shard < (path.inPlace ? 2 : kShards); ++shard) cases.push_back({path, shard});
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(CrashTrials, CrashTrials, ::testing::ValuesIn(allCases()),
                         [](const auto& info) {
                           return std::string(info.param.path.name) + "Shard" +
                                  std::to_string(info.param.shard);
                         });

}  // namespace
}  // namespace modemenu
