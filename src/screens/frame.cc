/*
 * Draws the border and the function-key lines through the session's console, on a screen of 80
 * columns and 25 rows. drawScreenFrame sets its own colours, while drawAreaTitles prints in those
 * already in force and shows working.menuTitles as they stand.
 */
#include "screens/frame.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace modemenu {
namespace {
constexpr char kTopLeft = char(201), kTopRight = char(187), kBottomLeft = char(200),
               kBottomRight = char(188), kHorizontal = char(205), kVertical = char(186),
               kBranchRight = char(204), kBranchLeft = char(185);
}  // namespace

void drawScreenFrame(Session& session) {
  Console& c = session.console;
  const DisplayProfile& p = session.working.profile;
  const std::string line(78, kHorizontal);
  c.setColour(p.frameFg, p.frameBg);
  c.moveCursor(1, 1);
  c.printText(std::string(1, kTopLeft) + line + kTopRight);
  for (int row = 2; row <= 25; ++row) {
    c.moveCursor(row, 80);
    c.printText(std::string(1, kVertical));
  }
  c.moveCursor(25, 80);
  c.printText(std::string(1, kBottomRight));
  for (int column = 79; column >= 2; --column) {
    c.moveCursor(25, column);
    c.printText(std::string(1, kHorizontal));
  }
  c.moveCursor(25, 1);
  c.printText(std::string(1, kBottomLeft));
  for (int row = 24; row >= 2; --row) {
    c.moveCursor(row, 1);
    c.printText(std::string(1, kVertical));
  }
  // Drawn last, since its end pieces replace the side pieces already at row 3, columns 1 and 80.
  c.moveCursor(3, 1);
  c.printText(std::string(1, kBranchRight) + line + kBranchLeft);
}

int centredColumn(double centre, std::size_t length) {
  // A length of 5 on centre 40 gives 37.5, which rounds to 38; a length of 100 gives -10, raised
  // to 1.
  return std::max(1, static_cast<int>(std::lrint(centre - static_cast<double>(length) / 2)));
}

void drawAreaTitles(Session& session, std::string_view f8, std::string_view f9,
                    std::string_view f10) {
  Console& c = session.console;
  for (int area = 1; area <= kAreaCount; ++area) {
    // Areas 1 to 7 land on rows 5, 7 and so on to 17, which leaves 19, 21 and 23 for the last
    // three lines.
    c.moveCursor(3 + 2 * area, 25);
    c.printKeyLabel(area, "F" + std::to_string(area) + ":   ");
    c.printLine(session.working.menuTitles[area - 1]);
  }
  c.moveCursor(19, 25);
  c.printKeyLabelLine(8, f8);
  c.moveCursor(21, 25);
  c.printKeyLabelLine(9, f9);
  c.moveCursor(23, 25);
  c.printKeyLabelLine(10, f10);
}

}  // namespace modemenu
