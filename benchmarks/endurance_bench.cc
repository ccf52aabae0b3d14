// The main menu over an area file whose title is many megabytes long: the title wraps and
// scrolls through the text window, the menu still comes up, and the time grows in line with
// the title's size (the fitted complexity should read N).

#include <benchmark/benchmark.h>

#include <string>

#include "screens/script_run.h"
#include "menufiles/submenu_file.h"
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

void BM_MainMenuUnderAHugeTitle(benchmark::State& state) {
  const std::size_t bytes = static_cast<std::size_t>(state.range(0)) << 20;
  test::TempDir dir;
  writeAreasUnderAHugeTitle(dir, bytes);
  for (auto _ : state) {
    ScriptRun run;
    run.run();
    // The menu waits for a key with its last line drawn.
    std::string lastLine = run.screen().rowBytes(23).substr(24, 17);
    if (lastLine != "F10:  EXIT TO DOS") state.SkipWithError("the main menu did not come up");
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_MainMenuUnderAHugeTitle)
    ->Arg(4)->Arg(16)->Arg(64)
    ->Unit(benchmark::kMillisecond)
    ->Complexity();

}  // namespace
}  // namespace modemenu
