#pragma once

// Reports on a flight directory for people and scripts, `modemenu --check` and
// `modemenu --list`. Both read the current directory as the menu reads it, through the
// same file code, and change no file and touch no terminal.

#include <optional>
#include <string>
#include <string_view>

namespace modemenu {

// Appends to `out` every problem the menu would meet, one line each, naming the file and the entry:
// an area file missing, short of its 19 fields or holding more, a line of it that moves
// its fields (an LF alone, a leading quote, one inserted or missing) or is UTF-8 text, with
// the command that mends it where there is one, an entry whose mode file
// is missing, a field longer than the editor allows, a host that cannot be started, a
// selection file that names a missing mode. Returns how many there are. The host of
// `simulatorVersion` is checked when one is given (the start-up word chose it), besides
// those of the versions the directory shows signs of.
int checkFlightDirectory(std::string& out, std::optional<int> simulatorVersion = std::nullopt);

// Appends to `out` each entry of the seven areas as one line of tab-separated fields: area number,
// area title, key, mode file name, description, and "yes" or "no" for whether the mode
// file exists. An area file that does not read whole is named in `err` instead. Returns
// how many such areas there are.
int listFlightDirectory(std::string& out, std::string& err);

// `modemenu --last`: appends to `out` the mode that F8 flies under host version
// `simulatorVersion`, as its selection file names it, then each entry of the areas that
// names that mode, as --list prints it. Where the selection file is missing or names no
// mode, `err` gets one line and the result is 1; otherwise 0.
int printLastSelection(int simulatorVersion, std::string& out, std::string& err);

// Bytes from a menu file as one field of a line: tab, carriage return, line feed and
// backslash as \t, \r, \n and \\, every other byte as its code page 437 character in UTF-8.
std::string listedField(std::string_view bytes);

}  // namespace modemenu
