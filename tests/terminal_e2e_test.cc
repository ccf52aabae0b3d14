// The real program in a pseudo-terminal, read back through a terminal emulator: what the
// real terminal sends, how it decodes keys, and that it always gives the terminal back.

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <set>
#include <sstream>

#include <gtest/gtest.h>

#include "console/cp437.h"
#include "flight.h"

namespace modemenu::test {
namespace {

const std::string kMainMenuEnd = "F10:  EXIT TO DOS";
const std::string kMenu = MODEMENU_BINARY;

std::string repeated(std::string_view glyph, int times) {
  std::string text;
  for (int i = 0; i < times; ++i) text += glyph;
  return text;
}

std::string frameRow(std::string_view left, std::string_view line, std::string_view right) {
  return std::string(left) + repeated(line, 78) + std::string(right);
}

// The painter paints from the top down, so a picture is complete once its lowest change shows.
bool framedScreenShows(const PtyScreen& pty, std::string_view text) {
  return pty.screenText().find(text) != std::string::npos &&
         pty.row(25) == frameRow("╚", "═", "╝");
}

void waitForMainMenu(PtyScreen& pty) {
  ASSERT_TRUE(pty.waitUntil([&] { return framedScreenShows(pty, kMainMenuEnd); }))
      << pty.screenText();
}

// F9, F8 and F1: the title of area 1 is being typed, in the bar at row 23, column 20.
// `f1` is what the terminal's F1 sends when it is not xterm's.
void openTitleEntry(PtyScreen& pty, std::string_view f1 = {}) {
  waitForMainMenu(pty);
  pty.sendFunctionKey(9);
  ASSERT_TRUE(pty.waitForText("F8:   EDIT A MENU TITLE")) << pty.screenText();
  pty.sendFunctionKey(8);
  ASSERT_TRUE(pty.waitForText("SELECT AREA MENU TITLE TO EDIT")) << pty.screenText();
  if (f1.empty()) {
    pty.sendFunctionKey(1);
  } else {
    pty.sendKeys(f1);
  }
  // The entry bar at row 23 is painted after the prompt above it.
  ASSERT_TRUE(pty.waitUntil([&] {
    return pty.screenText().find("ENTER NEW MENU TITLE FOR F1") != std::string::npos &&
           pty.cursorVisible();
  })) << pty.screenText();
}

// `menuKeyWait`: the program waits on a screen driven by function keys, the only wait that
// asks for mouse reports.
void expectTakenOver(PtyScreen& pty, bool menuKeyWait = true) {
  EXPECT_TRUE(pty.alternateScreen());
  EXPECT_FALSE(pty.reverseScreen());
  EXPECT_FALSE(pty.cursorVisible());
  // Mouse reporting is switched as the wait begins, which may be just after the picture.
  pty.waitUntil([&] { return pty.mouseReporting() == menuKeyWait; });
  EXPECT_EQ(pty.mouseReporting(), menuKeyWait);
  EXPECT_TRUE(pty.keypadApplicationMode());
  EXPECT_FALSE(sameTerminalState(pty.terminalState(), pty.initialTerminalState()));
}

void expectTerminalGivenBack(PtyScreen& pty) {
  EXPECT_TRUE(sameTerminalState(pty.terminalState(), pty.initialTerminalState()))
      << "now:    " << describeTerminalState(pty.terminalState()) << "\n"
      << "before: " << describeTerminalState(pty.initialTerminalState());
  EXPECT_FALSE(pty.alternateScreen());
  EXPECT_FALSE(pty.reverseScreen());
  EXPECT_TRUE(pty.cursorVisible());
  EXPECT_FALSE(pty.mouseReporting());
  EXPECT_FALSE(pty.keypadApplicationMode());
}

// --- The picture: glyphs and colours ---

struct ColourCase {
  const char* name;
  const char* term;
  int frameFg;  // light blue and yellow, as the terminal's palette numbers them
  int textFg;
  bool bright;  // shown by bold where the terminal has no bright colours
  bool xtermModes = true;  // an alternate screen and a keypad mode to take over
};

void PrintTo(const ColourCase& c, std::ostream* out) { *out << c.name; }

class TerminalE2eMainMenu : public ::testing::TestWithParam<ColourCase> {};

TEST_P(TerminalE2eMainMenu, FrameGlyphsAndColours) {
  const ColourCase& c = GetParam();
  Flight flight;
  auto pty = &flight.start({}, {{"TERM", c.term}});
  waitForMainMenu(*pty);
  if (c.xtermModes) expectTakenOver(*pty);

  EXPECT_EQ(pty->row(1), frameRow("╔", "═", "╗"));
  EXPECT_EQ(pty->row(3), frameRow("╠", "═", "╣"));
  EXPECT_EQ(pty->row(25), frameRow("╚", "═", "╝"));
  for (int row : {2, 4, 12, 24}) {
    EXPECT_EQ(pty->cell(row, 1).text, "║") << row;
    EXPECT_EQ(pty->cell(row, 80).text, "║") << row;
  }
  for (auto [row, column] : {std::pair{1, 1}, {1, 40}, {3, 80}, {14, 1}, {25, 80}}) {
    PtyScreen::CellLook look = pty->cell(row, column);
    EXPECT_EQ(look.fg, c.frameFg) << row << "," << column;
    EXPECT_EQ(look.bg, ansi::Black) << row << "," << column;
    EXPECT_EQ(look.bold, c.bright) << row << "," << column;
  }

  EXPECT_EQ(pty->textAt(2, 25, 30), "FLIGHT SIMULATOR MODE SELECTOR");
  for (int area = 1; area <= 7; ++area) {
    EXPECT_EQ(pty->textAt(3 + 2 * area, 25, 12), "F" + std::to_string(area) + ":   AREA " +
                                                     std::to_string(area));
  }
  for (auto [row, column] : {std::pair{2, 25}, {5, 31}, {23, 25}}) {
    PtyScreen::CellLook look = pty->cell(row, column);
    EXPECT_EQ(look.fg, c.textFg) << row << "," << column;
    EXPECT_EQ(look.bg, ansi::Black) << row << "," << column;
    EXPECT_EQ(look.bold, c.bright) << row << "," << column;
  }
}

// An 8-colour entry of the xterm family gets the bright colours all those emulators have,
// as 16-colour entries do; bold would thicken the frame's lines. The Linux console's
// entry keeps bold.
INSTANTIATE_TEST_SUITE_P(
    TerminalE2e, TerminalE2eMainMenu,
    ::testing::Values(
        ColourCase{"SixteenColours", "xterm-256color", ansi::BrightBlue, ansi::BrightYellow, false},
        ColourCase{"EightColoursOfXterm", "xterm", ansi::BrightBlue, ansi::BrightYellow, false},
        ColourCase{"EightColoursOfScreen", "screen", ansi::BrightBlue, ansi::BrightYellow, false},
        ColourCase{"EightColoursOfTheLinuxConsole", "linux", ansi::Blue, ansi::Yellow, true,
                   false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TerminalE2eMonochrome, OnlyTheLightBackgroundIsReversed) {
  Flight flight;
  auto pty = &flight.start({}, {{"TERM", "xterm-mono"}});
  openTitleEntry(*pty, "\x1b[11~");  // this description's F1 is the old xterm's
  EXPECT_EQ(pty->row(1), frameRow("╔", "═", "╗"));
  PtyScreen::CellLook frame = pty->cell(1, 1);
  EXPECT_FALSE(frame.reverse);
  EXPECT_EQ(frame.fg, std::nullopt);
  EXPECT_EQ(frame.bg, std::nullopt);
  // The entry bar is black on light grey. This description cannot hide the cursor, so
  // the bar's last cell tells when the screen is complete.
  ASSERT_TRUE(pty->waitUntil([&] { return pty->cell(23, 59).reverse; })) << pty->screenText();
  for (int column : {20, 40}) EXPECT_TRUE(pty->cell(23, column).reverse) << column;
  EXPECT_FALSE(pty->cell(23, 60).reverse);
  EXPECT_FALSE(pty->cell(22, 14).reverse);
}

TEST(TerminalE2eGlyphs, ControlBytesInATitleShowAsGlyphs) {
  Flight flight;
  Submenu evil = sampleSubmenu(3);
  // ESC [2J would clear a terminal, BEL ring it, BS move back, and 155 is the 8-bit CSI.
  evil.title = "EVIL\x1b[2J\x07\x08\x9b" "2J!";
  flight.dir.write("SUBMENU3.DAT", submenuBytes(evil));
  auto pty = &flight.start();
  waitForMainMenu(*pty);

  EXPECT_EQ(pty->textAt(9, 25, 21), "F3:   EVIL←[2J•◘¢2J! ");
  EXPECT_EQ(pty->bells(), 0);
  EXPECT_EQ(pty->row(1), frameRow("╔", "═", "╗"));
  EXPECT_EQ(pty->textAt(2, 25, 30), "FLIGHT SIMULATOR MODE SELECTOR");
  EXPECT_EQ(pty->textAt(7, 25, 12), "F2:   AREA 2");
  EXPECT_EQ(pty->textAt(11, 25, 12), "F4:   AREA 4");
  EXPECT_EQ(pty->cell(9, 80).text, "║");
  EXPECT_EQ(pty->row(25), frameRow("╚", "═", "╝"));
}

// The printable bytes written while the line-drawing set was selected (from ESC ( 0 to
// ESC ( B), escape sequences left out.
std::string writtenInLineDrawingSet(const std::string& bytes) {
  std::string drawn;
  bool selected = false;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] != '\x1b' || i + 1 == bytes.size()) {
      if (selected && static_cast<unsigned char>(bytes[i]) >= 32) drawn += bytes[i];
      continue;
    }
    if (bytes[i + 1] == '(' && i + 2 < bytes.size()) {
      selected = bytes[i + 2] == '0';
      i += 2;
    } else if (bytes[i + 1] == '[') {
      for (i += 2; i < bytes.size() && (bytes[i] < 0x40 || bytes[i] > 0x7e); ++i) {
      }
    } else {
      ++i;
    }
  }
  return drawn;
}

// Without Unicode the frame comes from the terminal's line-drawing set, and nothing else is
// written while that set is selected: some terminals draw a blank of it as a box.
TEST(TerminalE2eGlyphs, NothingButLinesIsWrittenInTheLineDrawingSet) {
  Flight flight;
  auto pty = &flight.start({}, {{"LC_ALL", "C"}, {"TERM", "xterm"}});
  ASSERT_TRUE(pty->waitForText(kMainMenuEnd)) << pty->screenText();
  for (auto [key, text] : {std::pair{2, "F10:  RETURN TO MAIN MENU"}, {10, "F9:   EDIT"},
                           {9, "F8:   EDIT A MENU TITLE"}, {10, "F9:   EDIT"}}) {
    pty->settle();
    pty->sendFunctionKey(key);
    ASSERT_TRUE(pty->waitForText(text)) << pty->screenText();
  }
  pty->settle();
  const std::string drawn = writtenInLineDrawingSet(pty->received());
  // Every picture's frame, whose sides are 44 cells of the vertical line (its rows of the
  // horizontal one may go out as one glyph and a repeat).
  EXPECT_GE(std::count(drawn.begin(), drawn.end(), 'x'), 5 * 44) << drawn;
  for (char letter : std::string("jklmqtu")) EXPECT_NE(drawn.find(letter), std::string::npos);
  EXPECT_EQ(drawn.find_first_not_of("jklmqtux"), std::string::npos) << drawn;
}

// The painter moves by tabs: while the menu holds the terminal a tab is never written out as
// blanks, whatever the output processing was; at the end it is as found.
TEST(TerminalE2eGlyphs, TabsOnlyMoveWhileTheMenuHoldsTheTerminal) {
  Flight flight;
  auto pty = &flight.startProgram(
      "/bin/sh", {"-c", std::string("stty tab3 && exec ") + MODEMENU_BINARY}, {});
  waitForMainMenu(*pty);
  EXPECT_EQ(pty->terminalState().c_oflag & TABDLY, TAB0);
  pty->sendFunctionKey(10);
  EXPECT_TRUE(endsWithStatusZero(*pty));
  EXPECT_EQ(pty->terminalState().c_oflag & TABDLY, TAB3);
}

// --- Keys ---

TEST(TerminalE2eKeys, FunctionKeysChooseAreasAndModifiedOnesDoNot) {
  Flight flight;
  auto pty = &flight.start();
  for (int area : {1, 4, 7}) {
    waitForMainMenu(*pty);
    // Shifted, controlled and alternate F1, and F11 and F12, are no keys of the main menu.
    pty->sendFunctionKey(1, VTERM_MOD_SHIFT);
    pty->sendFunctionKey(1, VTERM_MOD_CTRL);
    pty->sendFunctionKey(1, VTERM_MOD_ALT);
    pty->sendFunctionKey(11);
    pty->sendFunctionKey(12);
    pty->sendFunctionKey(area);
    ASSERT_TRUE(pty->waitForText("F10:  RETURN TO MAIN MENU")) << pty->screenText();
    EXPECT_EQ(pty->textAt(23, 5, 25), "F10:  RETURN TO MAIN MENU");
    EXPECT_EQ(pty->textAt(2, 37, 6), "AREA " + std::to_string(area)) << pty->screenText();
    EXPECT_EQ(pty->textAt(5, 5, 21), "F1:   DESCRIPTION " + std::to_string(area) + "_1");
    pty->sendFunctionKey(10);
  }
  waitForMainMenu(*pty);
  pty->sendFunctionKey(10);
  std::optional<int> status = pty->waitForExit();
  ASSERT_TRUE(status);
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << *status;
}

// "°" and "²" are characters of their own keys on German and French keyboards, not F10 and
// F2 (though xterm sends them for Alt-0 and Alt-2 by default): the main menu ignores them.
// Alt with a digit sent as Esc and the digit is the function key.
TEST(TerminalE2eKeys, EightBitDigitsAreCharactersAndEscDigitsAreAltDigits) {
  Flight flight;
  auto pty = &flight.start();
  waitForMainMenu(*pty);
  pty->sendKeys("\u00b0\u00b2\u00b3");
  pty->settle();
  EXPECT_FALSE(pty->exited());
  EXPECT_EQ(pty->textAt(2, 25, 30), "FLIGHT SIMULATOR MODE SELECTOR") << pty->screenText();
  pty->sendKeys("\x1b" "3");  // Alt-3
  ASSERT_TRUE(pty->waitForText("F10:  RETURN TO MAIN MENU")) << pty->screenText();
  EXPECT_EQ(pty->textAt(2, 37, 6), "AREA 3");
  pty->sendKeys("\x1b" "0");  // Alt-0: F10
  waitForMainMenu(*pty);
  pty->sendFunctionKey(10);
  EXPECT_TRUE(endsWithStatusZero(*pty));
}

// One line entry typed into the title of area 1: what is saved and how many beeps it took.
struct EntryCase {
  const char* name;
  std::function<void(PtyScreen&)> type;
  std::string savedTitle;  // code page 437 bytes
  int beeps;
};

void PrintTo(const EntryCase& c, std::ostream* out) { *out << c.name; }

class TerminalE2eLineEntry : public ::testing::TestWithParam<EntryCase> {};

TEST_P(TerminalE2eLineEntry, KeysEditTheTitle) {
  const EntryCase& c = GetParam();
  Flight flight;
  auto pty = &flight.start();
  openTitleEntry(*pty);
  c.type(*pty);
  pty->sendKey(VTERM_KEY_ENTER);

  const std::string shown = cp437ToUtf8(c.savedTitle);
  ASSERT_TRUE(pty->waitUntil([&] {
    return pty->screenText().find(kMainMenuEnd) != std::string::npos &&
           pty->textAt(5, 31, static_cast<int>(c.savedTitle.size())) == shown;
  })) << pty->screenText();
  EXPECT_EQ(flight.dir.read("SUBMENU1.DAT").substr(0, c.savedTitle.size() + 2),
            c.savedTitle + "\r\n");
  EXPECT_EQ(pty->bells(), c.beeps);
  EXPECT_FALSE(pty->cursorVisible());
}

void press(PtyScreen& pty, VTermKey key, int times = 1, VTermModifier mod = VTERM_MOD_NONE) {
  for (int i = 0; i < times; ++i) pty.sendKey(key, mod);
}

INSTANTIATE_TEST_SUITE_P(
    TerminalE2e, TerminalE2eLineEntry,
    ::testing::Values(
        EntryCase{"CursorKeysAndInsert",
                  [](PtyScreen& pty) {
                    pty.sendKeys("ABCDEF");
                    press(pty, VTERM_KEY_LEFT, 2);
                    press(pty, VTERM_KEY_BACKSPACE);  // DEL, as xterm sends it
                    press(pty, VTERM_KEY_HOME);
                    press(pty, VTERM_KEY_DEL);
                    press(pty, VTERM_KEY_END);
                    pty.sendKeys("G");
                    press(pty, VTERM_KEY_HOME);
                    press(pty, VTERM_KEY_RIGHT);
                    press(pty, VTERM_KEY_INS);
                    pty.sendKeys("X");
                  },
                  "BXCEFG", 0},
        EntryCase{"WordsTabAndControlH",
                  [](PtyScreen& pty) {
                    pty.sendKeys("ONE TWO THREE");
                    press(pty, VTERM_KEY_LEFT, 2, VTERM_MOD_CTRL);
                    press(pty, VTERM_KEY_END, 1, VTERM_MOD_CTRL);  // erases "TWO THREE"
                    pty.sendKeys("\b\tZ");
                    press(pty, VTERM_KEY_HOME);
                    press(pty, VTERM_KEY_RIGHT, 1, VTERM_MOD_CTRL);
                    pty.sendKeys("Y");
                  },
                  "ONE     Y", 0},
        EntryCase{"LoneEscapeAltLetterAndSilentFunctionKeys",
                  [](PtyScreen& pty) {
                    pty.sendKeys("JUNK");
                    ASSERT_TRUE(pty.waitUntil([&] { return pty.textAt(23, 20, 4) == "JUNK"; }));
                    press(pty, VTERM_KEY_ESCAPE);
                    // Only a lone Esc erases the field; what follows at once would be Alt.
                    ASSERT_TRUE(pty.waitUntil([&] { return pty.textAt(23, 20, 4) == "    "; }));
                    pty.sendKeys("AB");
                    pty.sendCharacter('x', VTERM_MOD_ALT);  // a beep
                    press(pty, VTERM_KEY_UP);                // a beep
                    pty.sendFunctionKey(12);
                    pty.sendFunctionKey(1, VTERM_MOD_SHIFT);
                    pty.sendFunctionKey(3, VTERM_MOD_CTRL);
                    pty.sendKeys("C");
                  },
                  "ABC", 2},
        EntryCase{"UnknownSequencesAreSkippedWhole",
                  [](PtyScreen& pty) {
                    pty.sendKeys("AB");
                    // Bracketed paste's start, a device-attributes reply and a sequence no
                    // terminal sends: none of their bytes is a key.
                    pty.sendKeys("\x1b[200~\x1b[?1;2c\x1b[99;9z");
                    pty.sendKeys("C");
                  },
                  "ABC", 0},
        EntryCase{"CodePage437BothWays",
                  [](PtyScreen& pty) {
                    pty.sendKeys("é→Ω€½");  // → is byte 26 and € is not in the code page
                    pty.sendKeys("²");       // what xterm's Alt-2 sends: here a character
                  },
                  "\x82\xea\xab\xfd", 2}),
    [](const auto& info) { return std::string(info.param.name); });

struct CursorCase {
  const char* name;
  const char* term;
  std::string f1;  // what its F1 sends, where it is not xterm's
  std::string reset;  // what gives its cursor's shape back at the end; none where it is never set
  bool hidesCursor = true;
};

void PrintTo(const CursorCase& c, std::ostream* out) { *out << c.name; }

class TerminalE2eLineEntryCursor : public ::testing::TestWithParam<CursorCase> {};

// An underline in overwrite mode and a block in insert mode, where the shape is given back
// at the end: by the entry's Se, else by CSI 0 SP q where that is the user's own shape.
// rxvt-unicode's entry names no shapes, and there CSI 0 SP q means a blinking block, so its
// cursor keeps the user's shape throughout.
TEST_P(TerminalE2eLineEntryCursor, UnderlineInOverwriteModeBlockInInsertMode) {
  const CursorCase& c = GetParam();
  const bool shapes = !c.reset.empty();
  const int overwrite = shapes ? VTERM_PROP_CURSORSHAPE_UNDERLINE : VTERM_PROP_CURSORSHAPE_BLOCK;
  Flight flight;
  auto pty = &flight.start({}, {{"TERM", c.term}});
  openTitleEntry(*pty, c.f1);
  EXPECT_EQ(pty->cursorShape(), overwrite);
  // No mouse reports in line entry: there the mouse selects text, and GNU screen passes a
  // lone Esc at once only while no report can follow it.
  EXPECT_TRUE(pty->waitUntil([&] { return !pty->mouseReporting(); }));
  press(*pty, VTERM_KEY_INS);
  ASSERT_TRUE(pty->waitUntil([&] { return pty->cursorShape() == VTERM_PROP_CURSORSHAPE_BLOCK; }));
  EXPECT_TRUE(pty->cursorVisible());
  press(*pty, VTERM_KEY_HOME);  // back to overwrite mode
  ASSERT_TRUE(pty->waitUntil([&] { return pty->cursorShape() == overwrite; }));
  pty->sendKeys("T\r");
  waitForMainMenu(*pty);
  EXPECT_EQ(pty->cursorVisible(), !c.hidesCursor);
  EXPECT_TRUE(pty->waitUntil([&] { return pty->mouseReporting(); }));
  pty->sendFunctionKey(10);
  ASSERT_TRUE(endsWithStatusZero(*pty));
  const std::string& sent = pty->received();
  const std::size_t lastShape = sent.rfind(" q");
  ASSERT_EQ(lastShape != std::string::npos, shapes);
  if (shapes) {
    EXPECT_EQ(sent.substr(lastShape - 3, 5), c.reset) << "the last shape sent";
  }
}

INSTANTIATE_TEST_SUITE_P(
    TerminalE2e, TerminalE2eLineEntryCursor,
    ::testing::Values(CursorCase{"XtermBySe", "xterm-256color", "", "\x1b[2 q"},
                      CursorCase{"XtermColorWithoutSe", "xterm-color", "", "\x1b[0 q", false},
                      CursorCase{"RxvtUnicode", "rxvt-unicode", "\x1b[11~", ""}),
    [](const auto& info) { return std::string(info.param.name); });

// --- Every end gives the terminal back ---

struct EndCase {
  const char* name;
  std::function<void(Flight&)> prepare;
  std::function<void(PtyScreen&)> end;
  int status = 0;  // a failure that ends the program ends it with 1
  bool startsOnTheMenu = true;  // else on a failure screen, which waits for any key
};

void PrintTo(const EndCase& c, std::ostream* out) { *out << c.name; }

class TerminalE2eEnds : public ::testing::TestWithParam<EndCase> {};

TEST_P(TerminalE2eEnds, TerminalIsGivenBackAsFound) {
  Flight flight;
  GetParam().prepare(flight);
  auto pty = &flight.start();
  ASSERT_TRUE(pty->waitUntil([&] { return pty->alternateScreen() && !pty->cursorVisible(); }));
  pty->settle();
  expectTakenOver(*pty, GetParam().startsOnTheMenu);
  GetParam().end(*pty);
  std::optional<int> status = pty->waitForExit();
  ASSERT_TRUE(status);
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == GetParam().status) << *status;
  expectTerminalGivenBack(*pty);
}

