// The main menu and the mode overview in a flight directory that also holds many mode files.
// Both open their seven area files by name, and a name spelt as on disk is found without
// reading the directory, so the figure for 100,000 mode files should stay within 1.2 times
// the figure for 10. Beside them the built-in DIR, which does read the whole directory, in
// its long and its wide form.

#include <benchmark/benchmark.h>
#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "console/text.h"
#include "screens/screens.h"
#include "test_support.h"

namespace modemenu {
namespace {

namespace fs = std::filesystem;

// The sample areas beside `count` empty mode files, made once for each count and kept for
// the whole run, since 100,000 files take a while to make.
const fs::path& flightDirectoryWith(int count) {
  static std::map<int, std::unique_ptr<test::TempDir>> made;
  std::unique_ptr<test::TempDir>& dir = made[count];
  if (!dir) {
    dir = std::make_unique<test::TempDir>();
    test::writeSampleMenus(*dir);
    for (int i = 1; i <= count; ++i) {
      char name[16];
      std::snprintf(name, sizeof name, "M%06d.MOD", i);
      if (std::FILE* file = std::fopen(name, "w")) std::fclose(file);
    }
  }
  return dir->path();
}

// Runs `screen` from a fresh start each iteration until it waits for a key, and checks that
// it drew `text` at (row, column).
void runScreen(benchmark::State& state, Screen screen, int row, int column,
               const std::string& text) {
  fs::current_path(flightDirectoryWith(static_cast<int>(state.range(0))));
  for (auto _ : state) {
    ScriptRun run;
    setUpProfile(run.session);
    if (run.runFrom(screen) != ScriptOutcome::Waiting ||
        run.screen().rowBytes(row).substr(column - 1, text.size()) != text) {
      state.SkipWithError("the screen did not come up");
      break;
    }
  }
  state.counters["mode files"] = static_cast<double>(state.range(0));
}

void BM_MainMenuAmongModeFiles(benchmark::State& state) {
  runScreen(state, Screen{mainMenu}, 23, 25, "F10:  EXIT TO DOS");
}
BENCHMARK(BM_MainMenuAmongModeFiles)->Arg(10)->Arg(100'000)->Unit(benchmark::kMicrosecond);

void BM_ModeOverviewAmongModeFiles(benchmark::State& state) {
  runScreen(state, Screen{modeOverview}, 1, 19, "SUBMENU PARTIAL TITLES AND INSTALLED MODES");
}
BENCHMARK(BM_ModeOverviewAmongModeFiles)->Arg(10)->Arg(100'000)->Unit(benchmark::kMicrosecond);

// Lists the directory with `command` each iteration and checks that the listing ended with
// its total line.
void runDir(benchmark::State& state, std::string_view command) {
  fs::current_path(flightDirectoryWith(static_cast<int>(state.range(0))));
  for (auto _ : state) {
    ScriptRun run;
    run.console.runCommand(command);
    const std::string total = run.screen().rowBytes(run.screen().cursorRow() - 1);
    if (total.find(" File(s) ") == std::string::npos) {
      state.SkipWithError("the listing did not end with its total");
      break;
    }
  }
  state.counters["mode files"] = static_cast<double>(state.range(0));
}

void BM_DirAmongModeFiles(benchmark::State& state) { runDir(state, "DIR *.MOD"); }
BENCHMARK(BM_DirAmongModeFiles)->Arg(100'000)->Unit(benchmark::kMillisecond);

void BM_DirWideAmongModeFiles(benchmark::State& state) { runDir(state, "DIR /W *.MOD"); }
BENCHMARK(BM_DirWideAmongModeFiles)->Arg(100'000)->Unit(benchmark::kMillisecond);

// The listing as the program asks for it, "DIR/W/P *.MOD", up to its first screenful: the
// wait at the first prompt ends the script. The counters are the most memory a listing held
// beyond what the process held before it, and what it still held after it.
void BM_DirPagedFirstScreenAmongModeFiles(benchmark::State& state) {
  fs::current_path(flightDirectoryWith(static_cast<int>(state.range(0))));
  long peakKib = 0;
  long keptKib = 0;
  for (auto _ : state) {
    const long before = test::residentMemoryKib(::getpid());
    test::resetPeakMemory();
    {
      ScriptRun run;
      try {
        run.console.runCommand("DIR/W/P *.MOD");
      } catch (const ScriptTerminal::Exhausted&) {
      }
      if (run.screen().rowBytes(kTextWindowRows).find("Press any key") == std::string::npos) {
        state.SkipWithError("the listing did not stop at its first screenful");
        break;
      }
    }
    peakKib = std::max(peakKib, test::peakMemoryKib(::getpid()) - before);
    keptKib = std::max(keptKib, test::residentMemoryKib(::getpid()) - before);
  }
  state.counters["mode files"] = static_cast<double>(state.range(0));
  state.counters["peak kB over the start"] = static_cast<double>(peakKib);
  state.counters["kB kept after"] = static_cast<double>(keptKib);
}
BENCHMARK(BM_DirPagedFirstScreenAmongModeFiles)->Arg(100'000)->Unit(benchmark::kMillisecond);

// The floor for that first screenful: the directory read whole, and of the mode files only
// the 105 names the screenful shows (21 rows of five) kept, in a heap by their lower-case
// forms, then put in order.
void BM_DirFirstScreenFloor(benchmark::State& state) {
  constexpr std::size_t kShown = 105;
  fs::current_path(flightDirectoryWith(static_cast<int>(state.range(0))));
  using Name = std::pair<std::string, std::string>;  // lower-cased, as on disk
  for (auto _ : state) {
    std::vector<Name> kept;
    DIR* const directory = ::opendir(".");
    while (const dirent* entry = ::readdir(directory)) {
      const std::string_view name = entry->d_name;
      if (entry->d_type != DT_REG || name.size() < 4 ||
          !sameIgnoringCase(name.substr(name.size() - 4), ".MOD")) {
        continue;
      }
      Name file{lowerCased(std::string(name)), std::string(name)};
      if (kept.size() == kShown) {
        if (!(file < kept.front())) continue;
        std::pop_heap(kept.begin(), kept.end());
        kept.pop_back();
      }
      kept.push_back(std::move(file));
      std::push_heap(kept.begin(), kept.end());
    }
    ::closedir(directory);
    std::sort_heap(kept.begin(), kept.end());
    if (kept.size() != kShown) state.SkipWithError("fewer mode files than a screenful");
  }
  state.counters["mode files"] = static_cast<double>(state.range(0));
}
BENCHMARK(BM_DirFirstScreenFloor)->Arg(100'000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace modemenu
