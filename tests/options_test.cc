// The command line's options and NO_COLOR: which word or option decides, what each answer
// says and where it goes.

#include <gtest/gtest.h>

#include <sstream>

#include "startup/command_line.h"
#include "test_support.h"

namespace modemenu {
namespace {

using Request = CommandLine::Request;

// Feeds lists of words to readCommandLine and compares each parsed field, then hands such results
// to answerOption and checks the status it returns and the text it leaves in two strings. The
// tests are mostly tables walked by a loop, with the row's words put in the trace so that a
// failure names its row. Tests that give no directory work on the current one, which a TempDir
// supplies while it lives. The last test starts from a command tail instead and follows the
// settings through withNoColor.
struct CommandCase {
  std::vector<std::string> words;
  Request request;
  // The start-up words joined by single blanks, from both sides of an option that takes none: "M",
  // "--bogus", "--help", "3" gives "M 3".
  std::string word;
  // The option that decided, without its value: "--check=flight" gives "--check". An unknown one
  // is kept whole, as "--help=x" is, and it is empty when the menu is requested.
  std::string option;
  bool plain = false;  // --plain says how the menu runs and is no request of its own
};

TEST(CommandLineOptions, OptionsStartWithADashTheFirstOneDecidesAndTwoDashesEndThem) {
  // The rows fix a precedence: an unknown option wins even after a known one, and two known
  // actions give TwoActions with the first in `option`. Words after --check or --fly stay out of
  // `word`, whereas the "3" after --last goes into it.
  const CommandCase cases[] = {
      {{}, Request::Menu, "", ""},
      {{"m", "3"}, Request::Menu, "m 3", ""},
      {{"", "M3"}, Request::Menu, " M3", ""},  // joined as before; commandTail drops the blank
      {{"-"}, Request::Menu, "-", ""},
      {{"--help"}, Request::Help, "", "--help"},
      {{"-h"}, Request::Help, "", "-h"},
      {{"M3", "--version"}, Request::Version, "M3", "--version"},
      {{"-V", "--help"}, Request::TwoActions, "", "-V"},
      {{"--check", "--list"}, Request::TwoActions, "", "--check"},
      {{"--version", "--bogus"}, Request::UnknownOption, "", "--bogus"},
      {{"--help", "--bogus"}, Request::UnknownOption, "", "--bogus"},
      {{"M", "--bogus", "--help", "3"}, Request::UnknownOption, "M 3", "--bogus"},
      {{"-3"}, Request::UnknownOption, "", "-3"},
      {{"--", "-3"}, Request::Menu, "-3", ""},
      {{"M", "--", "--help", "--"}, Request::Menu, "M --help --", ""},
      {{"--"}, Request::Menu, "", ""},
      {{"--HELP"}, Request::UnknownOption, "", "--HELP"},
      {{"-hV"}, Request::UnknownOption, "", "-hV"},
      {{"--check", "flight"}, Request::Check, "", "--check"},
      {{"a b", "--list"}, Request::List, "a b", "--list"},
      {{"--check=flight"}, Request::Check, "", "--check"},
      {{"--list=a=b"}, Request::List, "", "--list"},
      {{"--init"}, Request::Init, "", "--init"},
      {{"--init=new"}, Request::Init, "", "--init"},
      {{"--help=x"}, Request::UnknownOption, "", "--help=x"},
      {{"--check="}, Request::Check, "", "--check"},
      // The start-up word goes before an option that takes the words after it.
      {{"M", "--check"}, Request::Check, "M", "--check"},
      {{"--fly", "2", "3"}, Request::Fly, "", "--fly"},
      {{"M3", "--fly", "CIRCUIT"}, Request::Fly, "M3", "--fly"},
      {{"--last", "3"}, Request::Last, "3", "--last"},
      {{"--fly", "--last"}, Request::TwoActions, "", "--fly"},
      {{"--fly=CIRCUIT"}, Request::UnknownOption, "", "--fly=CIRCUIT"},
      {{"--plain"}, Request::Menu, "", "", true},
      {{"M3", "--plain"}, Request::Menu, "M3", "", true},
      {{"--plain", "--check", "dir"}, Request::Check, "", "--check", true},
      {{"--", "--plain"}, Request::Menu, "--plain", ""},
      {{"--plain=yes"}, Request::UnknownOption, "", "--plain=yes"},
  };
  for (const CommandCase& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.words));
    const CommandLine line = readCommandLine(c.words);
    EXPECT_EQ(line.request, c.request);
    EXPECT_EQ(line.word, c.word);
    EXPECT_EQ(line.option, c.option);
    // Rows that leave `plain` out expect false, so this also shows that no other option turns it
    // on.
    EXPECT_EQ(line.plain, c.plain);
  }
  // The word before the option is not an operand, even for an option that accepts one.
  EXPECT_EQ(readCommandLine({"a b", "--list"}).operands, std::vector<std::string>{});
  // Position decides, not text: the first "3" is the start-up word and the last one is an operand
  // of --fly.
  EXPECT_EQ(readCommandLine({"3", "--fly", "2", "3"}).operands,
            (std::vector<std::string>{"2", "3"}));
  // The value after the equals sign comes first, ahead of the words that follow.
  EXPECT_EQ(readCommandLine({"--check=x", "y"}).operands, (std::vector<std::string>{"x", "y"}));
  // With two actions `option` keeps the first and this the second, the order in which the error
  // message names them.
  EXPECT_EQ(readCommandLine({"--check", "--list"}).otherOption, "--list");
}

