// The painter on a framed 80 x 25 menu picture: a whole picture from scratch, and the change
// to a second menu and back, as every key of the menus brings.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "console/terminal/painter.h"
#include "xterm_strings.h"

namespace modemenu {
namespace {

constexpr int kLines = 25;
constexpr int kColumns = 80;

// A double frame in `frame` with a heading and nine entries in `text`.
std::vector<TerminalCell> menuPicture(std::int8_t frame, std::int8_t text,
                                      const std::string& entry) {
  // Cells lie row by row with zero-based positions: row 2, column 5 is index 2 * 80 + 5 = 165, and
  // the last cell is 1999. The lambda checks no bounds, so callers must keep to rows 0..24 and
  // columns 0..79.
  std::vector<TerminalCell> picture(kLines * kColumns, TerminalCell{U' ', false, Rendition{7, 0}});
  auto put = [&](int row, int column, char32_t glyph, std::int8_t fg) {
    picture[row * kColumns + column] = TerminalCell{glyph, false, Rendition{fg, 0}};
  };
  for (int column = 0; column < kColumns; ++column) {
    for (int row : {0, 2, kLines - 1}) put(row, column, U'═', frame);
  }
  // Drawn after the rules, so the sides overwrite both ends of the rule in row 2, while rows 0 and
  // 24 keep theirs.
  for (int row = 1; row < kLines - 1; ++row) {
    put(row, 0, U'║', frame);
    put(row, kColumns - 1, U'║', frame);
  }
  // Entries stand on rows 4, 6, ... 20, one blank row apart. From column 24 an entry has room for
  // 55 characters before it would overwrite the right side of the frame.
  for (int k = 0; k < 9; ++k) {
    for (std::size_t i = 0; i < entry.size(); ++i) {
      put(4 + 2 * k, 24 + static_cast<int>(i), static_cast<char32_t>(entry[i]), text);
    }
  }
  return picture;
}

void BM_PaintWholeMenu(benchmark::State& state) {
  Painter painter(xtermStrings());
  const std::vector<TerminalCell> picture = menuPicture(12, 14, "F1:   TRAINING CIRCUITS");
  std::size_t bytes = 0;
  for (auto _ : state) {
    // Without this, each iteration after the first would paint a picture already shown and measure
    // what BM_PaintUnchanged does.
    painter.forget();
    bytes += painter.paint(picture, kLines, kColumns, std::nullopt).size();
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kLines * kColumns));
  state.counters["bytes out"] =
      static_cast<double>(bytes) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_PaintWholeMenu);

void BM_PaintMenuToMenu(benchmark::State& state) {
  Painter painter(xtermStrings());
  const std::vector<TerminalCell> pictures[] = {menuPicture(12, 14, "F1:   TRAINING CIRCUITS"),
                                        menuPicture(6, 2, "F1:   ILS RUNWAY 27 AT PORT ELLIS")};
  // Painted before the timed loop, so that the first iteration is already a change of menus and
  // not a first picture.
  painter.paint(pictures[0], kLines, kColumns, std::nullopt);
  std::size_t bytes = 0;
  // The index of the picture not now shown; it runs 1, 0, 1, ... so each paint meets the other
  // menu, with different frame colour, text colour and wording.
  int next = 1;
  for (auto _ : state) {
    bytes += painter.paint(pictures[next], kLines, kColumns, std::nullopt).size();
    next = 1 - next;
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kLines * kColumns));
  state.counters["bytes out"] =
      static_cast<double>(bytes) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_PaintMenuToMenu);

// A wait with nothing changed: every cell compared, nothing sent.
void BM_PaintUnchanged(benchmark::State& state) {
  Painter painter(xtermStrings());
  const std::vector<TerminalCell> picture = menuPicture(12, 14, "F1:   TRAINING CIRCUITS");
  // The first paint, which does send the picture, stays outside the loop.
  painter.paint(picture, kLines, kColumns, std::nullopt);
  for (auto _ : state) {
    benchmark::DoNotOptimize(painter.paint(picture, kLines, kColumns, std::nullopt));
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kLines * kColumns));
}
BENCHMARK(BM_PaintUnchanged);

}  // namespace
}  // namespace modemenu
