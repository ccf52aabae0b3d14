/*
 * Turns the words of the command line into one request and answers the requests that need no menu.
 * Reading and answering are separate steps: the first only sorts words into the start-up word,
 * options and operands and notes conflicts, and the second does the work and reports on them. An
 * answer is an exit status, or no value when the menu is to run. Text for the user is appended to
 * the strings the caller passes in. Because words are sorted as they come, their order matters:
 * what follows an option that takes operands no longer belongs to the start-up word.
 */
#include "startup/command_line.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string_view>

#include "startup/flight_init.h"
#include "startup/flight_launch.h"
#include "startup/flight_report.h"

namespace modemenu {
namespace {

// Printed exactly as it stands by --help, line breaks included. It repeats by hand what
// optionRequest, takeOption and flightChoice accept, so a change to the options there has to be
// made here too.
constexpr std::string_view kUsage = R"(Usage: modemenu [WORD]
       modemenu --plain [WORD]
       modemenu [WORD] --fly AREA KEY | --fly NAME | --last
       modemenu --init [DIR]
       modemenu [WORD] --check [DIR]
       modemenu --list [DIR]
       modemenu --help | --version

A full-screen menu for a flight simulator host: pick a saved situation, a mode,
from seven areas of nine entries, and the host starts on it. A built-in editor
renames the areas and fills their entries. Start it in the host's directory.

WORD chooses the display and the host version: a first letter M (either case)
gives monochrome, a last character 3 gives version 3; without them it is colour
and version 4. For example: modemenu M3 is monochrome with version 3. NO_COLOR
set to a non-empty value gives monochrome whatever WORD says.

Keys: F1 to F10 drive every screen. On the main menu F1 to F7 open an area, F8
flies the last selected mode, F9 opens the menu editor and F10 leaves; in an
area F1 to F9 fly that entry's mode and F10 goes back. Where a screen waits for
F1 to F10, a left click on a key's label, Alt with 1 to 9 or 0, or Esc followed
within a second by such a digit press F1 to F10 as well.

Files, in the current directory, their names matched without regard to case:
  SUBMENU1.DAT .. SUBMENU7.DAT  the seven areas: read, rewritten by the editor
  NAME.MOD                      the host's mode files: only tested for, listed
  CF.FS4 (CF.FS3)               the selection file, written before each flight
An area file is 19 lines, each ending in CR LF (a lone LF ends no line): the
title, then for each of the nine entries its mode file name (NAME, without
.MOD) and its description. A deleted entry is the name ........ (eight full
stops) and an empty description. A comma ends a field too.

A flight directory from nothing: modemenu --init DIR writes the seven area
files, every entry deleted; then put the mode files and the host in DIR, or
copy the demo flight directory (/usr/share/doc/modemenu/examples/demo in the
package) and start from there.

The host command, FS4 (FS3 for version 3), is looked up first in the current
directory, without regard to case, then on PATH. It is run without a shell,
and when it exits the main menu comes back. To point the menu at a real host,
put an executable FS4 there that starts it, such as a script that starts the
simulator in an emulator.

Options (one of them at most; DIR may also follow as --check=DIR):
  -h, --help     show this text and exit
  -V, --version  show the version and exit
  --plain        the screens as lines of text, and the keys a line at a time
                 (F1 to F10, or 1 to 9 and 0; Y, N; the text asked for), from
                 a terminal or a pipe; also where TERM is dumb or the terminal
                 cannot place its cursor. The end of the input ends the menu
  --init [DIR]   write the seven area files into DIR (the current directory by
                 default, made if missing); refused, writing nothing, where any
                 area file is there already
  --check [DIR]  report every problem the menu would meet in the flight
                 directory DIR (the current one by default), one a line,
                 naming the file, the entry or the line, with the command that
                 mends it where there is one; exit 0 without problems, 1 with
  --list [DIR]   print each entry of the seven areas as a line of fields parted
                 by tabs: area number, area title, key, mode file name,
                 description, and yes or no for whether the mode file exists
                 (deleted for a deleted entry, whose name is ........);
                 a tab, CR, LF or \ in a field is written as \t, \r, \n or \\;
                 the area number and the key's digit are what --fly takes
  --fly AREA KEY fly entry KEY (1 to 9) of area AREA (1 to 7) as that key in
                 that area does: the mode file is tested, the selection file
                 written and the host run, with the terminal as it is and no
                 screen; exit with the host's status, or 1 with one line and
                 no host where the mode file is missing, the entry unused or
                 the selection file cannot be written
  --fly NAME     the same for the mode file NAME.MOD
  --last         print the mode that F8 flies, then each entry naming it as a
                 line of --list; exit 1 where no mode is selected
  --             end the options, so that a WORD may start with -
WORD goes before an option: --check, --list, --init and --fly take the words
after them.
)";

// The option that a word names, if it is one of ours.
std::optional<CommandLine::Request> optionRequest(const std::string& word) {
  using Request = CommandLine::Request;
  // Matches whole names only, so an abbreviation such as --ver is unknown. The caller has already
  // cut off any =DIR, and deals with --plain and -- itself.
  if (word == "-h" || word == "--help") return Request::Help;
  if (word == "-V" || word == "--version") return Request::Version;
  if (word == "--check") return Request::Check;
  if (word == "--list") return Request::List;
  if (word == "--init") return Request::Init;
  if (word == "--fly") return Request::Fly;
  if (word == "--last") return Request::Last;
  return std::nullopt;
}

// The options that take a directory, which may also come as --option=DIR.
bool takesDirectory(CommandLine::Request request) {
  using Request = CommandLine::Request;
  return request == Request::Check || request == Request::List || request == Request::Init;
}

// The options whose words follow them; every other word is part of the start-up word.
bool takesOperands(CommandLine::Request request) {
  // Decides where joinWord puts a plain word: after --check it is an operand, while after --last
  // it still joins the start-up word.
  return takesDirectory(request) || request == CommandLine::Request::Fly;
}

// A word "-" alone is no option, as elsewhere.
bool isOption(const std::string& word) { return word.size() > 1 && word.starts_with('-'); }

// `wordStarted` tells whether a word, even an empty one, is in the start-up word already.
void joinWord(CommandLine& line, const std::string& word, bool& wordStarted) {
  // Looks at the request noted so far, not the final one. "M3 --fly 2 5" gives the word "M3" and
  // the operands 2 and 5, but "--fly 2 5 M3" gives three operands, which flightChoice refuses.
  if (takesOperands(line.request)) {
    line.operands.push_back(word);
    return;
  }
  // Separate words are joined by one space, so M and 3 become "M 3", still monochrome with version
  // 3. The flag is used rather than a test for emptiness because an empty first word counts: ""
  // and M give " M", whose first character is a space, and so colour.
  if (wordStarted) line.word += ' ';
  line.word += word;
  wordStarted = true;
}

// Completes an error message that has been started without a line end.
void pointToHelp(std::string& err) { err += "; see 'modemenu --help'\n"; }

// --check, --list and --init take one directory at most; none when `line` gives more.
bool oneDirectoryAtMost(const CommandLine& line, std::string& err) {
  // A directory given after = counts as well, so "--check=a b" has two operands and is refused.
  if (line.operands.size() <= 1) return true;
  err += "modemenu: " + line.option + " takes one directory at most";
  pointToHelp(err);
  return false;
}

// --check and --list work in the directory they name, or in the current one.
std::optional<int> enterDirectory(const CommandLine& line, std::string& err) {
  // No value means that the work can go on; a number is the exit status to stop with, 2 for wrong
  // usage and 1 for a directory that cannot be entered.
  if (!oneDirectoryAtMost(line, err)) return 2;
  // This changes the current directory of the whole process, and relative paths used afterwards
  // start from there. Without an operand nothing is changed.
  if (line.operands.empty() || ::chdir(line.operands.front().c_str()) == 0) return std::nullopt;
  err += "modemenu: cannot enter " + line.operands.front() + ": " + std::strerror(errno) + '\n';
  return 1;
}

// Whether `word` is one digit from 1 to `last`.
bool isDigitUpTo(const std::string& word, int last) {
  // Works for a `last` of 9 at most, since '0' + last must still be a digit. With 7, "7" passes,
  // while "8", "0" and "12" do not.
  return word.size() == 1 && word[0] >= '1' && word[0] <= '0' + last;
}

// The flight that the words after --fly name, AREA KEY or a mode NAME; none, with the
// usage in `err`, for any other words.
std::optional<FlightChoice> flightChoice(const CommandLine& line, std::string& err) {
  const std::vector<std::string>& words = line.operands;
  // A single word is a name even when it is a digit: "--fly 3" asks for the mode file 3, not for
  // area 3. Area and key are 0 in this form, values that the two-digit form cannot produce.
  if (words.size() == 1 && !words.front().empty()) return FlightChoice{0, 0, words.front()};
  if (words.size() == 2 && isDigitUpTo(words[0], kAreaCount) &&
      isDigitUpTo(words[1], kEntryCount)) {
    // Both words are known to be one digit here, so subtracting '0' gives the number: "2" and "5"
    // become area 2 and key 5.
    return FlightChoice{words[0][0] - '0', words[1][0] - '0', ""};
  }
  err += "modemenu: --fly takes an area (1 to 7) and a key (1 to 9), or a mode file name";
  pointToHelp(err);
  return std::nullopt;
}

// The host version that the start-up word of `line` chooses.
int simulatorVersion(const CommandLine& line) {
  // An empty start-up word gives version 4, the default.
  return settingsFromCommandTail(line.word).simulatorVersion;
}

// Notes the option `word` (or its first unknown one) in `line`; --option=DIR adds DIR.
void takeOption(CommandLine& line, const std::string& word, std::string& unknown) {
  using Request = CommandLine::Request;
  // Taken before the request is looked at, so it can accompany an action without counting as a
  // second one. Only the exact word matches; "--plain=x" goes on and ends as unknown.
  if (word == "--plain") {
    line.plain = true;  // how the menu runs, no request of its own
    return;
  }
  // Without an = the position is npos, and substr then gives the whole word as the name. Only the
  // first = divides, so a directory may contain others: "--init=a=b" names a=b.
  const std::size_t equals = word.find('=');
  const std::string name = word.substr(0, equals);
  std::optional<Request> request = optionRequest(name);
  // A value is accepted only where it is a directory. "--fly=NAME" therefore becomes an unknown
  // option rather than a flight.
  if (equals != std::string::npos && request && !takesDirectory(*request)) request.reset();
  if (!request) {
    // The first unknown option is kept whole, with its = part, for the message.
    if (unknown.empty()) unknown = word;
    return;
  }
  // Menu stands for no action noted yet. The first action stays in force, and the second is kept
  // only for the message. Repeating one counts as two, so "--list --list" is refused; a third is
  // dropped.
  if (line.request == Request::Menu) {
    line.request = *request;
    line.option = name;
  } else if (line.otherOption.empty()) {
    line.otherOption = name;
  }
  if (equals != std::string::npos) line.operands.push_back(word.substr(equals + 1));
}

}  // namespace

