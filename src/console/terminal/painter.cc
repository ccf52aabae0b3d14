#include "console/terminal/painter.h"

#include <algorithm>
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
// Stands in every cell while the screen holds something unknown: no wanted cell is alike.
constexpr char32_t kUnknownGlyph = 0xFFFF;

bool isBlank(const TerminalCell& look) {
  return look.glyph == U' ';
}

}  // namespace

bool looksAlike(const TerminalCell& a, const TerminalCell& b) {
  if (isBlank(a) && isBlank(b)) {
    const Rendition& x = a.rendition;
    const Rendition& y = b.rendition;
    return x.reverse == y.reverse && (x.reverse ? x.fg == y.fg : x.bg == y.bg);
  }
  return a == b;
}

std::string Painter::paint(const std::vector<TerminalCell>& wanted, const Placement& placement,
                           std::optional<std::pair<int, int>> cursor) {
  out_.clear();
  wanted_ = &wanted;
  if (!known_ || placement != placement_) {
    placement_ = placement;
    startAfresh(wanted);
  }
  const int cells = placement_.height * placement_.width;
  for (int index = 0; index < cells;) {
    if (looksAlike(shown_[index], wanted[index])) {
      ++index;
    } else {
      index += paintCell(index);
    }
  }
  if (cursor) moveTo({cursor->first, cursor->second}, false);
  wanted_ = nullptr;
  return std::move(out_);
}

std::string Painter::handOver(const Rendition& rendition) {
  out_.clear();
  setLineDrawing(false);
  setRendition(rendition);
  return std::move(out_);
}

