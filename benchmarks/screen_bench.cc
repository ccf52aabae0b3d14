// Writing and scrolling through the screen model: the cost per byte must not depend on how
// much was printed before.

#include <benchmark/benchmark.h>

#include <string>

#include "console/screen.h"

namespace modemenu {
namespace {

// Prints `megabytes` of 60-character lines at the bottom of the text window, so that
// every line scrolls rows 1..24.
void BM_PrintScrollingText(benchmark::State& state) {
  const std::size_t total = static_cast<std::size_t>(state.range(0)) << 20;
  const std::string line(60, 'x');
  for (auto _ : state) {
    ScreenModel screen;
    screen.moveCursor(24, 1);
    for (std::size_t written = 0; written < total; written += line.size()) screen.printLine(line);
    benchmark::DoNotOptimize(screen.cell(1, 1));
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * total));
}
BENCHMARK(BM_PrintScrollingText)->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond);

// One long text with no line ends, wrapping at column 80 on every row.
void BM_PrintWrappingText(benchmark::State& state) {
  const std::string text(static_cast<std::size_t>(state.range(0)) << 20, 'y');
  for (auto _ : state) {
    ScreenModel screen;
    screen.printText(text);
    benchmark::DoNotOptimize(screen.cell(1, 1));
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_PrintWrappingText)->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace modemenu
