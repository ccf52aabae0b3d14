#include "svg_picture.h"

#include <algorithm>
#include <array>
#include <compare>
#include <map>
#include <string>
#include <optional>
#include <vector>

#include "console/cp437.h"

namespace modemenu {
namespace {

// A cell of 10 x 20 pixels holds a 17-pixel monospace glyph.
constexpr int kCellWidth = 10;
constexpr int kCellHeight = 20;
constexpr int kFontSize = 17;
constexpr int kBaseline = 15;  // from the top of the cell
// The two strokes of a double line lie this far either side of the cell's middle.
constexpr int kDoubleLineGap = 2;

constexpr std::array<std::string_view, 16> kPalette = {
    "#000000", "#0000AA", "#00AA00", "#00AAAA", "#AA0000", "#AA00AA", "#AA5500", "#AAAAAA",
    "#555555", "#5555FF", "#55FF55", "#55FFFF", "#FF5555", "#FF55FF", "#FFFF55", "#FFFFFF"};

std::string_view foreground(const Cell& cell) { return kPalette[cell.fg & 15]; }
std::string_view background(const Cell& cell) { return kPalette[cell.bg & 7]; }

bool isBlank(const Cell& cell) { return cell.ch == ' ' || cell.ch == 0 || cell.ch == 255; }

// The arms of a double-line box glyph, towards the cell's edges.
struct Arms {
  bool up = false, down = false, left = false, right = false;
};

std::optional<Arms> doubleLineArms(std::uint8_t ch) {
  switch (ch) {
    case 185: return Arms{true, true, true, false};    // ╣
    case 186: return Arms{true, true, false, false};   // ║
    case 187: return Arms{false, true, true, false};   // ╗
    case 188: return Arms{true, false, true, false};   // ╝
    case 200: return Arms{true, false, false, true};   // ╚
    case 201: return Arms{false, true, false, true};   // ╔
    case 202: return Arms{true, false, true, true};    // ╩
    case 203: return Arms{false, true, true, true};    // ╦
    case 204: return Arms{true, true, false, true};    // ╠
    case 205: return Arms{false, false, true, true};   // ═
    case 206: return Arms{true, true, true, true};     // ╬
    default: return std::nullopt;
  }
}

// A straight stroke: along y = at from x = from to x = to, or along x = at.
struct Stroke {
  bool horizontal;
  int at;
  int from;
  int to;
  auto operator<=>(const Stroke&) const = default;
};

// The double lines of a box glyph as strokes that end on the cell's edges, drawn the way a
// terminal draws them itself, so that neighbouring cells join without a gap. Each arm has
// two strokes; one that passes on the open side of the glyph runs on to the far stroke.
void addDoubleLines(std::vector<Stroke>& strokes, Arms arms, int row, int column) {
  const int left = (column - 1) * kCellWidth, right = left + kCellWidth;
  const int top = (row - 1) * kCellHeight, bottom = top + kCellHeight;
  const int near = kDoubleLineGap;
  const int cx = left + kCellWidth / 2, cy = top + kCellHeight / 2;
  auto reach = [&](bool inner, int centre, int towards) {
    return inner ? centre + towards * near : centre - towards * near;
  };
  if (arms.left) {
    strokes.push_back({true, cy - near, left, reach(arms.up, cx, -1)});
    strokes.push_back({true, cy + near, left, reach(arms.down, cx, -1)});
  }
  if (arms.right) {
    strokes.push_back({true, cy - near, reach(arms.up, cx, 1), right});
    strokes.push_back({true, cy + near, reach(arms.down, cx, 1), right});
  }
  if (arms.up) {
    strokes.push_back({false, cx - near, top, reach(arms.left, cy, -1)});
    strokes.push_back({false, cx + near, top, reach(arms.right, cy, -1)});
  }
  if (arms.down) {
    strokes.push_back({false, cx - near, reach(arms.left, cy, 1), bottom});
    strokes.push_back({false, cx + near, reach(arms.right, cy, 1), bottom});
  }
}

// Strokes on one line that touch or overlap become one.
std::vector<Stroke> merged(std::vector<Stroke> strokes) {
  for (Stroke& s : strokes) {
    if (s.from > s.to) std::swap(s.from, s.to);
  }
  std::sort(strokes.begin(), strokes.end());
  std::vector<Stroke> result;
  for (const Stroke& s : strokes) {
    if (!result.empty() && result.back().horizontal == s.horizontal && result.back().at == s.at &&
        s.from <= result.back().to) {
      result.back().to = std::max(result.back().to, s.to);
    } else {
      result.push_back(s);
    }
  }
  return result;
}

void appendEscaped(std::string& out, std::string_view text) {
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
}

// Runs of one background colour, the black of the whole picture left out.
void appendBackgrounds(std::string& out, const ScreenModel& screen, int row) {
  for (int column = 1; column <= kColumns;) {
    const std::string_view colour = background(screen.cell(row, column));
    int end = column;
    while (end <= kColumns && background(screen.cell(row, end)) == colour) ++end;
    if (colour != kPalette[0]) {
      out += "<rect x=\"" + std::to_string((column - 1) * kCellWidth) + "\" y=\"" +
             std::to_string((row - 1) * kCellHeight) + "\" width=\"" +
             std::to_string((end - column) * kCellWidth) + "\" height=\"" +
             std::to_string(kCellHeight) + "\" fill=\"";
      out += colour;
      out += "\"/>\n";
    }
    column = end;
  }
}

// Whether `cell` is drawn as text: not a blank, not a box line (those are drawn as paths).
bool isText(const Cell& cell) { return !isBlank(cell) && !doubleLineArms(cell.ch); }

// The text of one row as runs of one colour, each a single text element stretched to the
// exact width of its cells: every viewer then puts each glyph in its column, whatever the
// width of the font it has. Blanks between glyphs of one colour belong to their run.
void appendGlyphs(std::string& out, const ScreenModel& screen, int row) {
  const std::string y = std::to_string((row - 1) * kCellHeight + kBaseline);
  for (int column = 1; column <= kColumns;) {
    const Cell& first = screen.cell(row, column);
    if (!isText(first)) {
      ++column;
      continue;
    }
    int end = column + 1;  // one past the run's last glyph
    for (int next = end; next <= kColumns; ++next) {
      const Cell& cell = screen.cell(row, next);
      if (isText(cell) && foreground(cell) == foreground(first)) {
        end = next + 1;
      } else if (!isBlank(cell)) {
        break;
      }
    }
    std::string text;
    for (int at = column; at < end; ++at) {
      const Cell& cell = screen.cell(row, at);
      appendUtf8(text, isBlank(cell) ? U' ' : cp437ToUnicode(cell.ch));
    }
    out += "<text x=\"" + std::to_string((column - 1) * kCellWidth) + "\" y=\"" + y +
           "\" textLength=\"" + std::to_string((end - column) * kCellWidth) +
           "\" lengthAdjust=\"spacingAndGlyphs\" fill=\"";
    out += foreground(first);
    out += "\">";
    appendEscaped(out, text);
    out += "</text>\n";
    column = end;
  }
}

// The double-line box glyphs of the whole screen, one path for each colour.
void appendBoxLines(std::string& out, const ScreenModel& screen) {
  std::map<std::string_view, std::vector<Stroke>> byColour;
  for (int row = 1; row <= kRows; ++row) {
    for (int column = 1; column <= kColumns; ++column) {
      const Cell& cell = screen.cell(row, column);
      if (std::optional<Arms> arms = doubleLineArms(cell.ch)) {
        addDoubleLines(byColour[foreground(cell)], *arms, row, column);
      }
    }
  }
  for (auto& [colour, strokes] : byColour) {
    std::string path;
    for (const Stroke& s : merged(std::move(strokes))) {
      if (s.horizontal) {
        path += "M" + std::to_string(s.from) + " " + std::to_string(s.at) + "H" +
                std::to_string(s.to);
      } else {
        path += "M" + std::to_string(s.at) + " " + std::to_string(s.from) + "V" +
                std::to_string(s.to);
      }
    }
    out += "<path fill=\"none\" stroke-width=\"1.5\" stroke-linecap=\"square\" stroke=\"";
    out += colour;
    out += "\" d=\"" + path + "\"/>\n";
  }
}

}  // namespace

std::string svgPicture(const ScreenModel& screen, std::string_view title) {
  const std::string width = std::to_string(kColumns * kCellWidth);
  const std::string height = std::to_string(kRows * kCellHeight);
  std::string out = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + width +
                    "\" height=\"" + height + "\" viewBox=\"0 0 " + width + " " + height +
                    "\">\n<title>";
  appendEscaped(out, title);
  out += "</title>\n<rect width=\"100%\" height=\"100%\" fill=\"";
  out += kPalette[0];
  out += "\"/>\n";
  for (int row = 1; row <= kRows; ++row) appendBackgrounds(out, screen, row);
  appendBoxLines(out, screen);
  out += "<g font-family=\"'DejaVu Sans Mono', Menlo, Consolas, monospace\" font-size=\"" +
         std::to_string(kFontSize) +
         "\" xml:space=\"preserve\">\n";
  for (int row = 1; row <= kRows; ++row) appendGlyphs(out, screen, row);
  out += "</g>\n</svg>\n";
  return out;
}

}  // namespace modemenu
