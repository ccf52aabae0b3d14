// The table of terminal features: which family a terminal is taken for, and what each family
// is given beyond, or instead of, its terminfo entry.

#include "console/terminal/terminal_features.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "test_support.h"

namespace modemenu {
namespace {

using enum TerminalFamily;

// An entry of 8 colours addressed by ECMA-48 sequences, with a mouse and no cursor shapes:
// what xterm's own entry, rxvt's and screen's have in common.
void fillPlainEntry(terminfo::Capabilities& caps) {
  // %i makes the zero-based row and column one-based: row 4, column 9 comes out as ESC [5;10H.
  caps.cup = "\x1b[%i%p1%d;%p2%dH";
  caps.setaf = "\x1b[3%p1%dm";
  caps.setab = "\x1b[4%p1%dm";
  caps.colors = 8;
  caps.kmous = "\x1b[M";
  caps.bce = true;
}

TerminalIdentity identity(std::string term) {
  TerminalIdentity id;
  id.term = std::move(term);
  return id;
}

TEST(TerminalFeatures, TheFamilyComesFromTermThenTheEmulatorsOwnVariable) {
  struct Case {
    const char* what;
    TerminalIdentity id;
    TerminalFamily family;
  };
  using Flag = bool TerminalIdentity::*;
  // Takes the flags as pointers to members, so a row of the table can list the variables that
  // count as set. Flags left out stay as identity() gives them.
  auto with = [](std::string term, std::initializer_list<Flag> flags) {
    TerminalIdentity id = identity(std::move(term));
    for (Flag flag : flags) id.*flag = true;
    return id;
  };
  using I = TerminalIdentity;
  // The rows fix an order of precedence. A tmux or screen name beats konsoleVersion, since a
  // multiplexer draws the screen itself and only inherits that variable; the tmux flag then turns
  // a screen name into Tmux. For an xterm name the emulators' flags decide, xtermVersion before
  // vteVersion, and Xterm is left when none is set. A bare prefix is not enough: st-256color is
  // St, stterm is Other.
  const Case cases[] = {
      {"xterm", with("xterm-256color", {&I::xtermVersion}), Xterm},
      {"xterm started from a VTE terminal", with("xterm", {&I::xtermVersion, &I::vteVersion}),
       Xterm},
      {"an unknown emulator calling itself xterm", identity("xterm-256color"), Xterm},
      {"xfce4-terminal", with("xterm-256color", {&I::vteVersion}), Vte},
      {"konsole", with("xterm-256color", {&I::konsoleVersion}), Konsole},
      {"konsole by its own entry", identity("konsole-256color"), Konsole},
      {"mlterm", with("xterm", {&I::mlterm}), Mlterm},
      {"urxvt", identity("rxvt-unicode-256color"), Rxvt},
      {"st", identity("st-256color"), St},
      {"putty", identity("putty-256color"), Putty},
      {"tmux by its own entry", identity("tmux-256color"), Tmux},
      {"tmux as screen", with("screen-256color", {&I::tmux}), Tmux},
      {"tmux inside konsole", with("tmux-256color", {&I::konsoleVersion, &I::tmux}), Tmux},
      {"GNU screen", identity("screen.xterm-256color"), Screen},
      {"GNU screen inside konsole", with("screen", {&I::konsoleVersion}), Screen},
      {"the Linux console", identity("linux"), Linux},
      {"a VT100", identity("vt100"), Other},
      {"a name that starts like one", identity("stterm"), Other},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(familyOf(c.id), c.family) << c.what;
  }
}

TEST(TerminalFeatures, TheIdentityIsReadFromTheVariablesTheTerminalsSet) {
  struct Case {
    const char* variable;
    bool TerminalIdentity::*flag;
  };
  const Case cases[] = {{"XTERM_VERSION", &TerminalIdentity::xtermVersion},
                        {"KONSOLE_VERSION", &TerminalIdentity::konsoleVersion},
                        {"VTE_VERSION", &TerminalIdentity::vteVersion},
                        {"MLTERM", &TerminalIdentity::mlterm},
                        {"TMUX", &TerminalIdentity::tmux}};
  // An empty variable counts as none, whatever the tests' own terminal set.
  std::vector<std::unique_ptr<test::ScopedVariable>> emptied;
  // All five are emptied before the first check and stay so to the end of the test. The pointers
  // let the vector grow without destroying a guard, which would put the old value back early.
  for (const Case& c : cases) {
    emptied.push_back(std::make_unique<test::ScopedVariable>(c.variable, ""));
  }
  test::ScopedVariable term("TERM", "xterm-256color");
  test::ScopedVariable version("TERM_PROGRAM_VERSION", "3.3a");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.variable);
    EXPECT_FALSE(TerminalIdentity::fromEnvironment().*c.flag);
    // Ends with the round and puts back the empty value, so the next variable is again checked
    // alone.
    test::ScopedVariable set(c.variable, "1");
    EXPECT_TRUE(TerminalIdentity::fromEnvironment().*c.flag);
  }
  EXPECT_EQ(TerminalIdentity::fromEnvironment().term, "xterm-256color");
  EXPECT_EQ(TerminalIdentity::fromEnvironment().termProgramVersion, "3.3a");
}