INSTANTIATE_TEST_SUITE_P(
    TerminalE2e, TerminalE2eEnds,
    ::testing::Values(
        EndCase{"F10", [](Flight&) {},
                [](PtyScreen& pty) {
                  waitForMainMenu(pty);
                  pty.sendFunctionKey(10);
                }},
        EndCase{"BreakInLineEntry", [](Flight&) {},
                [](PtyScreen& pty) {
                  openTitleEntry(pty);
                  pty.sendKeys("AB\x03");
                }},
        EndCase{"MissingAreaFile",
                [](Flight& flight) {
                  std::filesystem::remove(flight.dir.path() / "SUBMENU5.DAT");
                },
                [](PtyScreen& pty) {
                  ASSERT_TRUE(pty.waitForText("YOU ARE MISSING A SUBMENUx.DAT FILE"))
                      << pty.screenText();
                  pty.sendKeys("x");
                },
                1, false}),
    [](const auto& info) { return std::string(info.param.name); });

class TerminalE2eSignals : public ::testing::TestWithParam<int> {};

TEST_P(TerminalE2eSignals, TerminalIsGivenBackAndTheSignalEndsTheProgram) {
  const int sig = GetParam();
  Flight flight;
  auto pty = &flight.start();
  waitForMainMenu(*pty);
  pty->settle();
  expectTakenOver(*pty);
  pty->signal(sig);
  std::optional<int> status = pty->waitForExit();
  ASSERT_TRUE(status);
  EXPECT_TRUE(WIFSIGNALED(*status) && WTERMSIG(*status) == sig) << *status;
  expectTerminalGivenBack(*pty);
}

