// 100,000 screen transitions in one run of the program on the script terminal: into a
// submenu and back, into the editor, an entry saved, the overview, and back to the main
// menu, over and over. The heap in use, and the resident size, must stay where they stood
// after the first rounds: nothing may pile up from one screen to the next.

#include <gtest/gtest.h>
#include <malloc.h>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>

#include "test_support.h"

#ifdef MODEMENU_ASAN
// The sanitizer's own count of the bytes in use (its allocator bypasses mallinfo).
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace modemenu {
namespace {

constexpr int kTransitionsPerRound = 9;
constexpr int kTransitions = 100'000;
constexpr int kRounds = (kTransitions + kTransitionsPerRound - 1) / kTransitionsPerRound;

std::size_t heapInUse() {
#ifdef MODEMENU_ASAN
  return __sanitizer_get_current_allocated_bytes();
#else
  return mallinfo2().uordblks;
#endif
}

std::size_t residentBytes() {
  long pages = 0, resident = 0;
  std::FILE* statm = std::fopen("/proc/self/statm", "r");
  if (statm) {
    if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(statm);
  }
  return static_cast<std::size_t>(resident) * static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
}

std::string description(int round) { return "ROUND " + std::to_string(round % 1000); }

// Hands the program one round of keys whenever it waits with the last one used up, and
// takes the program's measure after the warm-up rounds.
class RoundsTerminal : public ScriptTerminal {
 public:
  static constexpr int kWarmUp = 200;

  void waitForKeys(InputQueue& keys, std::optional<Clock::time_point> deadline) override {
    if (scriptDone() && round_ < kRounds) nextRound();
    ScriptTerminal::waitForKeys(keys, deadline);
  }

  int rounds() const { return round_; }
  std::size_t heapAfterWarmUp = 0, residentAfterWarmUp = 0;

 private:
  void nextRound() {
    if (round_ == kWarmUp) heapAfterWarmUp = heapInUse(), residentAfterWarmUp = residentBytes();
    ++round_;
    feedFunctionKey(1);   // a submenu
    feedFunctionKey(10);  // the main menu
    feedFunctionKey(9);   // the editor
    feedFunctionKey(2);   // the entry editor for area 2
    feedFunctionKey(1);   // entry 1, saved, and the entry editor again
    type("a2_1\r" + description(round_) + "\r");
    feedFunctionKey(10);  // the editor
    feedFunctionKey(9);   // the overview
    feedFunctionKey(10);  // the editor
    feedFunctionKey(10);  // the main menu
  }

  int round_ = 0;
};

TEST(Endurance, HundredThousandTransitionsInFlatMemory) {
  test::TempDir dir;
  test::writeSampleMenus(dir);
  dir.write("A2_1.MOD", "mode");
  ScriptRun<RoundsTerminal> run;
  ASSERT_EQ(run.run(), ScriptOutcome::Waiting) << "the program ended";
  const RoundsTerminal& terminal = run.terminal;
  const Console& console = run.console;

  ASSERT_EQ(terminal.rounds(), kRounds);
  EXPECT_EQ(test::textAt(console.screen(), 23, 25, 17), "F10:  EXIT TO DOS");
  Submenu saved = test::sampleSubmenu(2);
  saved.entries[0].description = description(kRounds);
  EXPECT_EQ(dir.read("SUBMENU2.DAT"), test::submenuBytes(saved));

  const std::size_t heap = heapInUse(), resident = residentBytes();
  std::cout << kRounds * kTransitionsPerRound << " transitions, " << kRounds << " saves: heap "
            << terminal.heapAfterWarmUp << " -> " << heap << " bytes, resident "
            << terminal.residentAfterWarmUp / 1024 << " -> " << resident / 1024 << " KiB\n";
  EXPECT_LE(heap, terminal.heapAfterWarmUp + 16 * 1024);
#ifndef MODEMENU_ASAN
  // The sanitizer's quarantine holds freed memory for a while, so only the plain build's
  // resident size tells.
  EXPECT_LE(resident, terminal.residentAfterWarmUp + 1024 * 1024);
#endif
}

}  // namespace
}  // namespace modemenu
