// The command line's options and NO_COLOR: which word or option decides, what each answer
// says and where it goes.

#include <gtest/gtest.h>

#include <sstream>

#include "startup/command_line.h"
#include "test_support.h"

namespace modemenu {
namespace {

using Request = CommandLine::Request;

struct CommandCase {
  std::vector<std::string> words;
  Request request;
  std::string word;
  std::string unknownOption;
};

TEST(CommandLineOptions, OptionsStartWithTwoDashesAndTheFirstOneDecides) {
  const CommandCase cases[] = {
      {{}, Request::Menu, "", ""},
      {{"m", "3"}, Request::Menu, "m 3", ""},
      {{"", "M3"}, Request::Menu, " M3", ""},  // joined as before; commandTail drops the blank
      {{"-3"}, Request::Menu, "-3", ""},
      {{"--help"}, Request::Help, "", ""},
      {{"M3", "--version"}, Request::Version, "M3", ""},
      {{"--help", "--bogus"}, Request::Help, "", ""},
      {{"M", "--bogus", "--help", "3"}, Request::UnknownOption, "M 3", "--bogus"},
      {{"--"}, Request::UnknownOption, "", "--"},
      {{"--HELP"}, Request::UnknownOption, "", "--HELP"},
  };
  for (const CommandCase& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.words));
    const CommandLine line = readCommandLine(c.words);
    EXPECT_EQ(line.request, c.request);
    EXPECT_EQ(line.word, c.word);
    EXPECT_EQ(line.unknownOption, c.unknownOption);
  }
}

TEST(CommandLineOptions, EachAnswerGoesToItsStreamWithItsStatus) {
  struct Case {
    std::vector<std::string> words;
    std::optional<int> status;
    std::string out;  // the start of what is written there
    std::string err;
  };
  const Case cases[] = {
      {{"M3"}, std::nullopt, "", ""},
      {{"--help"}, 0, "Usage: modemenu [--help] [--version] [WORD]\n", ""},
      {{"--version"}, 0, std::string("modemenu ") + MODEMENU_VERSION + "\n", ""},
      {{"--x"}, 2, "", "modemenu: unknown option '--x'; see 'modemenu --help'\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.words));
    std::ostringstream out, err;
    EXPECT_EQ(answerOption(readCommandLine(c.words), out, err), c.status);
    EXPECT_EQ(out.str().substr(0, c.out.size()), c.out);
    if (c.out.empty()) {
      EXPECT_EQ(out.str(), "");
    }
    EXPECT_EQ(err.str(), c.err);
  }
}

TEST(CommandLineOptions, HelpNamesTheWordTheKeysTheFilesAndTheHost) {
  std::ostringstream out, err;
  answerOption(readCommandLine({"--help"}), out, err);
  for (const char* part : {"first letter M", "last character 3", "NO_COLOR", "F10", "Alt",
                           "Esc", "click", "SUBMENU1.DAT", "CF.FS4", ".MOD", "FS4",
                           "current directory", "PATH", "without a shell"}) {
    EXPECT_NE(out.str().find(part), std::string::npos) << part;
  }
  std::istringstream lines(out.str());
  for (std::string line; std::getline(lines, line);) EXPECT_LE(line.size(), 80u) << line;
}

TEST(NoColor, ANonEmptyValueGivesMonochromeAndLeavesTheVersionAlone) {
  struct Case {
    const char* tail;
    const char* noColor;
    std::string displayMode;
    int version;
  };
  for (const Case& c : {Case{"", nullptr, "C", 4}, Case{"", "", "C", 4}, Case{"", "1", "", 4},
                        Case{"3", "yes", "", 3}, Case{"M3", nullptr, "", 3},
                        Case{"M", "", "", 4}}) {
    SCOPED_TRACE(std::string(c.tail) + " NO_COLOR=" + (c.noColor ? c.noColor : "(unset)"));
    const StartupSettings settings = withNoColor(settingsFromCommandTail(c.tail), c.noColor);
    EXPECT_EQ(settings.displayMode, c.displayMode);
    EXPECT_EQ(settings.simulatorVersion, c.version);
  }
}

}  // namespace
}  // namespace modemenu