// Every family gets the same entry, so a difference between rows can come only from the identity.
TEST(TerminalFeatures, EachFamilyOnAPlainEntryOfEightColours) {
  struct Case {
    const char* what;
    TerminalIdentity id;
    int colours;
    bool cursorShapes;  // CSI Ps SP q, given back by CSI 0 SP q
    bool resizesWindow;
  };
  auto konsole = identity("xterm-256color");
  konsole.konsoleVersion = true;
  auto vte = identity("xterm-256color");
  vte.vteVersion = true;
  auto mlterm = identity("xterm");
  mlterm.mlterm = true;
  const Case cases[] = {
      {"xterm", identity("xterm"), 16, true, true},
      {"VTE", vte, 16, true, true},
      {"konsole: the window keeps its height", konsole, 16, true, false},
      {"urxvt: CSI 0 SP q is a blinking block", identity("rxvt-unicode"), 16, false, false},
      {"mlterm: CSI 0 SP q is a blinking block", mlterm, 16, false, true},
      {"st", identity("st"), 16, true, false},
      {"putty", identity("putty"), 16, false, false},
      {"tmux", identity("tmux"), 16, true, false},
      {"GNU screen", identity("screen"), 16, false, false},
      {"the Linux console: bright by bold", identity("linux"), 8, false, false},
      {"an unknown terminal", identity("ansi"), 8, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    terminfo::Capabilities caps;
    fillPlainEntry(caps);
    const TerminalFeatures f = featuresOf(c.id, caps);
    EXPECT_EQ(f.colours, c.colours);
    // Holds because the entry has just 8 colours: the other 8 have to be reached by SGR. With an
    // entry of 256, as in the next test, colours is 16 and brightBySgr false.
    EXPECT_EQ(f.brightBySgr, c.colours == 16);
    EXPECT_EQ(f.cursorShape, c.cursorShapes ? "\x1b[%p1%d q" : "");
    EXPECT_EQ(f.cursorShapeReset, c.cursorShapes ? "\x1b[0 q" : "");
    EXPECT_EQ(f.resizesWindow, c.resizesWindow);
    EXPECT_TRUE(f.ecma48Modes);
    EXPECT_TRUE(f.erasesInColour);
    // The entry has kmous but no XM, so this string stands in. Parameter 1 takes the %t branch and
    // gives ESC [?1000h, 0 the %e branch and gives ESC [?1000l.
    EXPECT_EQ(f.mouseReporting, "\x1b[?1000%?%p1%{1}%=%th%el%;");
    EXPECT_TRUE(f.repeatWorks);
  }
}

TEST(TerminalFeatures, TheEntrysOwnStringsComeFirst) {
  terminfo::Capabilities caps;
  fillPlainEntry(caps);
  caps.Ss = "\x1b[%p1%d q";
  caps.Se = "\x1b[2 q";
  caps.XM = "\x1b[?1006;1000%?%p1%{1}%=%th%el%;";
  caps.colors = 256;
  caps.bce = false;
  // On a plain entry this family gets no cursor shapes, so the ones found here must come from the
  // entry. Its 256 colours still count as 16.
  const TerminalFeatures urxvt = featuresOf(identity("rxvt-unicode-256color"), caps);
  EXPECT_EQ(urxvt.cursorShape, caps.Ss);
  EXPECT_EQ(urxvt.cursorShapeReset, caps.Se) << "a shape the entry can reset is used anywhere";
  EXPECT_EQ(urxvt.mouseReporting, caps.XM);
  EXPECT_EQ(urxvt.colours, 16);
  EXPECT_FALSE(urxvt.brightBySgr) << "the entry's own colour strings reach the bright ones";
  EXPECT_FALSE(urxvt.erasesInColour);

  // With Ss left but Se gone, the family decides: xterm falls back on CSI 0 SP q, while
  // rxvt-unicode, where that sequence is a blinking block, loses the shape as well.
  caps.Se.clear();
  EXPECT_EQ(featuresOf(identity("xterm"), caps).cursorShapeReset, "\x1b[0 q");
  EXPECT_EQ(featuresOf(identity("rxvt-unicode"), caps).cursorShape, "")
      << "a shape that cannot be given back is never set";
}

TEST(TerminalFeatures, WhatAnEntryLacksStaysLacking) {
  terminfo::Capabilities caps;
  fillPlainEntry(caps);
  caps.kmous.clear();
  // No %i and no ESC [ here: each coordinate is sent as one character, 32 added, so row 4, column
  // 9 is ESC = $ ).
  caps.cup = "\x1b=%p1%' '%+%c%p2%' '%+%c";  // a VT52's cursor address
  // setab stays, so half a pair is shown to count as no colours at all.
  caps.setaf.clear();
  EXPECT_EQ(featuresOf(identity("xterm"), caps).colours, 0) << "no colour strings";
  EXPECT_EQ(featuresOf(identity("xterm"), caps).mouseReporting, "") << "no mouse";
  EXPECT_FALSE(featuresOf(identity("xterm"), caps).ecma48Modes);
  caps.setf = "\x1b[3%p1%dm";
  caps.setb = "\x1b[4%p1%dm";
  EXPECT_EQ(featuresOf(identity("xterm"), caps).colours, 16) << "the older pair of strings";
  caps.colors = 2;
  EXPECT_EQ(featuresOf(identity("xterm"), caps).colours, 0);
}

TEST(TerminalFeatures, RepeatWorksButOnTheVersionsThatRepeatTheWrongCharacter) {
  terminfo::Capabilities caps;
  fillPlainEntry(caps);
  struct Case {
    const char* term;
    const char* version;
    bool insideTmux;  // TMUX set
    bool works;
  };
  for (const Case& c : {Case{"tmux-256color", "3.3a", true, false},
                        Case{"tmux-256color", "3.4", true, true}, Case{"xterm", "3.3a", false, true},
                        Case{"xterm-256color", "3.3a", true, false},
                        Case{"xterm-256color", "3.4", true, true}}) {
    // The version counts only inside tmux: 3.3a with the flag set turns repeat off even under an
    // xterm name, while the same 3.3a without the flag leaves it on. At 3.4 it is on under both
    // names.
    TerminalIdentity id = identity(c.term);
    id.termProgramVersion = c.version;
    id.tmux = c.insideTmux;
    EXPECT_EQ(featuresOf(id, caps).repeatWorks, c.works) << c.term << ' ' << c.version;
  }
}

}  // namespace
}  // namespace modemenu
