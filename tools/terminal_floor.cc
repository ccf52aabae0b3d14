#include "terminal_floor.h"

#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "console/cp437.h"

// The cost model is the cheapest of xterm's sequences for each step: a move is the shortest
// of CUP, CHA, CUF, CUB, CUD, CR, LF and writing over the cells between (a byte or more
// each), or nothing where the deferred wrap after the last column already leads there; a
// colour change is one SGR carrying only what changes; a run of blanks may be erased with
// ECH, or with EL where they reach the row's end; a glyph may be repeated over the cells after
// it by REP; a move right may go by tabs (HT, stops every 8 columns). The cells are taken in
// reading order, or grouped by colours, whichever is shorter; a change may also clear the
// screen and draw the new picture whole.

namespace modemenu::bench {
namespace {

constexpr int kCells = kRows * kColumns;
constexpr int kAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};  // the PC's colour numbers as ANSI's
constexpr std::size_t kHideCursor = 6;              // ESC [ ? 2 5 l
constexpr std::size_t kClear = 4;                   // ESC [ 2 J
constexpr std::size_t kEraseLine = 3;               // ESC [ K
constexpr int kTabStops = 8;

// The rendition in force; -1 where unknown (or the terminal's default).
struct Pen {
  int fg = -1;
  int bg = -1;
  int blink = 0;
  bool operator==(const Pen&) const = default;
};

struct Want {
  std::string glyph;  // UTF-8
  Pen pen;
  bool blank() const { return glyph == " "; }
};

struct Cursor {
  bool known = false;
  int row = 0;  // from 1
  int column = 0;
  bool pendingWrap = false;
};

std::vector<Want> wants(const ScreenModel& screen) {
  std::vector<Want> cells(kCells);
  for (int i = 0; i < kCells; ++i) {
    const Cell& cell = screen.cell(i / kColumns + 1, i % kColumns + 1);
    appendUtf8(cells[i].glyph, cp437ToUnicode(cell.ch));
    cells[i].pen = Pen{kAnsi[cell.fg & 7] + (cell.fg & 8), kAnsi[cell.bg & 7], cell.fg >= 16};
  }
  return cells;
}

bool alike(const Want& a, const Want& b) {
  if (a.blank() && b.blank()) return a.pen.bg == b.pen.bg;
  return a.glyph == b.glyph && a.pen == b.pen;
}

std::size_t digits(int n) {
  return std::to_string(n).size();
}

// ESC [ n letter, the count left out where it is 1.
std::size_t csi(int n) {
  return n == 1 ? 3 : 3 + digits(n);
}

std::size_t sgrBytes(const Pen& from, const Want& to) {
  std::vector<std::size_t> parameters;
  if (!to.blank() && from.fg != to.pen.fg) parameters.push_back(2);
  if (from.bg != to.pen.bg) parameters.push_back(2);
  if (!to.blank() && from.blink != to.pen.blink) parameters.push_back(to.pen.blink ? 1 : 2);
  if (parameters.empty()) return 0;
  std::size_t bytes = 3 + parameters.size() - 1;  // ESC [ ... m and the separators
  for (std::size_t p : parameters) bytes += p;
  return bytes;
}

Pen penAfter(const Pen& from, const Want& to) {
  if (!to.blank()) return to.pen;
  Pen pen = from;
  pen.bg = to.pen.bg;
  return pen;
}

class Encoding {
 public:
  Encoding(std::vector<Want> shown, const std::vector<Want>& wanted, Pen pen, Cursor cursor)
      : shown_(std::move(shown)), wanted_(wanted), pen_(pen), cursor_(cursor) {}

  std::size_t draw(const std::vector<int>& order) {
    std::vector<bool> done(kCells, false);
    for (int index : order) {
      if (done[index]) continue;
      const Want& want = wanted_[index];
      bytes_ += moveBytes(index);
      bytes_ += sgrBytes(pen_, want);
      pen_ = penAfter(pen_, want);
      const Erase erase = want.blank() ? erasable(index) : Erase{};
      if (erase.cells > 0) {
        bytes_ += erase.bytes;
        for (int i = index; i < index + erase.cells; ++i) {
          done[i] = true;
          shown_[i] = want;
        }
        continue;
      }
      bytes_ += want.glyph.size();
      shown_[index] = want;
      advance();
      repeat(index, done);
    }
    return bytes_;
  }

