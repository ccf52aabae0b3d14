// Every change between the screens, drawn by the built program on a real terminal emulator:
// after each key the terminal shows exactly the picture the screens hold, cell by cell,
// whether the change was drawn in place, grouped by colour, or after a clear.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/cp437.h"
#include "flight.h"
#include "screens/script_run.h"

namespace modemenu {
namespace {

using test::PtyScreen;

constexpr int kAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};  // the PC's colour numbers as ANSI's

struct Step {
  const char* name;
  int functionKey;  // 0: `character`
  char character = 0;
};

// The first cell where the terminal does not show `picture`, as "row,column", or "".
std::string firstDifference(const PtyScreen& pty, const ScreenModel& picture) {
  for (int row = 1; row <= kRows; ++row) {
    for (int column = 1; column <= kColumns; ++column) {
      const Cell& want = picture.cell(row, column);
      const PtyScreen::CellLook shown = pty.cell(row, column);
      std::string glyph;
      appendUtf8(glyph, cp437ToUnicode(want.ch));
      const int bg = kAnsi[want.bg & 7];
      const bool same =
          glyph == " " && shown.text == " "
              ? shown.bg.value_or(-1) == bg
              : shown.text == glyph && shown.bg.value_or(-1) == bg &&
                    shown.fg.value_or(-1) == kAnsi[want.fg & 7] + (want.fg & 8) &&
                    shown.blink == (want.fg >= 16);
      if (!same) return std::to_string(row) + "," + std::to_string(column);
    }
  }
  return "";
}

TEST(ScreenChangesE2e, EveryChangeBetweenTheScreensShowsTheirPictureCellByCell) {
  test::Flight flight;
  PtyScreen& pty = flight.start();
  const Step steps[] = {{"main menu", 0},     {"editor", 9},      {"overview", 9},
                        {"DIR/W/P", 1},       {"editor", 0, ' '}, {"title editing", 8},
                        {"editor", 10},       {"entry editor", 1}, {"editor", 10},
                        {"main menu", 10},    {"submenu", 3},     {"main menu", 10}};
  std::vector<Step> keys;
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    if (step.functionKey) {
      pty.sendFunctionKey(step.functionKey);
    } else if (step.character) {
      pty.sendCharacter(static_cast<unsigned char>(step.character));
    }
    // The same keys from the start on the script terminal, in the same directory.
    keys.push_back(step);
    ScriptRun run;
    for (const Step& key : keys) {
      if (key.functionKey) run.terminal.feedFunctionKey(key.functionKey);
      if (key.character) run.terminal.type(std::string(1, key.character));
    }
    run.run();
    EXPECT_TRUE(pty.waitUntil([&] { return firstDifference(pty, run.screen()).empty(); }))
        << "differs at " << firstDifference(pty, run.screen()) << "\n" << pty.screenText();
  }
}

}  // namespace
}  // namespace modemenu
