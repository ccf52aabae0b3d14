#include "console/terminal/painter.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <cstring>

#include "console/cp437.h"
#include "console/terminal/terminfo.h"

namespace modemenu {
namespace {

// Writing over a gap costs a byte a cell; a cursor move costs 3 to 6, so a longer gap is
// always moved over.
constexpr int kLongestFill = 6;
// Erasing a run of blanks costs its control string plus a move past it afterwards.
constexpr std::size_t kMoveAfterErase = 4;
// Up to this many changed cells are drawn in reading order with no other way weighed.
constexpr int kFewChanges = 40;
// No one-step move, where only a move by a count will do.
const std::string kNone;
// Stands in every cell while the screen holds something unknown: no wanted cell is alike.
constexpr char32_t kUnknownGlyph = 0xFFFF;

bool isBlank(const TerminalCell& look) {
  return look.glyph == U' ';
}

// Whether two cells are drawn in the same rendition and character set.
bool sameLook(const TerminalCell& a, const TerminalCell& b) {
  return a.rendition == b.rendition && a.lineDrawing == b.lineDrawing;
}

std::size_t digits(int n) {
  std::size_t count = n < 0 ? 2 : 1;
  for (n = n < 0 ? -(n / 10) : n / 10; n > 0; n /= 10) ++count;
  return count;
}

void appendNumber(std::string& bytes, int n) {
  char text[16];
  const auto end = std::to_chars(text, text + sizeof text, n).ptr;
  bytes.append(text, end);
}

// The bytes of rep for `count` of the character `c`.
std::string repeated(const std::string& repeat, char c, int count) {
  return terminfo::filledIn(repeat, c, count);
}

// Whether rep sends the character first, then bytes of its own that do not depend on it:
// the character may then be written by the painter itself, in UTF-8 too.
bool startsWithTheCharacter(const std::string& repeat) {
  if (repeat.empty()) return false;
  const std::string x = repeated(repeat, 'x', 3);
  const std::string y = repeated(repeat, 'y', 3);
  return x.size() > 1 && x[0] == 'x' && y[0] == 'y' && x.substr(1) == y.substr(1);
}

}  // namespace

int repeatReach(int last, int columns) {
  // libvterm takes a repeat that ends there for one that fills the last column too, and
  // leaves the cursor waiting to wrap.
  return last == columns - 2 ? last - 1 : last;
}

ParameterisedString::ParameterisedString(std::string format) : format_(std::move(format)) {
  usual_ = true;
  for (std::size_t i = 0; i < format_.size() && usual_; ++i) {
    const std::string_view rest = std::string_view(format_).substr(i);
    if (rest[0] != '%' && !rest.starts_with("$<")) {
      texts_[parameters_].push_back(rest[0]);
    } else if (rest.starts_with("%%")) {
      texts_[parameters_].push_back('%');
      i += 1;
    } else if (rest.starts_with("%i") && parameters_ == 0 && increment_ == 0) {
      increment_ = 1;
      i += 1;
    } else if (rest.starts_with(parameters_ == 0 ? "%p1%d" : "%p2%d") && parameters_ < 2) {
      ++parameters_;
      i += 4;
    } else {
      usual_ = false;  // conditions, arithmetic, delays: terminfo fills it in
    }
  }
}

std::size_t ParameterisedString::length(int a, int b) const {
  if (!usual_) return terminfo::filledIn(format_, a, b).size();
  std::size_t length = texts_[0].size() + texts_[1].size() + texts_[2].size();
  if (parameters_ >= 1) length += digits(a + increment_);
  if (parameters_ == 2) length += digits(b + increment_);
  return length;
}

void ParameterisedString::append(std::string& bytes, int a, int b) const {
  if (!usual_) {
    bytes += terminfo::filledIn(format_, a, b);
    return;
  }
  bytes += texts_[0];
  if (parameters_ >= 1) appendNumber(bytes, a + increment_);
  bytes += texts_[1];
  if (parameters_ == 2) appendNumber(bytes, b + increment_);
  bytes += texts_[2];
}

Painter::Prepared::Prepared(TerminalStrings strings)
    : TerminalStrings(std::move(strings)),
      address(cursorAddress),
      column(columnAddress),
      right(cursorRight),
      left(cursorLeft),
      down(cursorDown),
      up(cursorUp),
      erase(eraseCharacters),
      canRepeat(startsWithTheCharacter(repeat)) {}

const std::string& Painter::Prepared::repeatAfter(int count) const {
  if (repeats.size() <= static_cast<std::size_t>(count)) repeats.resize(count + 1);
  std::string& bytes = repeats[count];
  if (bytes.empty()) bytes = repeated(repeat, 'x', count + 1).substr(1);
  return bytes;
}

Painter::Painter(TerminalStrings strings)
    : strings_(std::make_shared<const Prepared>(std::move(strings))) {}

std::string Painter::paint(const std::vector<TerminalCell>& wanted, const Placement& placement,
                           std::optional<std::pair<int, int>> cursor) {
  out_.clear();
  wanted_ = &wanted;
  const bool afresh = !known_ || placement != placement_;
  placement_ = placement;
  if (afresh) {
    // From a clear, each look's cells together switch renditions least.
    startAfresh(wanted);
    drawDifferences(cursor, Order::ByLook);
  } else if (changedCells() <= kFewChanges) {
    drawDifferences(cursor, Order::Reading);
  } else {
    // Each way is tried from the same start; the shortest is kept.
    Painter trial = *this;
    drawDifferences(cursor, Order::Reading);
    if (afreshMayBeShorter()) trial.startAfresh(wanted);
    trial.drawDifferences(cursor, Order::ByLook);
    if (trial.out_.size() < out_.size()) *this = std::move(trial);
  }
  wanted_ = nullptr;
  return std::move(out_);
}

std::string Painter::handOver(const Rendition& rendition) {
  out_.clear();
  setLineDrawing(false);
  setRendition(rendition);
  return std::move(out_);
}

int Painter::changedCells() const {
  const int cells = placement_.height * placement_.width;
  int changed = 0;
  for (int index = 0; index < cells; ++index) {
    changed += !looksAlike(shown_[index], (*wanted_)[index]);
  }
  return changed;
}

// In reading order; or by look, each look's cells in reading order, where switching
// between looks along the rows costs more than the moves.
void Painter::drawDifferences(std::optional<std::pair<int, int>> cursor, Order order) {
  const std::vector<TerminalCell>& wanted = *wanted_;
  const int cells = placement_.height * placement_.width;
  if (order == Order::Reading) {
    for (int index = 0; index < cells;) {
      index += looksAlike(shown_[index], wanted[index]) ? 1 : paintCell(index);
    }
  } else {
    // The changed cells of each look, the looks in the order they first appear.
    std::vector<std::pair<const TerminalCell*, std::vector<int>>> looks;
    std::size_t last = 0;
    for (int index = 0; index < cells; ++index) {
      const TerminalCell& look = wanted[index];
      if (looksAlike(shown_[index], look)) continue;
      if (looks.empty() || !sameLook(*looks[last].first, look)) {
        auto same = [&](const auto& entry) { return sameLook(*entry.first, look); };
        last = std::find_if(looks.begin(), looks.end(), same) - looks.begin();
        if (last == looks.size()) looks.push_back({&look, {}});
      }
      looks[last].second.push_back(index);
    }
    // A run of blanks erased at once may have drawn cells of later looks already.
    for (const auto& [look, indices] : looks) {
      for (int index : indices) {
        if (!looksAlike(shown_[index], wanted[index])) paintCell(index);
      }
    }
  }
  if (cursor) moveTo({cursor->first, cursor->second}, false);
}

// Drawing afresh sends the clear and at least a byte for every cell that is not blank (but
// for one that rep may repeat from the cell before it).
bool Painter::afreshMayBeShorter() const {
  if (strings_->clearScreen.empty()) return false;
  std::size_t least = strings_->clearScreen.size();
  if (out_.size() <= least) return false;
  const std::vector<TerminalCell>& wanted = *wanted_;
  for (std::size_t i = 0; i < wanted.size(); ++i) {
    const bool repeatable = strings_->canRepeat && i % placement_.width != 0 &&
                            wanted[i] == wanted[i - 1];
    least += !isBlank(wanted[i]) && !repeatable;
  }
  return out_.size() > least;
}

void Painter::startAfresh(const std::vector<TerminalCell>& wanted) {
  // Unless the terminal is known to be drawing in plain colours, which a reset would only
  // have to set again.
  const bool plain = known_ && rendition_ && !rendition_->bold && !rendition_->blink &&
                     !rendition_->reverse;
  if (!plain) {
    out_ += strings_->attributesOff;
    rendition_ = Rendition{};
    const std::string& off = strings_->lineDrawingOff;
    if (!off.empty() && strings_->attributesOff.find(off) == std::string::npos) out_ += off;
    lineDrawingOn_ = false;
  }
  setLineDrawing(false);
  // Where erased cells take the current background, the clear already paints the
  // background most of the picture's blanks want (whatever the foreground); around a
  // smaller picture it paints the terminal's own.
  const bool fillsTerminal = placement_.height == placement_.lines &&
                             placement_.width == placement_.columns;
  Rendition clearIn{};
  if (strings_->erasesInColour && fillsTerminal) {
    clearIn = *rendition_;
    clearIn.bg = commonBlank(wanted).bg;
  }
  setRendition(clearIn);
  out_ += strings_->clearScreen;
  const bool cleared = !strings_->clearScreen.empty();
  shown_.assign(wanted.size(), TerminalCell{cleared ? U' ' : kUnknownGlyph, false,
                                            cleared ? *rendition_ : Rendition{}});
  shownOutside_ = TerminalCell{U' ', false, *rendition_};
  cursor_.reset();
  if (cleared) cursor_ = Position{0, 0};
  pendingWrap_ = false;
  known_ = true;
  if (!cleared && !fillsTerminal) blankOutside();
}

// Without a clear, the cells around the picture are written blank once, row by row.
void Painter::blankOutside() {
  const Placement& p = placement_;
  auto blanks = [&](int row, int from, int to) {
    if (from >= to) return;
    moveTo({row, from}, true);
    for (int column = from; column < to; ++column) {
      if (row == p.lines - 1 && column == p.columns - 1 && strings_->autoWrap) break;
      putGlyph(-1, shownOutside_, strings_->autoWrap);
    }
  };
  for (int row = 0; row < p.lines; ++row) {
    const bool beside = row >= p.top && row < p.top + p.height;
    blanks(row, 0, beside ? p.left : p.columns);
    if (beside) blanks(row, p.left + p.width, p.columns);
  }
}

Painter::Position Painter::positionOf(int index) const {
  return {placement_.top + index / placement_.width, placement_.left + index % placement_.width};
}

const TerminalCell& Painter::shownAt(Position at) const {
  const Placement& p = placement_;
  const int row = at.row - p.top;
  const int column = at.column - p.left;
  if (row < 0 || row >= p.height || column < 0 || column >= p.width) return shownOutside_;
  return shown_[row * p.width + column];
}

// The rendition of a blank of the background most blanks want.
Rendition Painter::commonBlank(const std::vector<TerminalCell>& wanted) {
  std::array<int, 256> counts{};
  const Rendition* most = nullptr;
  int mostCount = 0;
  for (const TerminalCell& look : wanted) {
    if (!isBlank(look) || look.rendition.reverse) continue;
    const int count = ++counts[static_cast<std::uint8_t>(look.rendition.bg)];
    if (count > mostCount) {
      mostCount = count;
      most = &look.rendition;
    }
  }
  return most ? *most : Rendition{};
}

int Painter::paintCell(int index) {
  const TerminalCell& look = (*wanted_)[index];
  const Position at = positionOf(index);
  const bool lastCell = at.row == placement_.lines - 1 && at.column == placement_.columns - 1;
  // There a character would scroll the screen, unless wrapping waits or can be turned off.
  const bool cornerScrolls = lastCell && strings_->autoWrap && !strings_->deferredWrap;
  if (cornerScrolls && strings_->wrapOff.empty()) return 1;

  if (isBlank(look) && !look.rendition.reverse && strings_->erasesInColour) {
    if (const int erased = eraseBlanks(index)) return erased;
  }
  moveTo(at, true);
  useRendition(look);
  if (cornerScrolls) {
    out_ += strings_->wrapOff;
    putGlyph(index, look, false);
    out_ += strings_->wrapOn;
    return 1;
  }
  putGlyph(index, look, strings_->autoWrap);
  return 1 + repeatAlong(index);
}

// Erases the run of blanks from `index` where that is shorter than writing it: by a count,
// or to the end of the row where every cell from there on is to be that blank. Returns how
// many cells it erased: none where writing is shorter.
int Painter::eraseBlanks(int index) {
  const Prepared& s = *strings_;
  const int run = blankRun(index);
  const std::size_t byCount = s.erase.empty() ? SIZE_MAX : s.erase.length(run);
  const std::size_t toRowEnd =
      !s.eraseLine.empty() && blanksReachRowEnd(index) ? s.eraseLine.size() : SIZE_MAX;
  const std::size_t cost = std::min(byCount, toRowEnd);
  if (cost == SIZE_MAX || cost + kMoveAfterErase >= static_cast<std::size_t>(run)) return 0;
  moveTo(positionOf(index), false);
  useRendition((*wanted_)[index]);
  int erased = run;
  if (toRowEnd <= byCount) {
    out_ += s.eraseLine;
    erased = placement_.width - index % placement_.width;
  } else {
    s.erase.append(out_, run);
  }
  for (int i = index; i < index + erased; ++i) shown_[i] = TerminalCell{U' ', false, *rendition_};
  return erased;
}

// Whether every cell from `index` to the end of its row on the terminal is to show the blank
// wanted there, those beside the picture included.
bool Painter::blanksReachRowEnd(int index) const {
  const std::vector<TerminalCell>& wanted = *wanted_;
  const int rowEnd = (index / placement_.width + 1) * placement_.width;
  for (int i = index + 1; i < rowEnd; ++i) {
    if (!looksAlike(wanted[i], wanted[index])) return false;
  }
  return placement_.left + placement_.width == placement_.columns ||
         looksAlike(wanted[index], shownOutside_);
}

// Repeats the glyph just written at `index` over the cells after it that want it too, by rep
// where that is shorter than writing them. Returns how many cells it repeated it over.
int Painter::repeatAlong(int index) {
  const Prepared& s = *strings_;
  if (!s.canRepeat) return 0;
  const TerminalCell& look = shown_[index];
  const int first = positionOf(index).column;
  int run = repeatRun(index);
  if (run > 0) run = repeatReach(first + run, placement_.columns) - first;
  if (run <= 0 || s.repeatAfter(run).size() >= writingCost(index + 1, index + run + 1)) return 0;
  out_ += s.repeatAfter(run);
  for (int i = index + 1; i <= index + run; ++i) shown_[i] = look;
  advance(run, s.autoWrap);
  return run;
}

// The cells after `index` along its row that the glyph just written there draws as wanted,
// up to the last of them that does not show so yet; never into a last column from which
// the cursor would wrap at once.
int Painter::repeatRun(int index) const {
  int rowEnd = (index / placement_.width + 1) * placement_.width;
  const bool wrapsAtOnce = strings_->autoWrap && !strings_->deferredWrap;
  if (wrapsAtOnce && placement_.left + placement_.width == placement_.columns) --rowEnd;
  int run = 0;
  for (int i = index + 1; i < rowEnd && looksAlike(shown_[index], (*wanted_)[i]); ++i) {
    if (!looksAlike(shown_[i], (*wanted_)[i])) run = i - index;
  }
  return run;
}

// What the cells from `from` up to `to` cost drawn one by one: the glyphs of those that
// change, and for each run that does not, a move past it or the run written again.
std::size_t Painter::writingCost(int from, int to) const {
  std::size_t cost = 0;
  std::size_t unchanged = 0;
  for (int i = from; i < to; ++i) {
    const std::size_t glyph = glyphBytes((*wanted_)[i]);
    if (looksAlike(shown_[i], (*wanted_)[i])) {
      unchanged += glyph;
      continue;
    }
    cost += std::min(unchanged, kMoveAfterErase) + glyph;
    unchanged = 0;
  }
  return cost;
}

// The cells from `index` on along its row that want the same blank, up to the last of them
// that does not show it yet.
int Painter::blankRun(int index) const {
  const int rowEnd = (index / placement_.width + 1) * placement_.width;
  int run = 0;
  for (int i = index; i < rowEnd && looksAlike((*wanted_)[i], (*wanted_)[index]); ++i) {
    if (!looksAlike(shown_[i], (*wanted_)[i])) run = i - index + 1;
  }
  return run;
}

void Painter::moveTo(Position target, bool glyphFollows) {
  if (cursor_ && !pendingWrap_ && cursor_->row == target.row && cursor_->column == target.column) {
    return;
  }
  // A character written now goes to the start of the next row by itself.
  if (cursor_ && pendingWrap_ && glyphFollows && target.column == 0 &&
      target.row == cursor_->row + 1) {
    cursor_ = target;
    pendingWrap_ = false;
    return;
  }
  // Each way is priced by its length; only the cheapest is written out. Moves relative to
  // the cursor are not made from a pending wrap, where terminals disagree on its column.
  enum class Way { None, Address, Home, Relative, Fill, Return };
  Way best = Way::None;
  std::size_t cost = SIZE_MAX;
  auto consider = [&](Way way, std::size_t bytes) {
    if (bytes < cost) {
      best = way;
      cost = bytes;
    }
  };
  const Prepared& s = *strings_;
  if (!s.address.empty()) consider(Way::Address, s.address.length(target.row, target.column));
  if (target.row == 0 && target.column == 0 && !s.cursorHome.empty()) {
    consider(Way::Home, s.cursorHome.size());
  }
  std::string fill;
  if (cursor_ && !pendingWrap_) consider(Way::Relative, relativeMove(target, nullptr));
  if (cursor_ && !pendingWrap_ && cursor_->row == target.row && fillsGap(target, fill)) {
    consider(Way::Fill, fill.size());
  }
  if (cursor_ && target.row >= cursor_->row) consider(Way::Return, returnDown(target, nullptr));
  switch (best) {
    case Way::None: break;
    case Way::Address: s.address.append(out_, target.row, target.column); break;
    case Way::Home: out_ += s.cursorHome; break;
    case Way::Relative: relativeMove(target, &out_); break;
    case Way::Fill: out_ += fill; break;
    case Way::Return: returnDown(target, &out_); break;
  }
  cursor_ = target;
  pendingWrap_ = false;
}

// The cost of reaching `target` on the cursor's row or one below by a carriage return
// (which also ends a pending wrap), line feeds or a move down by a count, and a move right
// by a count; SIZE_MAX where the terminal lacks what it takes. With `bytes`, the moves are
// appended there. A line feed may return the carriage too, so it only follows one.
std::size_t Painter::returnDown(Position target, std::string* bytes) const {
  const Prepared& s = *strings_;
  if (s.carriageReturn.empty()) return SIZE_MAX;
  const int rows = target.row - cursor_->row;
  const std::size_t down = steps(s.down, s.lineFeed, rows, nullptr);
  const std::size_t across = rightward(0, target.column, kNone, nullptr);
  if (down == SIZE_MAX || across == SIZE_MAX) return SIZE_MAX;
  if (bytes) {
    *bytes += s.carriageReturn;
    steps(s.down, s.lineFeed, rows, bytes);
    rightward(0, target.column, kNone, bytes);
  }
  return s.carriageReturn.size() + down + across;
}

// The cost of reaching `target` by moves up or down, then along the row or to a column;
// SIZE_MAX where the terminal lacks what it takes. With `bytes`, the moves are appended
// there. A move down is by a count, or by line feeds where they keep the column; each of
// them starts on a row above the target, so never on the last row, where it would scroll.
std::size_t Painter::relativeMove(Position target, std::string* bytes) const {
  const Prepared& s = *strings_;
  const int rows = target.row - cursor_->row;
  const std::string& downOne = s.lineFeedKeepsColumn ? s.lineFeed : kNone;
  const std::size_t vertical = rows > 0 ? steps(s.down, downOne, rows, nullptr)
                                        : steps(s.up, s.cursorUpOne, -rows, nullptr);
  const int ahead = target.column - cursor_->column;
  const std::size_t along =
      ahead > 0 ? rightward(cursor_->column, target.column, s.cursorRightOne, nullptr)
                : steps(s.left, s.cursorLeftOne, -ahead, nullptr);
  const std::size_t column =
      ahead != 0 && !s.column.empty() ? s.column.length(target.column) : SIZE_MAX;
  const std::size_t across = std::min(along, column);
  if (vertical == SIZE_MAX || across == SIZE_MAX) return SIZE_MAX;
  if (bytes) {
    if (rows > 0) steps(s.down, downOne, rows, bytes);
    if (rows < 0) steps(s.up, s.cursorUpOne, -rows, bytes);
    if (column < along) {
      s.column.append(*bytes, target.column);
    } else if (ahead > 0) {
      rightward(cursor_->column, target.column, s.cursorRightOne, bytes);
    } else {
      steps(s.left, s.cursorLeftOne, -ahead, bytes);
    }
  }
  return vertical + across;
}

// The cost of `n` steps (none for 0): the move by a count, or the one-step move repeated,
// whichever is shorter; SIZE_MAX where the terminal has neither. With `bytes`, appended.
std::size_t Painter::steps(const ParameterisedString& byCount, const std::string& one, int n,
                           std::string* bytes) {
  if (n == 0) return 0;
  const std::size_t counted = byCount.empty() ? SIZE_MAX : byCount.length(n);
  const std::size_t repeated = one.empty() ? SIZE_MAX : n * one.size();
  if (counted == SIZE_MAX && repeated == SIZE_MAX) return SIZE_MAX;
  if (bytes && repeated <= counted) {
    for (int i = 0; i < n; ++i) *bytes += one;
  } else if (bytes) {
    byCount.append(*bytes, n);
  }
  return std::min(counted, repeated);
}

// The cost of moving right along the row from column `from` to `to`: by a count or `one`
// repeated, or by tabs to the last stop before `to` and on from there; SIZE_MAX where none
// will do. With `bytes`, the moves are appended there.
std::size_t Painter::rightward(int from, int to, const std::string& one,
                               std::string* bytes) const {
  const Prepared& s = *strings_;
  const std::size_t plain = steps(s.right, one, to - from, nullptr);
  std::size_t tabbed = SIZE_MAX;
  const int stop = s.tabStops > 0 ? to / s.tabStops * s.tabStops : 0;
  const int tabs = s.tabStops > 0 && !s.tab.empty() ? stop / s.tabStops - from / s.tabStops : 0;
  if (tabs > 0) {
    const std::size_t rest = steps(s.right, one, to - stop, nullptr);
    if (rest != SIZE_MAX) tabbed = tabs * s.tab.size() + rest;
  }
  if (bytes && tabbed < plain) {
    for (int i = 0; i < tabs; ++i) *bytes += s.tab;
    steps(s.right, one, to - stop, bytes);
  } else if (bytes) {
    steps(s.right, one, to - from, bytes);
  }
  return std::min(plain, tabbed);
}

// The bytes that write the cells from the cursor up to `target` again as they stand, if the
// current rendition draws each of them alike.
bool Painter::fillsGap(Position target, std::string& bytes) const {
  const int gap = target.column - cursor_->column;
  if (gap <= 0 || gap > kLongestFill || !rendition_) return false;
  for (int column = cursor_->column; column < target.column; ++column) {
    const TerminalCell& look = shownAt({target.row, column});
    const bool drawable = isBlank(look)
                              ? !lineDrawingOn_ &&
                                    looksAlike(TerminalCell{U' ', false, *rendition_}, look)
                              : look.rendition == *rendition_ && look.lineDrawing == lineDrawingOn_;
    if (!drawable || look.glyph == kUnknownGlyph) return false;
    appendGlyph(bytes, look);
  }
  return true;
}

void Painter::useRendition(const TerminalCell& look) {
  if (!isBlank(look)) {
    setRendition(look.rendition);
    setLineDrawing(look.lineDrawing);
    return;
  }
  // Some terminals draw a blank of the line-drawing set as a box of its own.
  setLineDrawing(false);
  // Any foreground draws a blank; where the rendition has to change, it takes the one asked.
  if (!rendition_ || !looksAlike(TerminalCell{U' ', false, *rendition_}, look)) {
    setRendition(look.rendition);
  }
}

void Painter::setRendition(const Rendition& target) {
  if (rendition_ && *rendition_ == target) return;
  const Rendition from = rendition_.value_or(Rendition{});
  // Attributes are only switched off all at once, colours included.
  const bool reset = !rendition_ || (from.bold && !target.bold) || (from.blink && !target.blink) ||
                     (from.reverse && !target.reverse) || (from.fg >= 0 && target.fg < 0) ||
                     (from.bg >= 0 && target.bg < 0);
  Rendition now = reset ? Rendition{} : from;
  if (reset) {
    out_ += strings_->attributesOff;
    const std::string& off = strings_->lineDrawingOff;
    if (!off.empty() && strings_->attributesOff.find(off) != std::string::npos) {
      lineDrawingOn_ = false;
    }
  }
  if (target.bold && !now.bold) out_ += strings_->bold;
  if (target.blink && !now.blink) out_ += strings_->blink;
  if (target.reverse && !now.reverse) out_ += strings_->reverse;
  if (target.fg >= 0 && target.fg != now.fg) out_ += colourString(true, target.fg);
  if (target.bg >= 0 && target.bg != now.bg) out_ += colourString(false, target.bg);
  rendition_ = target;
}

void Painter::setLineDrawing(bool on) {
  if (on == lineDrawingOn_) return;
  out_ += on ? strings_->lineDrawingOn : strings_->lineDrawingOff;
  lineDrawingOn_ = on;
}

// `index` is the picture's cell that the glyph draws, or -1 for a cell outside it.
void Painter::putGlyph(int index, const TerminalCell& look, bool wraps) {
  appendGlyph(out_, look);
  if (index >= 0) shown_[index] = TerminalCell{look.glyph, look.lineDrawing, *rendition_};
  advance(1, wraps);
}

// The cursor after `cells` more are written from it along its row, the last perhaps in the
// last column.
void Painter::advance(int cells, bool wraps) {
  if (cursor_->column + cells < placement_.columns) {
    cursor_->column += cells;
  } else if (wraps && strings_->deferredWrap) {
    cursor_->column = placement_.columns - 1;
    pendingWrap_ = true;
  } else if (wraps) {
    cursor_ = Position{cursor_->row + 1, 0};
  } else {
    cursor_->column = placement_.columns - 1;
  }
}

void Painter::appendGlyph(std::string& bytes, const TerminalCell& look) const {
  if (strings_->utf8) {
    appendUtf8(bytes, look.glyph);
  } else {
    bytes.push_back(static_cast<char>(look.glyph));
  }
}

std::size_t Painter::glyphBytes(const TerminalCell& look) const {
  if (!strings_->utf8) return 1;
  return look.glyph < 0x80 ? 1 : look.glyph < 0x800 ? 2 : look.glyph < 0x10000 ? 3 : 4;
}

std::string Painter::colourString(bool foreground, int number) const {
  const std::string& format = foreground ? strings_->foreground : strings_->background;
  auto& known = foreground ? strings_->foregrounds : strings_->backgrounds;
  if (number >= static_cast<int>(known.size())) return terminfo::filledIn(format, colour(number));
  std::optional<std::string>& filled = known[number];
  if (!filled) filled = terminfo::filledIn(format, colour(number));
  return *filled;
}

// setf and setb number the colours with blue as 1 and red as 4.
int Painter::colour(int number) const {
  if (!strings_->swappedColours) return number;
  return (number & ~5) | ((number & 1) << 2) | ((number & 4) >> 2);
}

}  // namespace modemenu