std::string signalName(int sig) {
  if (sig >= SIGRTMIN) return "RTMIN" + std::to_string(sig - SIGRTMIN);
  return sigabbrev_np(sig);
}

// SIGXFSZ stays ignored and SIGKILL cannot be caught; SIGHUP says the terminal went away
// (TerminalE2eClosed); every other signal that ends a process, real-time ones included, is
// here.
INSTANTIATE_TEST_SUITE_P(TerminalE2e, TerminalE2eSignals,
                         ::testing::Values(SIGTERM, SIGINT, SIGQUIT, SIGILL, SIGTRAP,
                                           SIGABRT, SIGBUS, SIGFPE, SIGUSR1, SIGSEGV, SIGUSR2,
                                           SIGPIPE, SIGALRM, SIGSTKFLT, SIGXCPU, SIGVTALRM,
                                           SIGPROF, SIGPOLL, SIGPWR, SIGSYS, SIGRTMIN,
                                           SIGRTMIN + 5, SIGRTMAX),
                         [](const auto& info) { return signalName(info.param); });

// --- A terminal that is not the controlling one, and one that goes away ---

// As `su user -c` or `setsid` start it: the terminal is there, job control is not.
TEST(TerminalE2eNoControllingTerminal, TheMenuRunsAndCtrlZDoesNothing) {
  Flight flight;
  auto pty = &flight.startProgram("/bin/sh", {"-c", "setsid -w " + kMenu}, {});
  waitForMainMenu(*pty);
  expectTakenOver(*pty);
  pty->sendKeys("\x1a");  // Ctrl-Z
  pty->settle();
  EXPECT_FALSE(pty->exited());
  EXPECT_EQ(pty->textAt(2, 25, 30), "FLIGHT SIMULATOR MODE SELECTOR");
  pty->sendFunctionKey(10);
  EXPECT_TRUE(endsWithStatusZero(*pty));
  expectTerminalGivenBack(*pty);
}

