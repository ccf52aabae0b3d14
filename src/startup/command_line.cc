#include "startup/command_line.h"

#include <string_view>

namespace modemenu {
namespace {

constexpr std::string_view kUsage = R"(Usage: modemenu [--help] [--version] [WORD]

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

The host command, FS4 (FS3 for version 3), is looked up first in the current
directory, without regard to case, then on PATH. It is run without a shell,
and when it exits the main menu comes back.

Options:
  --help     show this text and exit
  --version  show the version and exit
)";

}  // namespace

CommandLine readCommandLine(const std::vector<std::string>& words) {
  CommandLine line;
  bool firstWord = true;
  for (const std::string& word : words) {
    if (word.starts_with("--")) {
      if (line.request != CommandLine::Request::Menu) continue;
      if (word == "--help") {
        line.request = CommandLine::Request::Help;
      } else if (word == "--version") {
        line.request = CommandLine::Request::Version;
      } else {
        line.request = CommandLine::Request::UnknownOption;
        line.unknownOption = word;
      }
      continue;
    }
    if (!firstWord) line.word += ' ';
    line.word += word;
    firstWord = false;
  }
  return line;
}

std::optional<int> answerOption(const CommandLine& line, std::ostream& out,
                                std::ostream& err) {
  switch (line.request) {
    case CommandLine::Request::Menu: return std::nullopt;
    case CommandLine::Request::Help: out << kUsage << std::flush; return 0;
    case CommandLine::Request::Version:
      out << "modemenu " << MODEMENU_VERSION << std::endl;
      return 0;
    case CommandLine::Request::UnknownOption:
      err << "modemenu: unknown option '" << line.unknownOption
          << "'; see 'modemenu --help'" << std::endl;
      return 2;
  }
  return std::nullopt;
}

StartupSettings withNoColor(StartupSettings settings, const char* noColor) {
  if (noColor != nullptr && *noColor != '\0') settings.displayMode = DisplayMode::Monochrome;
  return settings;
}

}  // namespace modemenu