void Painter::startAfresh(const std::vector<TerminalCell>& wanted) {
  out_ += strings_.attributesOff;
  rendition_ = Rendition{};
  const std::string& off = strings_.lineDrawingOff;
  if (!off.empty() && strings_.attributesOff.find(off) == std::string::npos) out_ += off;
  lineDrawingOn_ = false;
  // Where erased cells take the current background, the clear already paints the
  // background most of the picture's blanks want; around a smaller picture it paints the
  // terminal's own.
  const bool fillsTerminal = placement_.height == placement_.lines &&
                             placement_.width == placement_.columns;
  if (strings_.erasesInColour && fillsTerminal) setRendition(commonBlank(wanted));
  out_ += strings_.clearScreen;
  const bool cleared = !strings_.clearScreen.empty();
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
      if (row == p.lines - 1 && column == p.columns - 1 && strings_.autoWrap) break;
      putGlyph(-1, shownOutside_, strings_.autoWrap);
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

Rendition Painter::commonBlank(const std::vector<TerminalCell>& wanted) {
  std::vector<std::pair<Rendition, int>> counts;
  for (const TerminalCell& look : wanted) {
    if (!isBlank(look) || look.rendition.reverse) continue;
    auto same = [&](const auto& entry) { return entry.first.bg == look.rendition.bg; };
    auto it = std::find_if(counts.begin(), counts.end(), same);
    if (it == counts.end()) {
      counts.push_back({look.rendition, 1});
    } else {
      ++it->second;
    }
  }
  auto most = [](const auto& a, const auto& b) { return a.second < b.second; };
  auto it = std::max_element(counts.begin(), counts.end(), most);
  return it == counts.end() ? Rendition{} : it->first;
}

int Painter::paintCell(int index) {
  const TerminalCell& look = (*wanted_)[index];
  const Position at = positionOf(index);
  const bool lastCell = at.row == placement_.lines - 1 && at.column == placement_.columns - 1;
  // There a character would scroll the screen, unless wrapping waits or can be turned off.
  const bool cornerScrolls = lastCell && strings_.autoWrap && !strings_.deferredWrap;
  if (cornerScrolls && strings_.wrapOff.empty()) return 1;

  if (isBlank(look) && !look.rendition.reverse && strings_.erasesInColour &&
      !strings_.eraseCharacters.empty()) {
    const int run = blankRun(index);
    const std::string erase = parameterised(strings_.eraseCharacters, run);
    if (erase.size() + kMoveAfterErase < static_cast<std::size_t>(run)) {
      moveTo(at, false);
      useRendition(look);
      out_ += erase;
      for (int i = index; i < index + run; ++i) shown_[i] = TerminalCell{U' ', false, *rendition_};
      return run;
    }
  }
  moveTo(at, true);
  useRendition(look);
  if (cornerScrolls) {
    out_ += strings_.wrapOff;
    putGlyph(index, look, false);
    out_ += strings_.wrapOn;
  } else {
    putGlyph(index, look, strings_.autoWrap);
  }
  return 1;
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
  std::string best = target.row == 0 && target.column == 0 && !strings_.cursorHome.empty()
                         ? strings_.cursorHome
                         : parameterised(strings_.cursorAddress, target.row, target.column);
  auto consider = [&](std::string bytes) {
    if (!bytes.empty() && bytes.size() < best.size()) best = std::move(bytes);
  };
  if (cursor_ && cursor_->row == target.row) {
    const int ahead = target.column - cursor_->column;
    if (!pendingWrap_) {
      if (ahead > 0) consider(parameterised(strings_.cursorRight, ahead));
      consider(parameterised(strings_.columnAddress, target.column));
      std::string fill;
      if (fillsGap(target, fill)) consider(std::move(fill));
    }
    // A carriage return also leaves a pending wrap behind.
    if (!strings_.carriageReturn.empty()) {
      if (target.column == 0) {
        consider(strings_.carriageReturn);
      } else if (!strings_.cursorRight.empty()) {
        consider(strings_.carriageReturn + parameterised(strings_.cursorRight, target.column));
      }
    }
  }
  out_ += best;
  cursor_ = target;
  pendingWrap_ = false;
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
    out_ += strings_.attributesOff;
    const std::string& off = strings_.lineDrawingOff;
    if (!off.empty() && strings_.attributesOff.find(off) != std::string::npos) {
      lineDrawingOn_ = false;
    }
  }
  if (target.bold && !now.bold) out_ += strings_.bold;
  if (target.blink && !now.blink) out_ += strings_.blink;
  if (target.reverse && !now.reverse) out_ += strings_.reverse;
  if (target.fg >= 0 && target.fg != now.fg) {
    out_ += parameterised(strings_.foreground, colour(target.fg));
  }
  if (target.bg >= 0 && target.bg != now.bg) {
    out_ += parameterised(strings_.background, colour(target.bg));
  }
  rendition_ = target;
}

void Painter::setLineDrawing(bool on) {
  if (on == lineDrawingOn_) return;
  out_ += on ? strings_.lineDrawingOn : strings_.lineDrawingOff;
  lineDrawingOn_ = on;
}

// `index` is the picture's cell that the glyph draws, or -1 for a cell outside it.
void Painter::putGlyph(int index, const TerminalCell& look, bool wraps) {
  appendGlyph(out_, look);
  if (index >= 0) shown_[index] = TerminalCell{look.glyph, look.lineDrawing, *rendition_};
  if (cursor_->column + 1 < placement_.columns) {
    ++cursor_->column;
  } else if (wraps && strings_.deferredWrap) {
    pendingWrap_ = true;
  } else if (wraps) {
    cursor_ = Position{cursor_->row + 1, 0};
  }
}

void Painter::appendGlyph(std::string& bytes, const TerminalCell& look) const {
  if (strings_.utf8) {
    appendUtf8(bytes, look.glyph);
  } else {
    bytes.push_back(static_cast<char>(look.glyph));
  }
}

std::string Painter::parameterised(const std::string& format, int a, int b) const {
  return terminfo::filledIn(format, a, b);
}

// setf and setb number the colours with blue as 1 and red as 4.
int Painter::colour(int number) const {
  if (!strings_.swappedColours) return number;
  return (number & ~5) | ((number & 1) << 2) | ((number & 4) >> 2);
}

}  // namespace modemenu