struct ClosedCase {
  const char* name;
  std::string command;  // for sh -c; the menu's standard error goes to err.txt
  std::function<void(PtyScreen&)> close;
  enum { Direct, StatusNoted, InTheBackground } how = Direct;
  bool terminalStays = false;  // only a signal said it went away: it is given back as found
};

void PrintTo(const ClosedCase& c, std::ostream* out) { *out << c.name; }

class TerminalE2eClosed : public ::testing::TestWithParam<ClosedCase> {};

// Whatever tells it (a hang-up, a keyboard that reads no more), the program ends with
// status 1 and says why; it never outlives its terminal, in the foreground or not.
TEST_P(TerminalE2eClosed, TheProgramEndsWithStatusOneAndSaysWhy) {
  const ClosedCase& c = GetParam();
  Flight flight;
  auto pty = &flight.startProgram("/bin/sh", {"-c", c.command}, {{"PS1", "$ "}});
  if (c.how == ClosedCase::InTheBackground) {
    ASSERT_TRUE(pty->waitForText("$ ")) << pty->screenText();
    pty->sendKeys(kMenu + " 2>err.txt &\r");
    pty->settle();
  } else {
    waitForMainMenu(*pty);
  }
  c.close(*pty);
  auto hasLine = [&](const char* file, const std::string& line) {
    return pty->waitUntil([&] { return flight.dir.exists(file) && flight.dir.read(file) == line; });
  };
  EXPECT_TRUE(hasLine("err.txt", "modemenu: the terminal was closed\n"));
  if (c.how == ClosedCase::StatusNoted) {
    EXPECT_TRUE(hasLine("status.txt", "1\n"));
  }
  if (c.how == ClosedCase::Direct) {
    EXPECT_TRUE(endsWithStatus(*pty, 1));
  }
  if (c.terminalStays) expectTerminalGivenBack(*pty);
}

INSTANTIATE_TEST_SUITE_P(
    TerminalE2e, TerminalE2eClosed,
    ::testing::Values(
        ClosedCase{"WindowClosed", "exec " + kMenu + " 2>err.txt",
                   [](PtyScreen& pty) { pty.closeTerminal(); }},
        ClosedCase{"HangUpFromOutside", "exec " + kMenu + " 2>err.txt",
                   [](PtyScreen& pty) { pty.signal(SIGHUP); }, ClosedCase::Direct, true},
        // No hang-up signal reaches a program outside the terminal's session: its
        // keyboard tells it, and the sh around it ignores the hang-up to note the status.
        ClosedCase{"WindowClosedWithoutControllingTerminal",
                   "trap '' HUP; setsid -w " + kMenu + " 2>err.txt; echo $? >status.txt",
                   [](PtyScreen& pty) { pty.closeTerminal(); }, ClosedCase::StatusNoted},
        // Started as `modemenu &` by an interactive shell: in the background it draws
        // nothing, but a closed window still ends it.
        ClosedCase{"WindowClosedInTheBackground", "exec /bin/sh -i",
                   [](PtyScreen& pty) { pty.closeTerminal(); }, ClosedCase::InTheBackground}),
    [](const auto& info) { return std::string(info.param.name); });

// A signal ignored when the program starts (as nohup ignores SIGHUP) stays ignored.
TEST(TerminalE2eSignalsIgnored, AnIgnoredSignalStaysIgnored) {
  Flight flight;
  auto pty = &flight.startProgram("/bin/sh", {"-c", "trap '' USR1; exec " + kMenu}, {});
  waitForMainMenu(*pty);
  pty->signal(SIGUSR1);
  pty->settle();
  EXPECT_FALSE(pty->exited());
  expectTakenOver(*pty);
  pty->sendFunctionKey(10);
  EXPECT_TRUE(endsWithStatusZero(*pty));
}

TEST(TerminalE2eHost, HostGetsTheTerminalAsFoundAndTheMenuComesBack) {
  Flight flight;
  // The host records the terminal's settings and tries to interrupt the menu.
  // The file appears whole, so that its name showing means its settings are there.
  flight.writeHost("stty -a > handed.new\nmv handed.new handed.txt\nkill -INT $PPID\n"
                   "echo host ran\n");
  auto pty = &flight.start();
  waitForMainMenu(*pty);
  pty->sendFunctionKey(8);
  ASSERT_TRUE(pty->waitUntil([&] { return flight.dir.exists("handed.txt") && !pty->exited(); }));
  ASSERT_TRUE(pty->waitUntil([&] {
    return pty->alternateScreen() && framedScreenShows(*pty, kMainMenuEnd);
  })) << pty->screenText();
  EXPECT_FALSE(pty->exited());

  std::set<std::string> modes;
  std::istringstream handed(flight.dir.read("handed.txt"));
  for (std::string word; handed >> word;) modes.insert(word);
  for (const char* mode : {"icanon", "echo", "isig", "icrnl", "opost", "onlcr"}) {
    EXPECT_TRUE(modes.count(mode)) << mode << " in\n" << flight.dir.read("handed.txt");
  }
  // The whole picture comes back, not only what changed.
  EXPECT_EQ(pty->row(1), frameRow("╔", "═", "╗"));
  EXPECT_EQ(pty->textAt(5, 25, 12), "F1:   AREA 1");
  EXPECT_FALSE(pty->cursorVisible());

  pty->sendFunctionKey(10);
  std::optional<int> status = pty->waitForExit();
  ASSERT_TRUE(status);
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << *status;
  expectTerminalGivenBack(*pty);
}

TEST(TerminalE2eHost, TheHostStartsUnderTheLoadingScreenWithTheCursorShown) {
  Flight flight;
  flight.writeHost("printf HOST\nwhile [ ! -e go ]; do sleep 0.05; done\n");
  auto pty = &flight.start();
  waitForMainMenu(*pty);
  pty->sendFunctionKey(8);
  ASSERT_TRUE(pty->waitUntil([&] { return pty->textAt(11, 1, 4) == "HOST"; }))
      << pty->screenText();
  pty->settle();
  // The host's first output lands at row 11, column 1, where the loading screen left the
  // cursor, and scrolls nothing.
  EXPECT_EQ(pty->textAt(10, 28, 24), "Loading Flight Simulator");
  // In the loading screen's colour pair, grey on black, not the terminal's own colours.
  EXPECT_EQ(pty->cell(11, 1).fg, ansi::White);
  EXPECT_EQ(pty->cell(11, 1).bg, ansi::Black);
  EXPECT_FALSE(pty->cell(11, 1).bold);
  EXPECT_EQ(pty->cursorPosition(), std::make_pair(11, 5));
  EXPECT_TRUE(pty->cursorVisible());
  EXPECT_EQ(pty->cursorShape(), VTERM_PROP_CURSORSHAPE_UNDERLINE);
  EXPECT_TRUE(pty->alternateScreen());
  EXPECT_FALSE(pty->mouseReporting());
  EXPECT_FALSE(pty->keypadApplicationMode());
  flight.dir.write("go", "");
  ASSERT_TRUE(pty->waitUntil([&] { return framedScreenShows(*pty, kMainMenuEnd); }));
  EXPECT_FALSE(pty->cursorVisible());
  pty->sendFunctionKey(10);
  ASSERT_TRUE(pty->waitForExit());
  expectTerminalGivenBack(*pty);
}

// F1 F2 typed during a flight, and left unread by the host, fly nothing once the menu is
// back; keys typed after that are the menu's.
TEST(TerminalE2eHost, KeysTheHostDidNotReadStartNoOtherFlight) {
  Flight flight(Flight::Hosts::StandIns);
  flight.dir.write("hold", "");
  auto pty = &flight.start();
  waitForMainMenu(*pty);
  pty->sendFunctionKey(8);
  ASSERT_TRUE(pty->waitUntil([&] { return flight.dir.exists("flown"); }));
  pty->sendFunctionKey(1);
  pty->sendFunctionKey(2);
  flight.dir.write("go", "");
  ASSERT_TRUE(pty->waitUntil([&] { return framedScreenShows(*pty, kMainMenuEnd); }));
  pty->settle();
  EXPECT_EQ(pty->textAt(2, 25, 30), "FLIGHT SIMULATOR MODE SELECTOR") << pty->screenText();
  EXPECT_EQ(flight.dir.read("flown"), "FS4\n");
  pty->sendFunctionKey(1);
  ASSERT_TRUE(pty->waitForText("AREA 1")) << pty->screenText();
  pty->sendFunctionKey(10);
  waitForMainMenu(*pty);
  pty->sendFunctionKey(10);
  EXPECT_TRUE(endsWithStatusZero(*pty));
  EXPECT_EQ(flight.dir.read("flown"), "FS4\n");
}

// --- Terminal size ---

