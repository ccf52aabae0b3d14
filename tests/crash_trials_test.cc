// The built program killed with SIGKILL at random moments while the editor saves one area
// over and over: afterwards the area file holds exactly the bytes of one of its saves (or
// its first bytes), never a mix, and no other area file has changed.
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
#include <random>
#include <string>
#include <vector>

#include "pty_screen.h"
#include "test_support.h"

namespace modemenu {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::PtyScreen;

constexpr int kShards = 4;
constexpr int kTrialsPerShard = 125;
constexpr int kSavesPerTrial = 10;

// The description of save `i`, of a length that changes from save to save so that a mix of
// two versions could not pass for either.
std::string description(int i) {
  return "SAVE " + std::string(i * 7 % 23, '=') + std::to_string(i);
}

// The area file's bytes after each save, the first bytes first.
std::vector<std::string> versions() {
  Submenu area = test::sampleSubmenu(2);
  std::vector<std::string> all{test::submenuBytes(area)};
  for (int i = 1; i <= kSavesPerTrial; ++i) {
    area.entries[0].description = description(i);
    all.push_back(test::submenuBytes(area));
  }
  return all;
}

std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

struct Trial {
  explicit Trial(const fs::path& flight) : flight(flight) {
    fs::create_directory(flight);
    for (int area = 1; area <= 7; ++area) {
      std::ofstream(flight / submenuFileName(area), std::ios::binary)
          << test::submenuBytes(test::sampleSubmenu(area));
    }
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
    for (int i = 1; i <= kSavesPerTrial; ++i) {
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

  std::string area(int n) const { return readFile(flight / submenuFileName(n)); }
  bool temporaryLeft() const {
    return std::any_of(fs::directory_iterator(flight), fs::directory_iterator(),
                       [](const auto& entry) { return entry.path().filename().c_str()[0] == '.'; });
  }

  fs::path flight;
  std::optional<PtyScreen> pty;
};

class CrashTrials : public ::testing::TestWithParam<int> {};

TEST_P(CrashTrials, EveryAreaFileIsExactlyOldOrNewAfterSigkill) {
  test::TempDir dir;
  const std::vector<std::string> expected = versions();

  // Runs to the end measure how long the saves take on this machine; the middle one counts.
  std::vector<long> runMicroseconds;
  for (int run = 0; run < 3; ++run) {
    Trial trial(dir.path() / ("calibration" + std::to_string(run)));
    ASSERT_TRUE(trial.typeSaves()) << trial.pty->screenText();
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(trial.pty->waitUntil([&] { return trial.area(2) == expected.back(); }, 60s));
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
  for (int t = 0; t < kTrialsPerShard; ++t) {
    Trial trial(dir.path() / ("trial" + std::to_string(t)));
    ASSERT_TRUE(trial.typeSaves()) << trial.pty->screenText();
    const auto delay = std::uniform_real_distribution<double>(0, window)(random);
    const auto killAt = std::chrono::steady_clock::now() +
                        std::chrono::microseconds(static_cast<long>(delay));
    trial.waitUntil(killAt);
    trial.pty->signal(SIGKILL);
    ASSERT_TRUE(trial.pty->waitForExit());

    const std::string saved = trial.area(2);
    const auto found = std::find(expected.begin(), expected.end(), saved);
    ASSERT_NE(found, expected.end()) << "trial " << t << " (seed " << seed
                                     << ") left SUBMENU2.DAT as:\n" << saved;
    ++endedAt[found - expected.begin()];
    if (found == expected.end() - 1) window *= 0.9;
    if (found == expected.begin()) window *= 1.1;
    for (int area : {1, 3, 4, 5, 6, 7}) {
      ASSERT_EQ(trial.area(area), test::submenuBytes(test::sampleSubmenu(area))) << area;
    }
    temporariesLeft += trial.temporaryLeft();
    fs::remove_all(trial.flight);
  }

  const int midway = kTrialsPerShard - endedAt.front() - endedAt.back();
  std::cout << "shard " << GetParam() << ": " << kTrialsPerShard << " kills in runs of "
            << kSavesPerTrial << " saves taking " << runMicroseconds[1] / 1000 << " ms; " << midway
            << " between the first and last save, " << endedAt.front() << " before the first, "
            << endedAt.back() << " after the last; " << temporariesLeft
            << " left a temporary file; seed " << seed << "\n";
  // Kills that all landed before or after the saves would prove nothing.
  EXPECT_GE(midway, kTrialsPerShard / 4);
}

INSTANTIATE_TEST_SUITE_P(CrashTrials, CrashTrials, ::testing::Range(0, kShards));

}  // namespace
}  // namespace modemenu