CommandLine readCommandLine(const std::vector<std::string>& words) {
  using Request = CommandLine::Request;
  CommandLine line;
  bool optionsEnded = false;
  bool wordStarted = false;
  std::string unknown;
  for (const std::string& word : words) {
    // Options are recognised after --fly or --check too, so a directory named -d must be given as
    // "--check -- -d" or "--check=-d".
    if (optionsEnded || !isOption(word)) {
      joinWord(line, word, wordStarted);
    } else if (word == "--") {
      // Ends the options but not the operands: words after it still go to the request noted before
      // it. A second -- is then a plain word.
      optionsEnded = true;
    } else {
      takeOption(line, word, unknown);
    }
  }
  // An option we do not know outweighs everything else: nothing is done on a misspelling.
  if (!unknown.empty()) {
    // Replaces the action already noted, so that "--init --chekc" writes no files.
    line.request = Request::UnknownOption;
    line.option = unknown;
    line.otherOption.clear();
  } else if (!line.otherOption.empty()) {
    // Set only after all words are read, because joinWord relies on the first action while it
    // sorts them.
    line.request = Request::TwoActions;
  }
  return line;
}

// The result is the exit status, 0 for success and 2 for wrong usage, or no value when the menu
// should start. Messages are appended to `out` and `err`, whose earlier contents stay.
std::optional<int> answerOption(const CommandLine& line, std::string& out, std::string& err) {
  using Request = CommandLine::Request;
  switch (line.request) {
    case Request::Menu: return std::nullopt;
    case Request::Help: out += kUsage; return 0;
    case Request::Version: out += "modemenu " MODEMENU_VERSION "\n"; return 0;
    case Request::Check:
      // The directory must be entered first, because the check is given no path and works in the
      // current one. A status here stops the request.
      if (std::optional<int> status = enterDirectory(line, err)) return status;
      // The version is passed on only when a start-up word was given. Even "M" counts as one and
      // passes 4, whereas no word passes no version at all.
      return checkFlightDirectory(out, line.word.empty() ? std::nullopt
                                                         : std::optional(simulatorVersion(line))) == 0
                 ? 0
                 : 1;
    case Request::List:
      if (std::optional<int> status = enterDirectory(line, err)) return status;
      // Reduces the listing's result to an exit status: 0 stays 0, and everything else becomes 1.
      return listFlightDirectory(out, err) == 0 ? 0 : 1;
    case Request::Init:
      if (!oneDirectoryAtMost(line, err)) return 2;
      // The path is handed over instead of being entered, since the directory may not exist yet.
      return initFlightDirectory(line.operands.empty() ? "." : line.operands.front(), out, err);
    case Request::Fly: {
      const std::optional<FlightChoice> choice = flightChoice(line, err);
      // flightChoice has already put the usage message in `err`.
      if (!choice) return 2;
      return flyFromCommandLine(*choice, simulatorVersion(line), err);
    }
    case Request::Last: return printLastSelection(simulatorVersion(line), out, err);
    case Request::TwoActions:
      err += "modemenu: " + line.option + " and " + line.otherOption + " cannot go together";
      pointToHelp(err);
      return 2;
    case Request::UnknownOption:
      err += "modemenu: unknown option '" + line.option + "'";
      pointToHelp(err);
      return 2;
  }
  return std::nullopt;
}

// A null pointer and an empty string both leave the settings alone. Otherwise only the display
// mode changes, and only towards monochrome: the word "3" with the value "1" gives monochrome and
// keeps version 3.
StartupSettings withNoColor(StartupSettings settings, const char* noColor) {
  if (noColor != nullptr && *noColor != '\0') settings.displayMode = DisplayMode::Monochrome;
  return settings;
}

}  // namespace modemenu