// The notice as the terminal shows it, its rows run together: a narrow terminal wraps it.
std::string sizeNotice(int rows, int columns) {
  return "Please make the terminal at least 80 x 25 (it is " + std::to_string(columns) + " x " +
         std::to_string(rows) + ").  Ctrl-C quits.";
}

bool showsSizeNotice(const PtyScreen& pty) {
  return pty.rowsRunTogether().find(sizeNotice(pty.rows(), pty.columns())) != std::string::npos;
}

// The window operations that set a size, CSI 8 ; rows ; columns t, in the order sent.
std::vector<std::string> windowSizeRequests(const std::string& bytes) {
  const std::string start = "\x1b[8;";
  std::vector<std::string> found;
  for (std::size_t at = 0; (at = bytes.find(start, at)) != std::string::npos; ++at) {
    const std::size_t end = bytes.find_first_not_of("0123456789;", at + start.size());
    const std::string numbers = bytes.substr(at + start.size(), end - at - start.size());
    if (end != std::string::npos && bytes[end] == 't' &&
        std::count(numbers.begin(), numbers.end(), ';') == 1) {
      found.push_back(bytes.substr(at, end + 1 - at));
    }
  }
  return found;
}

TEST(TerminalE2eSize, SmallTerminalAsksForRoomAndRefusesKeysUntilThereIsRoom) {
  Flight flight;
  auto pty = &flight.start({}, {}, 20, 60);
  ASSERT_TRUE(pty->waitUntil([&] { return showsSizeNotice(*pty); })) << pty->screenText();
  pty->settle();
  const int bellsBefore = pty->bells();
  pty->sendFunctionKey(2);  // unseen, it would open area 2
  ASSERT_TRUE(pty->waitUntil([&] { return pty->bells() == bellsBefore + 1; }));
  pty->resize(25, 79);  // one column short
  ASSERT_TRUE(pty->waitUntil([&] { return showsSizeNotice(*pty); })) << pty->screenText();
  pty->sendKeys("x");
  ASSERT_TRUE(pty->waitUntil([&] { return pty->bells() == bellsBefore + 2; }));

  pty->resize(25, 80);
  waitForMainMenu(*pty);
  EXPECT_FALSE(showsSizeNotice(*pty));
  EXPECT_EQ(pty->row(1), frameRow("╔", "═", "╗"));
  EXPECT_EQ(pty->textAt(5, 25, 12), "F1:   AREA 1");
  // Once the picture shows, keys act again.
  pty->sendFunctionKey(2);
  ASSERT_TRUE(pty->waitUntil([&] { return framedScreenShows(*pty, "RETURN TO MAIN MENU"); }))
      << pty->screenText();
  EXPECT_EQ(pty->textAt(2, 37, 6), "AREA 2");
}

TEST(TerminalE2eSize, CtrlCOnTheNoticeEndsWithStatusOneAndSaysWhy) {
  Flight flight;
  auto pty = &flight.start({}, {}, 24, 80);
  ASSERT_TRUE(pty->waitForText(sizeNotice(24, 80))) << pty->screenText();
  pty->settle();
  const int bellsBefore = pty->bells();
  pty->sendFunctionKey(10);  // every other key is still refused
  pty->sendKeys("q\x1b" "0");
  ASSERT_TRUE(pty->waitUntil([&] { return pty->bells() == bellsBefore + 3; }));
  ASSERT_FALSE(pty->exited());

  pty->sendKeys("\x03");
  std::optional<int> status = pty->waitForExit();
  ASSERT_TRUE(status);
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 1) << *status;
  expectTerminalGivenBack(*pty);
  // Said on the screen the user gets back, after the give-back.
  const std::string& bytes = pty->received();
  const std::size_t said = bytes.find("modemenu: the terminal is 80 x 24; the menu needs 80 x 25");
  ASSERT_NE(said, std::string::npos) << pty->screenText();
  EXPECT_GT(said, bytes.rfind("\x1b[?1049l"));
  EXPECT_NE(pty->screenText().find("modemenu: the terminal is 80 x 24"), std::string::npos);
}

// A window of the xterm family is asked for room once, and given its size back at the end
// where it still has the size asked for. libvterm changes no size on the request, so the
// test resizes the terminal as the window would.
struct WindowCase {
  const char* name;
  const char* term;
  int rows, columns;  // at the start
  std::optional<std::pair<int, int>> resizeTo;
  std::string asked;      // the request sent at the start, if any
  std::string givenBack;  // the request sent at the end, if any
  bool byTerm = false;    // ended by SIGTERM from outside, else by F10
  Environment emulator = {};  // the variables the emulator sets
};

void PrintTo(const WindowCase& c, std::ostream* out) { *out << c.name; }

class TerminalE2eWindow : public ::testing::TestWithParam<WindowCase> {};

TEST_P(TerminalE2eWindow, AsksOnceForRoomAndGivesTheSizeBack) {
  const WindowCase& c = GetParam();
  Flight flight;
  Environment environment = c.emulator;
  environment["TERM"] = c.term;
  auto pty = &flight.start({}, environment, c.rows, c.columns);
  if (c.resizeTo) {
    ASSERT_TRUE(pty->waitUntil([&] { return showsSizeNotice(*pty); })) << pty->screenText();
    pty->resize(c.resizeTo->first, c.resizeTo->second);
  }
  ASSERT_TRUE(pty->waitForText(kMainMenuEnd)) << pty->screenText();
  if (c.byTerm) {
    pty->signal(SIGTERM);
    const std::optional<int> status = pty->waitForExit();
    ASSERT_TRUE(status && WIFSIGNALED(*status) && WTERMSIG(*status) == SIGTERM);
  } else {
    pty->sendFunctionKey(10);
    ASSERT_TRUE(flight.endsWithStatusZero());
  }

  const std::string& bytes = pty->received();
  std::vector<std::string> expected;
  if (!c.asked.empty()) expected.push_back(c.asked);
  if (!c.givenBack.empty()) expected.push_back(c.givenBack);
  EXPECT_EQ(windowSizeRequests(bytes), expected);
  if (!c.asked.empty()) {
    // Asked for at the start, before the first picture is drawn.
    EXPECT_LT(bytes.find(c.asked), bytes.find("Please make")) << bytes;
  }
  if (!c.givenBack.empty()) {
    // Given back once the program has given the terminal back.
    const std::size_t at = bytes.rfind(c.givenBack);
    ASSERT_NE(at, std::string::npos);
    EXPECT_GT(at, bytes.rfind("\x1b[?1049l"));
  }
}

INSTANTIATE_TEST_SUITE_P(
    TerminalE2e, TerminalE2eWindow,
    ::testing::Values(
        WindowCase{"OneRowShort", "xterm-256color", 24, 80, {{25, 80}}, "\x1b[8;25;80t",
                   "\x1b[8;24;80t"},
        WindowCase{"ShortAndNarrow", "xterm", 20, 60, {{25, 80}}, "\x1b[8;25;80t",
                   "\x1b[8;20;60t"},
        // Never smaller than the window is: a tall narrow one keeps its rows.
        WindowCase{"TallButNarrow", "xterm-256color", 40, 70, {{40, 80}}, "\x1b[8;40;80t",
                   "\x1b[8;40;70t"},
        // The user chose another size meanwhile: that one stays.
        WindowCase{"UserChoseAnotherSize", "xterm-256color", 24, 80, {{30, 100}}, "\x1b[8;25;80t",
                   ""},
        // A signal's end gives the size back as well.
        WindowCase{"EndedBySignal", "xterm-256color", 24, 80, {{25, 80}}, "\x1b[8;25;80t",
                   "\x1b[8;24;80t", true},
        WindowCase{"LargeEnough", "xterm-256color", 25, 80, std::nullopt, "", ""},
        // Where the window does not resize the request would be noise.
        WindowCase{"NotXterm", "screen", 24, 80, {{25, 80}}, "", ""},
        // konsole takes the request for 25 rows but its window stays 24 high.
        WindowCase{"Konsole", "xterm-256color", 24, 80, {{25, 80}}, "", "", false,
                   {{"KONSOLE_VERSION", "230805"}}}),
    [](const auto& info) { return std::string(info.param.name); });

// A window that says it is 0 x 0 is drawn for its entry's size, but asked for nothing: the
// give-back would give it a size it never had.
TEST(TerminalE2eSize, AWindowOfNoSizeGetsNoWindowRequest) {
  Flight flight;
  PtyScreen::Options options;
  options.program = kMenu;
  options.directory = flight.dir.path();
  options.rows = 24;  // the entry's own size, which the program takes for the window's
  options.inChild = [] {
    const winsize none{};
    ioctl(STDIN_FILENO, TIOCSWINSZ, &none);
  };
  PtyScreen pty(options);
  ASSERT_TRUE(pty.waitUntil([&] { return pty.rowsRunTogether().find("(it is 80 x 24)") !=
                                         std::string::npos; }))
      << pty.screenText();
  pty.resize(25, 80);
  waitForMainMenu(pty);
  pty.sendFunctionKey(10);
  ASSERT_TRUE(endsWithStatusZero(pty));
  EXPECT_EQ(windowSizeRequests(pty.received()), std::vector<std::string>{});
}

