#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace modemenu {

class Disk;

// The menu: seven areas, each in its own file holding its title and nine entries.
inline constexpr int kAreaCount = 7;
inline constexpr int kEntryCount = 9;
// An area file's fields: the title, then each entry's mode file name and description.
inline constexpr int kAreaFieldCount = 1 + 2 * kEntryCount;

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
  std::array<ModeEntry, kEntryCount> entries;
  bool operator==(const Submenu&) const = default;
};

// The fields of an area in the order of its file.
std::array<const std::string*, kAreaFieldCount> fieldsInFileOrder(const Submenu& area);
std::array<std::string*, kAreaFieldCount> fieldsInFileOrder(Submenu& area);
// The entry (1..9) that field `index` (0..18, in file order) belongs to; 0 for the title.
inline int entryOfField(int index) { return (index + 1) / 2; }

// "SUBMENU1".."SUBMENU7" for area 1..7, and the file name with ".DAT".
std::string areaBaseName(int area);
std::string submenuFileName(int area);

// The first field of a menu file. Fails (throws Failure) when the file is missing or empty.
std::string readMenuTitle(const Disk& disk, std::string_view fileName);
// All 19 fields. Fails when the file is missing or ends before its 19th field.
Submenu readSubmenu(const Disk& disk, std::string_view fileName);
// The seven areas' titles, or all their fields, into `into` one by one, under one lock of
// the directory; each read fails as readMenuTitle or readSubmenu does, and the areas
// before it keep what was read.
void readMenuTitles(const Disk& disk, std::array<std::string, kAreaCount>& into);
void readSubmenus(const Disk& disk, std::array<Submenu, kAreaCount>& into);
// The area the first 19 of `fields` make.
Submenu areaFromFields(std::vector<std::string> fields);

// The fields of an area that were typed in the editor; every other field was read from the
// file. A typed field is written as it is (its end blanks go on the next read, as for any
// line); a field read from the file is written so that it reads back as exactly itself.
struct TypedFields {
  bool title = false;
  int entry = 0;  // 1..9, or 0 for none
};

// The bytes of `fileName` holding `submenu`, 19 lines: the fields that were typed as they
// are, every other one so that it reads back as exactly itself.
std::string areaFileBytes(std::string_view fileName, const Submenu& submenu,
                          TypedFields typed = {});

// The whole file, 19 fields; a failure leaves the old file as it was.
void writeSubmenu(const Disk& disk, std::string_view fileName, const Submenu& submenu,
                  TypedFields typed = {});

// The editor's saves. Each holds the save lock from reading the file again to replacing it
// and changes only its own fields, so that no save undoes another copy's; every other field
// stays as the file then holds it. Each returns the area as written. A failure (the lock
// not had in time, the file not read again, the write) leaves the file as it was. Only a
// failure to read the file again fails as a read (Operation::Read); for saveEntry, a file
// that is gone or no longer reads whole fails as changed since it was read.
Submenu saveEntry(Disk& disk, std::string_view fileName, int entry, const ModeEntry& typed);
Submenu saveTitle(Disk& disk, std::string_view fileName, const std::string& typedTitle);

}  // namespace modemenu
