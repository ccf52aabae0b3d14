// The main menu over area files that are many megabytes long. Under a huge first title the
// title wraps and scrolls through the text window, the menu still comes up, and the time
// grows in line with the title's size (the fitted complexity should read N); beside it the
// least that any program must do for the same title. Over seven files of just under
// 256 MiB whose titles are short lines, the menu reads each only as far as its title.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "console/disk/disk.h"
#include "menufiles/submenu_file.h"
#include "screens/script_run.h"
#include "test_support.h"

namespace modemenu {
namespace {

// Seven areas in the current directory, the first with a title of `bytes` bytes.
void writeAreasUnderAHugeTitle(const test::TempDir& dir, std::size_t bytes) {
  for (int area = 1; area <= 7; ++area) {
    // A title of letters and blanks, in words as a hand-edited title might hold.
    std::string title = area == 1 ? std::string(bytes, 'T') : "AREA " + std::to_string(area);
    for (std::size_t at = 7; at < title.size(); at += 8) title[at] = ' ';
    std::string bytesOfArea = title + "\r\n";
    for (int k = 1; k <= 9; ++k) bytesOfArea += "M" + std::to_string(k) + "\r\nDESCRIPTION\r\n";
    dir.write(submenuFileName(area), bytesOfArea);
  }
}

// Runs the main menu from a fresh start until it waits for a key.
void runMainMenu(benchmark::State& state) {
  ScriptRun run;
  run.run();
  // The menu waits for a key with its last line drawn.
  if (run.screen().rowBytes(23).substr(24, 17) != "F10:  EXIT TO DOS") {
    state.SkipWithError("the main menu did not come up");
  }
}

void BM_MainMenuUnderAHugeTitle(benchmark::State& state) {
  const std::size_t bytes = static_cast<std::size_t>(state.range(0)) << 20;
  test::TempDir dir;
  writeAreasUnderAHugeTitle(dir, bytes);
  for (auto _ : state) runMainMenu(state);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_MainMenuUnderAHugeTitle)
    ->Arg(4)->Arg(16)->Arg(64)->Arg(100)
    ->Unit(benchmark::kMillisecond)
    ->Complexity();

// The floor for the same first title: the file read whole in one read into a buffer that
// is not zero-filled, and its line ends found with memchr.
void BM_HugeTitleFloor(benchmark::State& state) {
  const std::size_t bytes = static_cast<std::size_t>(state.range(0)) << 20;
  test::TempDir dir;
  writeAreasUnderAHugeTitle(dir, bytes);
  for (auto _ : state) {
    const int fd = ::open("SUBMENU1.DAT", O_RDONLY);
    struct stat status {};
    ::fstat(fd, &status);
    const auto size = static_cast<std::size_t>(status.st_size);
    const auto buffer = std::make_unique_for_overwrite<char[]>(size);
    const ssize_t got = ::read(fd, buffer.get(), size);
    ::close(fd);
    std::size_t lines = 0;
    const char* const end = buffer.get() + std::max<ssize_t>(got, 0);
    for (const char* at = buffer.get();
         (at = static_cast<const char*>(std::memchr(at, '\n', static_cast<std::size_t>(end - at))));
         ++at) {
      ++lines;
    }
    if (lines != 19) state.SkipWithError("the file does not hold 19 lines");
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_HugeTitleFloor)->Arg(100)->Unit(benchmark::kMillisecond);

enum class AreaFiles { Small, LargeShortTitles, TitlesBehindNul };

// The seven sample areas, each made just under the read limit long, as `files` says: its
// bytes followed by a hole, or a hole followed by its bytes, so that its title hides
// behind 256 MiB of NUL bytes (which reading drops).
void writeLargeAreas(const test::TempDir& dir, AreaFiles files) {
  test::writeSampleMenus(dir);
  if (files == AreaFiles::Small) return;
  constexpr auto kSize = static_cast<std::uintmax_t>(Disk::kReadLimit - 1);
  for (int area = 1; area <= kAreaCount; ++area) {
    const std::filesystem::path path = dir.path() / submenuFileName(area);
    if (files == AreaFiles::LargeShortTitles) {
      std::filesystem::resize_file(path, kSize);
      continue;
    }
    const std::string bytes = test::submenuBytes(test::sampleSubmenu(area));
    const int fd = ::open(path.c_str(), O_WRONLY | O_TRUNC);
    const auto at = static_cast<off_t>(kSize - bytes.size());
    if (::pwrite(fd, bytes.data(), bytes.size(), at) != static_cast<ssize_t>(bytes.size())) {
      std::abort();
    }
    ::close(fd);
  }
}

// The main menu over seven area files as `range(0)` names them (see AreaFiles); the
// counter is the most memory a run held beyond what the process held before it.
void BM_MainMenuOverLargeAreaFiles(benchmark::State& state) {
  test::TempDir dir;
  writeLargeAreas(dir, static_cast<AreaFiles>(state.range(0)));
  long peakKib = 0;
  for (auto _ : state) {
    const long before = test::residentMemoryKib(::getpid());
    test::resetPeakMemory();
    runMainMenu(state);
    peakKib = std::max(peakKib, test::peakMemoryKib(::getpid()) - before);
  }
  state.counters["peak kB over the start"] = static_cast<double>(peakKib);
}
BENCHMARK(BM_MainMenuOverLargeAreaFiles)
    ->Arg(static_cast<int>(AreaFiles::Small))
    ->Arg(static_cast<int>(AreaFiles::LargeShortTitles))
    ->Arg(static_cast<int>(AreaFiles::TitlesBehindNul))
    ->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace modemenu