TEST(TerminalE2eSize, LargerTerminalCentresThePicture) {
  Flight flight;
  auto pty = &flight.start({}, {}, 31, 100);
  // (31 - 25) / 2 = 3 rows and (100 - 80) / 2 = 10 columns above and left of the picture.
  ASSERT_TRUE(pty->waitUntil([&] { return pty->textAt(28, 11, 80) == frameRow("╚", "═", "╝"); }))
      << pty->screenText();
  EXPECT_EQ(pty->textAt(4, 11, 80), frameRow("╔", "═", "╗"));
  EXPECT_EQ(pty->textAt(8, 35, 12), "F1:   AREA 1");
  EXPECT_EQ(pty->row(3), std::string(100, ' '));
  EXPECT_EQ(pty->textAt(10, 1, 10), std::string(10, ' '));
  EXPECT_EQ(pty->textAt(10, 91, 10), std::string(10, ' '));

  pty->resize(25, 80);
  waitForMainMenu(*pty);
  EXPECT_EQ(pty->row(1), frameRow("╔", "═", "╗"));
  EXPECT_EQ(pty->textAt(5, 25, 12), "F1:   AREA 1");
}

TEST(TerminalE2eSize, AHugeTerminalCostsNoMoreMemoryThanThePicture) {
  Flight flight;
  auto pty = &flight.start();
  waitForMainMenu(*pty);
  const long before = test::peakMemoryKib(pty->pid());
  // Four million cells: held as cells, they would take tens of megabytes.
  pty->resizeProgramOnly(2000, 2000);
  pty->settle();
  pty->sendFunctionKey(2);  // into an area and back: two more pictures
  pty->settle();
  pty->sendFunctionKey(10);
  pty->settle();
  pty->resize(25, 80);
  waitForMainMenu(*pty);
  EXPECT_LT(test::peakMemoryKib(pty->pid()) - before, 4 * 1024);
  pty->sendFunctionKey(10);
  EXPECT_TRUE(endsWithStatusZero(*pty));
}

TEST(TerminalE2eSize, AResizeIsSeenWithFiveDescriptorsInAll) {
  if (test::kAddressSanitizer) GTEST_SKIP() << "the sanitizer's runtime needs descriptors of its own";
  Flight flight;
  PtyScreen::Options options;
  options.program = MODEMENU_BINARY;
  options.directory = flight.dir.path();
  // Standard input, output and error, the wake-up and one file at a time; nothing inherited
  // (a make's job-server pipes, say) takes a number below the limit.
  options.inChild = [] {
    close_range(3, ~0U, 0);
    const rlimit limit{5, 5};
    setrlimit(RLIMIT_NOFILE, &limit);
  };
  PtyScreen pty(options);
  waitForMainMenu(pty);
  pty.resize(31, 100);
  ASSERT_TRUE(pty.waitUntil([&] { return pty.textAt(4, 11, 80) == frameRow("╔", "═", "╗"); }))
      << pty.screenText();
  pty.sendFunctionKey(10);
  EXPECT_TRUE(endsWithStatusZero(pty));
}

// --- The harness itself ---

TEST(TerminalE2eHarness, SeesSettingsAProgramLeavesChanged) {
  TempDir dir;
  PtyScreen::Options options;
  options.program = "/bin/stty";
  options.args = {"-echo"};
  options.directory = dir.path();
  PtyScreen pty(std::move(options));
  std::optional<int> status = pty.waitForExit();
  ASSERT_TRUE(status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0);
  EXPECT_FALSE(sameTerminalState(pty.terminalState(), pty.initialTerminalState()));
}

// --- Job control ---

// Every cell as the emulator shows it: text and colours, for comparing two pictures.
std::string wholePicture(const PtyScreen& pty) {
  std::ostringstream picture;
  for (int row = 1; row <= pty.rows(); ++row) {
    for (int column = 1; column <= pty.columns(); ++column) {
      const PtyScreen::CellLook cell = pty.cell(row, column);
      picture << cell.text << cell.fg.value_or(-1) << ',' << cell.bg.value_or(-1)
              << (cell.bold ? "b" : "") << (cell.reverse ? "r" : "") << ' ';
    }
    picture << '\n';
  }
  return picture.str();
}

bool stoppedByShell(const PtyScreen& pty) {
  return !pty.alternateScreen() && pty.screenText().find("Stopped") != std::string::npos;
}

struct SuspendCase {
  const char* name;
  bool inLineEntry;
  bool bySignal;  // SIGTSTP sent from outside, else Ctrl-Z typed
};

void PrintTo(const SuspendCase& c, std::ostream* out) { *out << c.name; }

class TerminalE2eSuspend : public ::testing::TestWithParam<SuspendCase> {};

TEST_P(TerminalE2eSuspend, GivesTheTerminalBackStopsAndRepaintsOnResumeWithoutAKey) {
  const SuspendCase& c = GetParam();
  Flight flight;
  auto pty = &flight.startUnderShell();
  if (c.inLineEntry) {
    openTitleEntry(*pty);
    pty->sendKeys("AB");
    ASSERT_TRUE(pty->waitForText("AB"));
  } else {
    waitForMainMenu(*pty);
  }
  pty->settle();
  const pid_t job = pty->foregroundProcessGroup();
  ASSERT_NE(job, pty->pid());  // the menu is the shell's job, not the shell
  if (c.bySignal) {
    kill(job, SIGTSTP);
  } else {
    pty->sendKeys("\x1a");
  }
  ASSERT_TRUE(pty->waitUntil([&] { return stoppedByShell(*pty); })) << pty->screenText();
  pty->settle();
  expectTerminalGivenBack(*pty);

  // Resized while stopped: the picture comes back centred on the new size.
  pty->resize(31, 100);
  pty->sendKeys("fg\r");
  ASSERT_TRUE(pty->waitUntil([&] {
    return pty->alternateScreen() && pty->textAt(28, 11, 80) == frameRow("╚", "═", "╝");
  })) << pty->screenText();
  pty->settle();
  EXPECT_EQ(pty->textAt(4, 11, 80), frameRow("╔", "═", "╗"));
  EXPECT_TRUE(pty->alternateScreen());
  EXPECT_EQ(pty->mouseReporting(), !c.inLineEntry);
  EXPECT_TRUE(pty->keypadApplicationMode());
  EXPECT_FALSE(sameTerminalState(pty->terminalState(), pty->initialTerminalState()));
  if (c.inLineEntry) {
    EXPECT_NE(pty->screenText().find("ENTER NEW MENU TITLE FOR F1"), std::string::npos);
    EXPECT_EQ(pty->textAt(26, 30, 2), "AB") << pty->screenText();
    EXPECT_TRUE(pty->cursorVisible());
    EXPECT_EQ(pty->cursorPosition(), std::make_pair(26, 32));
    pty->sendKeys("C\r");
    ASSERT_TRUE(pty->waitUntil([&] { return flight.dir.read("SUBMENU1.DAT").starts_with("ABC\r\n"); }));
  } else {
    EXPECT_EQ(pty->textAt(8, 35, 12), "F1:   AREA 1");
    EXPECT_FALSE(pty->cursorVisible());
    pty->sendFunctionKey(2);  // the keys act again
    ASSERT_TRUE(pty->waitForText("RETURN TO MAIN MENU")) << pty->screenText();
  }
}

