// Writing and scrolling through the screen model: the cost per byte must not depend on how
// much was printed before, and placing, cell writing and scrolling stay cheap.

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

// What a screen does: short texts placed with moveCursor, in alternating colours, over the
// whole picture.
void BM_PlaceShortTexts(benchmark::State& state) {
  const std::string text = "F1:   A SHORT ENTRY TEXT";
  ScreenModel screen;
  for (auto _ : state) {
    for (int row = 1; row <= kRows; ++row) {
      screen.setColour(row % 2 ? 14 : 9, 0);
      screen.moveCursor(row, 25);
      screen.printText(text);
    }
    benchmark::DoNotOptimize(screen.cell(kRows, 25));
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kRows * text.size()));
}
BENCHMARK(BM_PlaceShortTexts);

// The frame's way of drawing: one cell at a time, every cell of the screen.
void BM_WriteEveryCell(benchmark::State& state) {
  ScreenModel screen;
  for (auto _ : state) {
    for (int row = 1; row <= kRows; ++row) {
      for (int column = 1; column <= kColumns; ++column) screen.writeCell(row, column, 205);
    }
    benchmark::DoNotOptimize(screen.cell(kRows, kColumns));
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kRows * kColumns));
}
BENCHMARK(BM_WriteEveryCell);

// Scrolling alone: each scroll blanks one row and moves none.
void BM_ScrollTextWindow(benchmark::State& state) {
  ScreenModel screen;
  for (auto _ : state) {
    screen.scrollTextWindow();
    benchmark::DoNotOptimize(screen.scrollCount());
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}
BENCHMARK(BM_ScrollTextWindow);

}  // namespace
}  // namespace modemenu
