#pragma once

#include <array>
#include <string>
#include <string_view>

namespace modemenu {

class Console;
class TextFiles;

// The mode file name of a deleted entry.
inline constexpr std::string_view DELETED_MARKER = "........";

// The longest fields the editor stores, in characters.
inline constexpr std::size_t kTitleLimit = 40;
inline constexpr std::size_t kModeFileNameLimit = 8;
inline constexpr std::size_t kDescriptionLimit = 68;

struct ModeEntry {
  std::string modeFileName;  // the mode file is this name followed by ".MOD"
  std::string description;
  bool operator==(const ModeEntry&) const = default;
};

// One menu area: its title and its nine entries, as its file holds them.
struct Submenu {
  std::string title;
  std::array<ModeEntry, 9> entries;
  bool operator==(const Submenu&) const = default;
};

// "SUBMENU1".."SUBMENU7" for area 1..7, and the file name with ".DAT".
std::string areaBaseName(int area);
std::string submenuFileName(int area);

// The first field of a menu file. Fails (throws Failure) when the file is missing or empty.
std::string readMenuTitle(Console& console, std::string_view fileName);
// All 19 fields. Fails when the file is missing or ends before its 19th field.
Submenu readSubmenu(Console& console, std::string_view fileName);
// The same read without a screen, for the reports on a flight directory.
Submenu readSubmenu(TextFiles& files, std::string_view fileName);

// The fields of an area that were typed in the editor; every other field was read from the
// file. A typed field is written as it is (its end blanks go on the next read, as for any
// line); a field read from the file is written so that it reads back as exactly itself.
struct TypedFields {
  bool title = false;
  int entry = 0;  // 1..9, or 0 for none
};

// The whole file, 19 fields; a failure leaves the old file as it was.
void writeSubmenu(Console& console, std::string_view fileName, const Submenu& submenu,
                  TypedFields typed = {});

// The editor's saves. Each holds the save lock from reading the file again to replacing it
// and changes only its own fields, so that no save undoes another copy's; every other field
// stays as the file then holds it. Each returns the area as written. A failure (the lock
// not had in time, the file not read again, the write) leaves the file as it was.
Submenu saveEntry(Console& console, std::string_view fileName, int entry, const ModeEntry& typed);
Submenu saveTitle(Console& console, std::string_view fileName, const std::string& typedTitle);

}  // namespace modemenu