INSTANTIATE_TEST_SUITE_P(
    TerminalE2e, TerminalE2eSuspend,
    ::testing::Values(SuspendCase{"CtrlZOnTheMenu", false, false},
                      SuspendCase{"SignalOnTheMenu", false, true},
                      SuspendCase{"CtrlZInLineEntry", true, false},
                      SuspendCase{"SignalInLineEntry", true, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TerminalE2eSuspend, ResumedInTheBackgroundItTakesNothingUntilTheForeground) {
  Flight flight;
  auto pty = &flight.startUnderShell();
  waitForMainMenu(*pty);
  pty->sendKeys("\x1a");
  ASSERT_TRUE(pty->waitUntil([&] { return stoppedByShell(*pty); })) << pty->screenText();
  pty->settle();  // the shell reads its next line once it has said so
  pty->sendKeys("bg\r");
  ASSERT_TRUE(pty->waitForText("$ bg")) << pty->screenText();
  pty->settle(milliseconds{400});
  expectTerminalGivenBack(*pty);
  EXPECT_EQ(pty->screenText().find("MODE SELECTOR"), std::string::npos);

  pty->sendKeys("fg\r");  // no signal: the job was running
  waitForMainMenu(*pty);
  pty->settle();
  expectTakenOver(*pty);
  pty->sendFunctionKey(10);
  ASSERT_TRUE(pty->waitForText("$ ")) << pty->screenText();
}

// A save waiting for another copy's lock still stops at Ctrl-Z, long before the wait would
// give up, and on resume it goes on with the save.
TEST(TerminalE2eSuspend, CtrlZStopsASaveThatWaitsForTheLock) {
  Flight flight;
  auto pty = &flight.startUnderShell();
  openTitleEntry(*pty);
  test::OtherCopysLock other(LOCK_EX, (flight.dir.path() / "SUBMENU1.DAT").string());
  pty->sendKeys("WAITED\r");
  pty->settle(milliseconds{300});
  EXPECT_FALSE(stoppedByShell(*pty));
  pty->sendKeys("\x1a");
  ASSERT_TRUE(pty->waitUntil([&] { return stoppedByShell(*pty); }, milliseconds{3000}))
      << "not stopped while the save waited: " << pty->screenText();
  pty->settle();
  expectTerminalGivenBack(*pty);
  other.release();
  pty->sendKeys("fg\r");
  ASSERT_TRUE(pty->waitUntil([&] { return flight.dir.read("SUBMENU1.DAT").starts_with("WAITED\r\n"); }))
      << pty->screenText();
  waitForMainMenu(*pty);
  pty->sendFunctionKey(10);
  ASSERT_TRUE(pty->waitForText("$ ")) << pty->screenText();
}

// Started with no job control (an orphaned process group, as this harness starts every
// program), a suspend cannot stop the program: it takes the terminal back at once.
TEST(TerminalE2eSuspend, WithoutJobControlTheMenuComesBackAtOnce) {
  Flight flight;
  auto pty = &flight.start();
  waitForMainMenu(*pty);
  pty->settle();
  const std::string before = wholePicture(*pty);
  for (bool bySignal : {false, true}) {
    SCOPED_TRACE(bySignal ? "SIGTSTP" : "Ctrl-Z");
    if (bySignal) {
      pty->signal(SIGTSTP);
    } else {
      pty->sendKeys("\x1a");
    }
    ASSERT_TRUE(pty->waitUntil([&] { return wholePicture(*pty) == before && pty->alternateScreen(); }));
    pty->settle();
    EXPECT_FALSE(pty->exited());
    EXPECT_EQ(wholePicture(*pty), before);
    expectTakenOver(*pty);
  }
  pty->sendFunctionKey(2);
  ASSERT_TRUE(pty->waitForText("RETURN TO MAIN MENU")) << pty->screenText();
}

TEST(TerminalE2eSuspend, AHostStoppedWithTheMenuKeepsTheTerminalAsItSetIt) {
  Flight flight;
  flight.writeHost("printf 'NAME? '\nread line\necho \"got:$line\" > got.txt\n");
  auto pty = &flight.startUnderShell();
  waitForMainMenu(*pty);
  pty->sendFunctionKey(8);
  ASSERT_TRUE(pty->waitForText("NAME? ")) << pty->screenText();
  pty->sendKeys("\x1a");
  ASSERT_TRUE(pty->waitForText("Stopped")) << pty->screenText();
  pty->settle();
  pty->sendKeys("fg\r");
  pty->settle();
  EXPECT_FALSE(flight.dir.exists("got.txt"));
  // The host reads a line as the shell's terminal gives it: echoed, ended by Enter.
  pty->sendKeys("hello\r");
  // The shell makes the file before the line is written to it.
  ASSERT_TRUE(pty->waitUntil([&] {
    return flight.dir.exists("got.txt") && !flight.dir.read("got.txt").empty();
  })) << pty->screenText();
  EXPECT_EQ(flight.dir.read("got.txt"), "got:hello\n");
  waitForMainMenu(*pty);
  pty->settle();
  expectTakenOver(*pty);
}

// Stopped with its host and resumed in the background (bg), the menu sees the host end while
// the shell holds the terminal: it leaves the terminal to the shell, which is alive and
// was given it by job control, and takes it only when brought back (fg).
TEST(TerminalE2eSuspend, AHostThatEndsInTheBackgroundLeavesTheTerminalToTheShell) {
  Flight flight;
  flight.writeHost("while [ ! -e go ]; do sleep 0.05; done\n");
  auto pty = &flight.startUnderShell();
  waitForMainMenu(*pty);
  pty->sendFunctionKey(8);
  pty->settle();
  pty->sendKeys("\x1a");
  ASSERT_TRUE(pty->waitForText("Stopped")) << pty->screenText();
  pty->settle();
  pty->sendKeys("bg\r");
  ASSERT_TRUE(pty->waitForText("$ bg")) << pty->screenText();
  pty->settle();
  const pid_t shell = pty->foregroundProcessGroup();
  flight.dir.write("go", "");
  pty->settle(milliseconds{600});
  EXPECT_EQ(pty->foregroundProcessGroup(), shell) << "the menu took the terminal from the shell";
  EXPECT_EQ(pty->screenText().find("MODE SELECTOR"), std::string::npos);

  pty->sendKeys("fg\r");
  waitForMainMenu(*pty);
  pty->sendFunctionKey(10);
  ASSERT_TRUE(pty->waitForText("$ ")) << pty->screenText();
}

// --- Taking the terminal back from a host ---

struct LeftoverCase {
  const char* name;
  std::string bytes;  // what the host leaves behind
};

void PrintTo(const LeftoverCase& c, std::ostream* out) { *out << c.name; }

class TerminalE2eLeftovers : public ::testing::TestWithParam<LeftoverCase> {};

TEST_P(TerminalE2eLeftovers, TheNextMenuIsDrawnExactly) {
  Flight flight;
  std::string octal;
  for (unsigned char c : GetParam().bytes) {
    char escaped[8];
    std::snprintf(escaped, sizeof escaped, "\\%03o", c);
    octal += escaped;
  }
  flight.writeHost("printf 'host output'\nprintf '" + octal + "'\n");
  auto pty = &flight.start();
  waitForMainMenu(*pty);
  pty->settle();
  const std::string menu = wholePicture(*pty);
  pty->sendFunctionKey(8);
  ASSERT_TRUE(pty->waitUntil([&] { return wholePicture(*pty) == menu; })) << pty->screenText();
  pty->settle();
  EXPECT_EQ(wholePicture(*pty), menu) << pty->screenText();
  expectTakenOver(*pty);
  // Every row is drawn where it belongs after a change too.
  pty->sendFunctionKey(2);
  ASSERT_TRUE(pty->waitUntil([&] { return framedScreenShows(*pty, "RETURN TO MAIN MENU"); }))
      << pty->screenText();
  EXPECT_EQ(pty->textAt(2, 37, 6), "AREA 2");
  EXPECT_EQ(pty->textAt(5, 5, 21), "F1:   DESCRIPTION 2_1");
}

INSTANTIATE_TEST_SUITE_P(
    TerminalE2e, TerminalE2eLeftovers,
    ::testing::Values(
        LeftoverCase{"ScrollRegion", "\x1b[5;10r"}, LeftoverCase{"AutowrapOff", "\x1b[?7l"},
        LeftoverCase{"InsertMode", "\x1b[4h"}, LeftoverCase{"OriginMode", "\x1b[5;10r\x1b[?6h"},
        LeftoverCase{"LineDrawingSet", "\x1b(0"}, LeftoverCase{"ShiftedOut", "\x1b)0\x0e"},
        LeftoverCase{"AlternateScreenLeft", "\x1b[?1049l"},
        LeftoverCase{"Attributes", "\x1b[1;5;7;31;42m"},
        LeftoverCase{"KeypadMouseAndCursorOff", "\x1b[?1l\x1b[?1000l\x1b[?25l"},
        LeftoverCase{"ReverseScreen", "\x1b[?5h"}, LeftoverCase{"NewlineMode", "\x1b[20h"},
        LeftoverCase{"AllAtOnce",
                     "\x1b[?1049l\x1b[5;10r\x1b[?6h\x1b[?7l\x1b[4h\x1b)0\x0e\x1b(0\x1b[1;7m"
                     "\x1b[?1l\x1b[?1000l\x1b[?5h\x1b[20h"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TerminalE2eHost, NonBlockingInputLeftByTheHostIsPutBack) {
  Flight flight;
  flight.writeHost("perl -e 'use Fcntl; fcntl(STDIN, F_SETFL, O_NONBLOCK) or die'\n"
                   "touch ran\n");
  auto pty = &flight.start();
  waitForMainMenu(*pty);
  ASSERT_FALSE(pty->descriptorFlags() & O_NONBLOCK);
  pty->sendFunctionKey(8);
  ASSERT_TRUE(pty->waitUntil([&] { return flight.dir.exists("ran"); }));
  waitForMainMenu(*pty);
  pty->settle();
  EXPECT_FALSE(pty->descriptorFlags() & O_NONBLOCK);
  pty->sendFunctionKey(10);
  EXPECT_TRUE(endsWithStatusZero(*pty));
  expectTerminalGivenBack(*pty);
}

TEST(TerminalE2eHost, AHostThatKeepsTheForegroundForItselfDoesNotStrandTheMenu) {
  Flight flight;
  // The host becomes a process group of its own, takes the terminal's foreground and ends.
  flight.writeHost("exec perl -MPOSIX -e '$SIG{TTOU} = q(IGNORE); setpgid(0, 0);"
                   " tcsetpgrp(0, getpgrp()) or die; open(F, q(>ran)); close F'\n");
  auto pty = &flight.start();
  waitForMainMenu(*pty);
  pty->sendFunctionKey(8);
  ASSERT_TRUE(pty->waitUntil([&] { return flight.dir.exists("ran"); }));
  waitForMainMenu(*pty);
  EXPECT_EQ(pty->foregroundProcessGroup(), getpgid(pty->pid()));
  pty->sendFunctionKey(10);
  EXPECT_TRUE(endsWithStatusZero(*pty));
  expectTerminalGivenBack(*pty);
}

TEST(TerminalE2eHost, CtrlCAndCtrlBackslashReachOnlyTheHost) {
  Flight flight;
  flight.writeHost("echo started >> runs\nexec sleep 30\n");
  auto pty = &flight.start();
  std::string runs;
  for (const char* key : {"\x03", "\x1c"}) {
    waitForMainMenu(*pty);
    pty->settle();
    pty->sendFunctionKey(8);
    runs += "started\n";
    ASSERT_TRUE(pty->waitUntil([&] {
      return flight.dir.exists("runs") && flight.dir.read("runs") == runs && pty->cursorVisible();
    }));
    pty->settle();
    pty->sendKeys(key);
  }
  waitForMainMenu(*pty);
  EXPECT_EQ(flight.dir.read("runs"), "started\nstarted\n");
  EXPECT_FALSE(pty->exited());
  pty->sendFunctionKey(10);
  EXPECT_TRUE(endsWithStatusZero(*pty));
}

// Keys typed in the same burst as the launching key are the host's: the menu reads no byte
// beyond the key it acts on.
TEST(TerminalE2eHost, KeysTypedAheadOfTheLaunchReachTheHost) {
  Flight flight;
  flight.dir.write("A1_1.MOD", "");
  flight.writeHost("read line\necho \"got:$line\" > got.new\nmv got.new got.txt\n");
  auto pty = &flight.start();
  waitForMainMenu(*pty);
  pty->settle();
  // F1 opens area 1 and F1 there flies its first mode; the line after them is the host's.
  pty->sendKeys("\x1bOP\x1bOPxyz\r");
  ASSERT_TRUE(pty->waitUntil([&] { return flight.dir.exists("got.txt"); })) << pty->screenText();
  EXPECT_EQ(flight.dir.read("got.txt"), "got:xyz\n");
  EXPECT_EQ(flight.dir.read("CF.FS4"), "A1_1    .\r\n");
  waitForMainMenu(*pty);
  pty->settle();
  EXPECT_NE(pty->screenText().find("F1:   AREA 1"), std::string::npos) << pty->screenText();
  pty->sendFunctionKey(10);
  EXPECT_TRUE(endsWithStatusZero(*pty));
}

TEST(TerminalE2eHost, AFatalSignalWhileTheHostRunsGivesTheTerminalBack) {
  Flight flight;
  flight.writeHost("exec sleep 30\n");
  auto pty = &flight.start();
  waitForMainMenu(*pty);
  pty->sendFunctionKey(8);
  ASSERT_TRUE(pty->waitUntil([&] { return pty->cursorVisible(); }));
  pty->settle();
  pty->signal(SIGTERM);
  std::optional<int> status = pty->waitForExit();
  ASSERT_TRUE(status);
  EXPECT_TRUE(WIFSIGNALED(*status) && WTERMSIG(*status) == SIGTERM) << *status;
  expectTerminalGivenBack(*pty);
}

// --- No terminal ---

struct NoTerminalCase {
  const char* name;
  std::string command;  // run by sh -c in the flight directory
  std::map<std::string, std::optional<std::string>> environment;
  std::string message;
};

void PrintTo(const NoTerminalCase& c, std::ostream* out) { *out << c.name; }

class TerminalE2eNoTerminal : public ::testing::TestWithParam<NoTerminalCase> {};

TEST_P(TerminalE2eNoTerminal, OneLineOnStderrExitOneAndNothingOnStdout) {
  const NoTerminalCase& c = GetParam();
  Flight flight;
  auto pty = &flight.startProgram("/bin/sh", {"-c", "exec 2>err.txt; " + c.command}, c.environment);
  std::optional<int> status = pty->waitForExit();
  ASSERT_TRUE(status);
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 1) << *status;
  EXPECT_EQ(flight.dir.read("err.txt"), c.message + "\n");
  if (flight.dir.exists("out.txt")) {
    EXPECT_EQ(flight.dir.read("out.txt"), "");
  }
  // Nothing reached the terminal.
  EXPECT_EQ(pty->screenText().find_first_not_of(" \n"), std::string::npos) << pty->screenText();
  expectTerminalGivenBack(*pty);
}

INSTANTIATE_TEST_SUITE_P(
    TerminalE2e, TerminalE2eNoTerminal,
    ::testing::Values(
        NoTerminalCase{"InputNotATerminal", kMenu + " </dev/null", {},
                       "modemenu: standard input is not a terminal"},
        NoTerminalCase{"OutputNotATerminal", kMenu + " >out.txt", {},
                       "modemenu: standard output is not a terminal"},
        NoTerminalCase{"NoSession", "setsid " + kMenu + " </dev/null >out.txt", {},
                       "modemenu: standard input is not a terminal"},
        NoTerminalCase{"UnknownType", kMenu, {{"TERM", "no-such-terminal"}},
                       "modemenu: unknown terminal type \"no-such-terminal\""},
        NoTerminalCase{"EmptyType", kMenu, {{"TERM", ""}}, "modemenu: TERM is not set"},
        NoTerminalCase{"NoType", kMenu, {{"TERM", std::nullopt}},
                       "modemenu: TERM is not set"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TerminalE2eNoTerminal, OptionsAreStillAnswered) {
  Flight flight;
  auto pty = &flight.startProgram("/bin/sh", {"-c", kMenu + " --version </dev/null >out.txt"},
                                 {{"TERM", std::nullopt}});
  EXPECT_TRUE(endsWithStatusZero(*pty));
  EXPECT_TRUE(flight.dir.read("out.txt").starts_with("modemenu ")) << flight.dir.read("out.txt");
}

// --- The last screen ---

TEST(TerminalE2eLastScreen, F10WithoutAnAlternateScreenLeavesItClear) {
  Flight flight;
  auto pty = &flight.start({}, {{"TERM", "linux"}});
  waitForMainMenu(*pty);
  EXPECT_FALSE(pty->alternateScreen());
  pty->sendFunctionKey(10);
  EXPECT_TRUE(endsWithStatusZero(*pty));
  EXPECT_EQ(pty->screenText().find_first_not_of(" \n"), std::string::npos) << pty->screenText();
  EXPECT_EQ(pty->cursorPosition(), std::make_pair(1, 1));
  expectTerminalGivenBack(*pty);
}

// A terminal that ignores the switch to the alternate screen (GNU screen's default): the
// shell gets an empty screen in the terminal's own colours, the cursor at its top.
TEST(TerminalE2eLastScreen, F10WhereTheAlternateScreenIsIgnoredLeavesItClearInItsColours) {
  Flight flight;
  PtyScreen::Options options;
  options.program = kMenu;
  options.directory = flight.dir.path();
  options.alternateScreen = false;
  PtyScreen pty(options);
  waitForMainMenu(pty);
  EXPECT_EQ(pty.cell(1, 1).bg, ansi::Black);
  pty.sendFunctionKey(10);
  EXPECT_TRUE(endsWithStatusZero(pty));
  EXPECT_EQ(pty.screenText().find_first_not_of(" \n"), std::string::npos) << pty.screenText();
  for (int row = 1; row <= pty.rows(); ++row) {
    for (int column = 1; column <= pty.columns(); ++column) {
      ASSERT_EQ(pty.cell(row, column).bg, std::nullopt) << row << "," << column;
    }
  }
  EXPECT_EQ(pty.cursorPosition(), std::make_pair(1, 1));
  expectTerminalGivenBack(pty);
}

TEST(TerminalE2eLastScreen, BreakStaysInSightWithOrWithoutAnAlternateScreen) {
  for (const char* term : {"xterm-256color", "linux"}) {
    SCOPED_TRACE(term);
    Flight flight;
    const bool linux = std::string(term) == "linux";
    auto pty = &flight.start({}, {{"TERM", term}});
    openTitleEntry(*pty, linux ? "\x1b[[A" : "");  // the console's own F1
    pty->sendKeys("AB\x03");
    EXPECT_TRUE(endsWithStatusZero(*pty));
    expectTerminalGivenBack(*pty);
    if (linux) {
      // The picture stays as the line entry left it; the shell goes on on the next row.
      EXPECT_EQ(pty->textAt(23, 20, 9), "AB*Break*") << pty->screenText();
      EXPECT_EQ(pty->cursorPosition(), std::make_pair(24, 1));
    } else {
      EXPECT_EQ(pty->row(1).substr(0, 7), "*Break*") << pty->screenText();
      EXPECT_EQ(pty->cursorPosition(), std::make_pair(2, 1));
    }
  }
}

}  // namespace
}  // namespace modemenu::test