TEST(CommandLineOptions, EachAnswerGoesToItsStreamWithItsStatus) {
  struct Case {
    std::vector<std::string> words;
    // nullopt means there was no option to answer, as for "M3", and then both streams stay empty.
    std::optional<int> status;
    std::string out;  // the start of what is written there
    std::string err;
  };
  // Status 2 marks a command line that is wrong in itself, 1 a directory that cannot be entered,
  // and 0 an answer given.
  const Case cases[] = {
      {{"M3"}, std::nullopt, "", ""},
      {{"--help"}, 0, "Usage: modemenu [WORD]\n", ""},
      {{"-h"}, 0, "Usage: modemenu [WORD]\n", ""},
      {{"--version"}, 0, std::string("modemenu ") + MODEMENU_VERSION + "\n", ""},
      {{"-V"}, 0, std::string("modemenu ") + MODEMENU_VERSION + "\n", ""},
      {{"--x"}, 2, "", "modemenu: unknown option '--x'; see 'modemenu --help'\n"},
      {{"--check", "a", "b"}, 2, "",
       "modemenu: --check takes one directory at most; see 'modemenu --help'\n"},
      {{"--check", "--list"}, 2, "",
       "modemenu: --check and --list cannot go together; see 'modemenu --help'\n"},
      {{"--version", "-h"}, 2, "",
       "modemenu: --version and -h cannot go together; see 'modemenu --help'\n"},
      {{"--version", "--bogus"}, 2, "",
       "modemenu: unknown option '--bogus'; see 'modemenu --help'\n"},
      {{"--init", "a", "b"}, 2, "",
       "modemenu: --init takes one directory at most; see 'modemenu --help'\n"},
      {{"--check=/nonexistent/flight"}, 1, "",
       "modemenu: cannot enter /nonexistent/flight: No such file or directory\n"},
      {{"--list", "/nonexistent/flight"}, 1, "",
       "modemenu: cannot enter /nonexistent/flight: No such file or directory\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.words));
    std::string out, err;
    EXPECT_EQ(answerOption(readCommandLine(c.words), out, err), c.status);
    EXPECT_EQ(out.substr(0, c.out.size()), c.out);
    // An empty expectation is a prefix of any text, so the comparison above would pass whatever
    // was written.
    if (c.out.empty()) {
      EXPECT_EQ(out, "");
    }
    EXPECT_EQ(err, c.err);
  }
}

// However many problems or unreadable areas there are, the status is 1, as scripts test it.
TEST(CommandLineOptions, CheckAndListExitWithZeroOrOne) {
  for (const bool sound : {true, false}) {
    test::TempDir dir;
    if (sound) test::writeSampleMenus(dir);  // the mode files are missing all the same
    for (const char* option : {"--check", "--list"}) {
      SCOPED_TRACE(std::string(option) + (sound ? " over seven areas" : " over no area file"));
      std::string out, err;
      // Only --list over the sample menus succeeds: --check finds their mode files missing, and
      // without area files both options give 1. The string_view makes this compare characters
      // rather than pointers.
      const int expected = (sound && std::string_view(option) == "--list") ? 0 : 1;
      EXPECT_EQ(answerOption(readCommandLine({option}), out, err), expected);
    }
  }
}

// The word before --check is the start-up word: the current directory is checked, and for
// the version that the word chooses.
TEST(CommandLineOptions, TheWordBeforeCheckChoosesTheVersionItChecks) {
  test::TempDir dir;
  test::writeSampleMenus(dir);
  // With an executable FS4 and a mode file for each sample entry, version 4 has nothing left to
  // report, so the missing FS3 is the only possible difference between the rows.
  dir.write("FS4", "#!/bin/sh\n");
  ::chmod((dir.path() / "FS4").c_str(), 0755);
  for (int area = 1; area <= kAreaCount; ++area) {
    for (const ModeEntry& entry : test::sampleSubmenu(area).entries) {
      dir.write(entry.modeFileName + ".MOD", "mode");
    }
  }
  struct Case {
    std::vector<std::string> words;
    int status;
    std::string out;
  };
  for (const Case& c : {Case{{"--check"}, 0, ""}, Case{{"M", "--check"}, 0, ""},
                        Case{{"M3", "--check"}, 1, "FS3: the host is neither here nor on PATH\n"}}) {
    SCOPED_TRACE(::testing::PrintToString(c.words));
    std::string out, err;
    EXPECT_EQ(answerOption(readCommandLine(c.words), out, err), c.status);
    // Findings are the answer, not an error: they go to the output even with status 1, and the
    // error text stays empty.
    EXPECT_EQ(out, c.out);
    EXPECT_EQ(err, "");
  }
}

TEST(CommandLineOptions, HelpNamesTheWordTheKeysTheFilesAndTheHost) {
  std::string out, err;
  answerOption(readCommandLine({"--help"}), out, err);
  // The "\\t" entry looks for a backslash and a letter t as the reader sees them, not for a tab
  // character.
  for (const char* part : {"first letter M", "last character 3", "NO_COLOR", "F10", "Alt",
                           "Esc", "click", "SUBMENU1.DAT", "CF.FS4", ".MOD", "FS4",
                           "current directory", "PATH", "without a shell", "-h, --help",
                           "-V, --version", "--check [DIR]", "--list [DIR]", "\\t",
                           "--init [DIR]", "CR LF", "........", "deleted", "examples/demo",
                           "--check=DIR", "--fly AREA KEY", "--fly NAME", "--last",
                           "what --fly takes"}) {
    EXPECT_NE(out.find(part), std::string::npos) << part;
  }
  std::istringstream lines(out);
  // The limit counts bytes without the newline, so a character outside ASCII would use up more
  // than one of the 80.
  for (std::string line; std::getline(lines, line);) EXPECT_LE(line.size(), 80u) << line;
}

TEST(NoColor, ANonEmptyValueGivesMonochromeAndLeavesTheVersionAlone) {
  struct Case {
    const char* tail;
    // A null pointer stands for an unset variable, as distinct from one set to the empty string;
    // neither changes the display.
    const char* noColor;
    DisplayMode displayMode;
    int version;
  };
  constexpr DisplayMode kColour = DisplayMode::Colour, kMono = DisplayMode::Monochrome;
  // "M3" and "M" are monochrome by their word alone, so an unset or empty NO_COLOR must not bring
  // colour back.
  for (const Case& c : {Case{"", nullptr, kColour, 4}, Case{"", "", kColour, 4},
                        Case{"", "1", kMono, 4}, Case{"3", "yes", kMono, 3},
                        Case{"M3", nullptr, kMono, 3}, Case{"M", "", kMono, 4}}) {
    // The null case needs its own text, since appending a null pointer to a std::string is
    // undefined.
    SCOPED_TRACE(std::string(c.tail) + " NO_COLOR=" + (c.noColor ? c.noColor : "(unset)"));
    // The word is read first and NO_COLOR applied to its result: "3" gives version 3 in colour,
    // then "yes" changes only the display mode.
    const StartupSettings settings = withNoColor(settingsFromCommandTail(c.tail), c.noColor);
    EXPECT_EQ(settings.displayMode, c.displayMode);
    EXPECT_EQ(settings.simulatorVersion, c.version);
  }
}

}  // namespace
}  // namespace modemenu
