#pragma once

#include <array>
#include <string>
#include <string_view>

namespace modemenu {

class Console;

// The mode file name of a deleted entry.
inline constexpr std::string_view DELETED_MARKER = "........";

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
// The whole file, 19 lines; a failure leaves the old file as it was.
void writeSubmenu(Console& console, std::string_view fileName, const Submenu& submenu);

}  // namespace modemenu