 private:
  struct Erase {
    int cells = 0;
    std::size_t bytes = 0;
  };

  // The blank run from `index` where erasing it with ECH, or with EL up to the row's end, is
  // shorter than writing it; none where it is not.
  Erase erasable(int index) const {
    const int rowEnd = (index / kColumns + 1) * kColumns;
    int run = 0;
    int i = index;
    for (; i < rowEnd && wanted_[i].blank() && wanted_[i].pen.bg == wanted_[index].pen.bg; ++i) {
      if (!alike(shown_[i], wanted_[i])) run = i - index + 1;
    }
    const Erase byCount{run, csi(run)};
    const Erase toRowEnd = i == rowEnd ? Erase{rowEnd - index, kEraseLine} : byCount;
    const Erase& shorter = toRowEnd.bytes < byCount.bytes ? toRowEnd : byCount;
    return shorter.bytes < static_cast<std::size_t>(run) ? shorter : Erase{};
  }

  // After the glyph at `index`: the cells after it on its row that want the same, repeated
  // by REP where that is shorter than writing them. No repeat ends just before the last
  // column: libvterm, through which the benchmark reads, miscounts the cursor after one.
  void repeat(int index, std::vector<bool>& done) {
    const int rowEnd = (index / kColumns + 1) * kColumns;
    int run = 0;
    for (int i = index + 1; i < rowEnd && alike(wanted_[i], wanted_[index]); ++i) {
      if (!alike(shown_[i], wanted_[i])) run = i - index;
    }
    if ((index + run) % kColumns == kColumns - 2) --run;
    std::size_t written = 0;
    for (int i = index + 1; i <= index + run; ++i) {
      if (!alike(shown_[i], wanted_[i])) written += wanted_[i].glyph.size();
    }
    if (run == 0 || csi(run) >= written) return;
    bytes_ += csi(run);
    for (int i = index + 1; i <= index + run; ++i) {
      done[i] = true;
      shown_[i] = wanted_[i];
    }
    cursor_.column += run - 1;
    advance();
  }

  std::size_t moveBytes(int index) {
    const int row = index / kColumns + 1;
    const int column = index % kColumns + 1;
    const std::size_t bytes = cheapestMove(row, column);
    cursor_ = Cursor{true, row, column, false};
    return bytes;
  }

  std::size_t cheapestMove(int row, int column) const {
    const Cursor& c = cursor_;
    const std::size_t absolute = row == 1 && column == 1 ? 3
                                 : column == 1           ? 3 + digits(row)
                                                         : 4 + digits(row) + digits(column);
    if (!c.known) return absolute;
    if (!c.pendingWrap && c.row == row && c.column == column) return 0;
    if (c.pendingWrap && row == c.row + 1 && column == 1) return 0;
    std::size_t best = absolute;
    if (row >= c.row) {
      const int down = row - c.row;
      const std::size_t vertical = down == 0 ? 0 : std::min<std::size_t>(down, csi(down));
      const bool sameRowAsIs = down == 0 && !c.pendingWrap;
      best = std::min(best, vertical + horizontal(c.column, row, column, sameRowAsIs));
    } else {
      best = std::min(best, csi(c.row - row) + horizontal(c.column, row, column, false));
    }
    return best;
  }

  // From `from` to `to` along `row`; `canFill`: the cursor stands on that row as written,
  // so the cells between may be written again instead.
  std::size_t horizontal(int from, int row, int to, bool canFill) const {
    if (from == to) return 0;
    std::size_t best = std::min(csi(to), 1 + rightward(1, to));  // CHA, or CR and on
    if (to > from) {
      best = std::min(best, rightward(from, to));
      if (canFill) best = std::min(best, fillBytes(row, from, to));
    } else {
      best = std::min(best, std::min<std::size_t>(from - to, csi(from - to)));  // BS or CUB
    }
    return best;
  }

  // Right along the row by CUF, or by tabs to the last stop before `to` and CUF from there.
  static std::size_t rightward(int from, int to) {
    if (from == to) return 0;
    const int stop = (to - 1) / kTabStops * kTabStops + 1;
    const int tabs = (stop - 1) / kTabStops - (from - 1) / kTabStops;
    const std::size_t byCount = csi(to - from);
    if (tabs <= 0) return byCount;
    return std::min(byCount, tabs + (to == stop ? 0 : csi(to - stop)));
  }

