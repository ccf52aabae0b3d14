#pragma once

// The words of the command line: the options of our own, each a word that starts with "-"
// (up to a word "--", which ends them), and the start-up word that all the other words
// make together.

#include <optional>
#include <string>
#include <vector>

#include "screens/session.h"

namespace modemenu {

struct CommandLine {
  enum class Request {
    Menu, Help, Version, Check, List, Init, Fly, Last, TwoActions, UnknownOption
  };
  Request request = Request::Menu;
  // The words after an option that takes them, as given: the directory of Check, List and
  // Init, the area and key or the mode of Fly.
  std::vector<std::string> operands;
  // Every other word that is no option, joined with single blanks: the text after the
  // program name that the start-up rules read.
  std::string word;
  std::string option;  // the option as given (without =DIR), for every request but Menu
  std::string otherOption;  // the second of TwoActions
  bool plain = false;  // --plain: the menu in the line mode
};

// `words` are the arguments after the program name. The first option decides the request;
// a second one is TwoActions, and an option we do not know anywhere is UnknownOption.
// --check, --list and --init take their directory as the next word or after "="; --fly
// takes the words after it.
CommandLine readCommandLine(const std::vector<std::string>& words);

// Answers a request other than Menu, appending to `out` and `err` what belongs on the
// standard output and the standard error, and gives the program's exit
// status: 0 for help and version; for --check 0 without problems and 1 with; for --list
// 0, or 1 when an area does not read whole or the directory cannot be entered; for --init
// 0, or 1 when nothing could be made; 2 for an unknown option, two options that act, a
// second directory or words that --fly cannot read. For --fly the host's status, or 1 when no host starts; for --last 0,
// or 1 when no mode is selected. None when the menu is to run. --check and --list
// change the current directory to the one named.
std::optional<int> answerOption(const CommandLine& line, std::string& out, std::string& err);

// NO_COLOR set to a non-empty text (`noColor`, as getenv gives it, null when unset) makes
// the profile monochrome whatever the word says; it never makes one colour.
StartupSettings withNoColor(StartupSettings settings, const char* noColor);

}  // namespace modemenu
