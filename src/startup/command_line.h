#pragma once

// The words of the command line: the options of our own, each a word that starts with
// "--", and the start-up word that all the other words make together.

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "screens/session.h"

namespace modemenu {

struct CommandLine {
  enum class Request { Menu, Help, Version, UnknownOption };
  Request request = Request::Menu;
  // The words that are no options, joined with single blanks: the text after the program
  // name that the start-up rules read.
  std::string word;
  std::string unknownOption;  // the option as given, for UnknownOption
};

// `words` are the arguments after the program name. The first option decides the request.
CommandLine readCommandLine(const std::vector<std::string>& words);

// Answers a request other than Menu on `out` (or `err` for an unknown option) and gives
// the program's exit status: 0 for help and version, 2 for an unknown option. None when the
// menu is to run.
std::optional<int> answerOption(const CommandLine& line, std::ostream& out, std::ostream& err);

// NO_COLOR set to a non-empty text (`noColor`, as getenv gives it, null when unset) makes
// the profile monochrome whatever the word says; it never makes one colour.
StartupSettings withNoColor(StartupSettings settings, const char* noColor);

}  // namespace modemenu