  std::size_t fillBytes(int row, int from, int to) const {
    std::size_t bytes = 0;
    for (int column = from; column < to; ++column) {
      const Want& cell = shown_[(row - 1) * kColumns + column - 1];
      if (sgrBytes(pen_, cell) != 0) return SIZE_MAX;
      bytes += cell.glyph.size();
    }
    return bytes;
  }

  void advance() {
    if (cursor_.column < kColumns) {
      ++cursor_.column;
    } else {
      cursor_.pendingWrap = true;
    }
  }

  std::vector<Want> shown_;
  const std::vector<Want>& wanted_;
  Pen pen_;
  Cursor cursor_;
  std::size_t bytes_ = 0;
};

// The cells to draw in reading order, and grouped by the colours they need.
std::vector<std::vector<int>> orders(const std::vector<Want>& shown,
                                     const std::vector<Want>& wanted) {
  std::vector<int> reading;
  for (int i = 0; i < kCells; ++i) {
    if (!alike(shown[i], wanted[i])) reading.push_back(i);
  }
  std::vector<int> grouped = reading;
  auto key = [&](int i) {
    const Pen& p = wanted[i].pen;
    return wanted[i].blank() ? std::tuple{-2, p.bg, 0} : std::tuple{p.fg, p.bg, p.blink};
  };
  std::stable_sort(grouped.begin(), grouped.end(), [&](int a, int b) { return key(a) < key(b); });
  return {reading, grouped};
}

// With no `pen`, the drawing starts in the state that suits it best: the cursor on the first
// cell to draw, in the rendition that cell wants; with a pen and no `cursor`, from a cursor
// that stands anywhere.
std::size_t shortest(const std::vector<Want>& shown, const std::vector<Want>& wanted,
                     std::optional<Pen> pen, std::optional<Cursor> cursor = std::nullopt) {
  std::size_t best = SIZE_MAX;
  for (const std::vector<int>& order : orders(shown, wanted)) {
    if (order.empty()) return 0;
    const int first = order.front();
    const Cursor start = cursor ? *cursor
                         : pen  ? Cursor{}
                                : Cursor{true, first / kColumns + 1, first % kColumns + 1};
    Encoding encoding(shown, wanted, pen.value_or(wanted[first].pen), start);
    best = std::min(best, encoding.draw(order));
  }
  return best;
}

// A clear in the commonest background of the blanks, then every other cell drawn.
std::size_t clearedAndDrawn(const std::vector<Want>& wanted, const Pen& from = Pen{}) {
  std::map<int, int> blanks;
  for (const Want& want : wanted) {
    if (want.blank()) ++blanks[want.pen.bg];
  }
  const auto commonest = std::max_element(blanks.begin(), blanks.end(),
                                          [](auto& a, auto& b) { return a.second < b.second; });
  const int background = commonest == blanks.end() ? 0 : commonest->first;
  Want cleared{" ", Pen{-1, background, 0}};
  const std::size_t clear = sgrBytes(from, cleared) + kClear;
  return clear + shortest(std::vector<Want>(kCells, cleared), wanted, cleared.pen);
}

}  // namespace

std::size_t floorBytes(const ScreenModel& picture) {
  return kHideCursor + clearedAndDrawn(wants(picture));
}

std::size_t floorBytes(const ScreenModel& before, const ScreenModel& after) {
  const std::vector<Want> wanted = wants(after);
  return std::min(shortest(wants(before), wanted, std::nullopt), clearedAndDrawn(wanted));
}

std::size_t floorBytes(const ScreenModel& before, const ScreenModel& after,
                       const TerminalState& from) {
  const std::vector<Want> wanted = wants(after);
  const Pen pen{from.fg, from.bg, from.blink};
  const Cursor cursor{true, from.row, from.column, false};
  return std::min(shortest(wants(before), wanted, pen, cursor), clearedAndDrawn(wanted, pen));
}

int changedCells(const ScreenModel& before, const ScreenModel& after) {
  const std::vector<Want> a = wants(before), b = wants(after);
  int changed = 0;
  for (int i = 0; i < kCells; ++i) changed += !alike(a[i], b[i]);
  return changed;
}

}  // namespace modemenu::bench
