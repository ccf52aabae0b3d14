// The pictures of the README, drawn from the screen model.

#include <gtest/gtest.h>

#include "svg_picture.h"
#include "test_support.h"

namespace modemenu {
namespace {

TEST(Pictures, CellsBecomeRunsOfOneColourOnTheirBackgroundsAndBoxLinesThatJoin) {
  ScreenModel screen;
  screen.setColour(9, 0);
  screen.writeCell(1, 1, 201);  // the frame's top left corner
  screen.setColour(30, 1);      // blinking yellow on blue, drawn steady
  screen.moveCursor(2, 3);
  screen.printText("A<&");
  screen.setColour(7, 0);
  screen.moveCursor(3, 80);
  screen.printText("\x01");
  // Blanks join a run of one colour; another colour or a box line ends it.
  screen.setColour(14, 0);
  screen.moveCursor(4, 1);
  screen.printText("AB  C");
  screen.setColour(7, 0);
  screen.printText("DE");
  screen.setColour(14, 0);
  screen.printText("\xcd" "F");
  const std::string svg = svgPicture(screen, "Sample & more");

  for (const char* part :
       {"width=\"800\" height=\"500\"", "<title>Sample &amp; more</title>",
        "<rect x=\"20\" y=\"20\" width=\"30\" height=\"20\" fill=\"#0000AA\"/>",
        "<text x=\"20\" y=\"35\" textLength=\"30\" lengthAdjust=\"spacingAndGlyphs\" "
        "fill=\"#FFFF55\">A&lt;&amp;</text>",
        "<text x=\"790\" y=\"55\" textLength=\"10\" lengthAdjust=\"spacingAndGlyphs\" "
        "fill=\"#AAAAAA\">\u263A</text>",
        "<text x=\"0\" y=\"75\" textLength=\"50\" lengthAdjust=\"spacingAndGlyphs\" "
        "fill=\"#FFFF55\">AB  C</text>\n"
        "<text x=\"50\" y=\"75\" textLength=\"20\" lengthAdjust=\"spacingAndGlyphs\" "
        "fill=\"#AAAAAA\">DE</text>\n"
        "<text x=\"80\" y=\"75\" textLength=\"10\" lengthAdjust=\"spacingAndGlyphs\" "
        "fill=\"#FFFF55\">F</text>\n",
        "xml:space=\"preserve\"",
        // Two strokes along each arm of the corner, outer and inner, to the cell's edges.
        "stroke=\"#5555FF\" d=\"M3 8V20M7 12V20M3 8H10M7 12H10\""}) {
    EXPECT_NE(svg.find(part), std::string::npos) << part << "\n" << svg;
  }
  EXPECT_EQ(svg.find("\u2554"), std::string::npos) << "the corner is drawn, not written";
  // Black cells are left to the picture's own background.
  EXPECT_EQ(svg.find("fill=\"#000000\""), svg.rfind("fill=\"#000000\""));
}

TEST(Pictures, NeighbouringBoxGlyphsMakeUnbrokenLines) {
  ScreenModel screen;
  for (int column = 1; column <= 3; ++column) screen.writeCell(1, column, 205);  // ═══
  screen.writeCell(2, 1, 186);                                                   // ║
  screen.writeCell(3, 1, 204);                                                   // ╠
  const std::string svg = svgPicture(screen, "lines");
  // ═ along 30 pixels: one stroke for each of its two lines.
  EXPECT_NE(svg.find("M0 8H30M0 12H30"), std::string::npos) << svg;
  // ║ above ╠: the left line runs on through both cells; the right one breaks for the arm.
  EXPECT_NE(svg.find("M3 20V60M7 20V48M7 52V60"), std::string::npos) << svg;
  EXPECT_NE(svg.find("M7 48H10M7 52H10"), std::string::npos) << svg;
}

}  // namespace
}  // namespace modemenu
