#include "menufiles/submenu_file.h"

#include "console/console.h"

namespace modemenu {
namespace {

// A hand-edited file may hold a quoted field with a comma or a line end in it; written bare
// it would split on the next read and shift every later field, so it goes back in quotes
// (such a field never holds a quote). Fields typed in the editor never need them.
std::string asLine(const std::string& field) {
  if (field.find_first_of(",\r\n") == std::string::npos) return field;
  return '"' + field + '"';
}

}  // namespace

std::string areaBaseName(int area) { return "SUBMENU" + std::to_string(area); }
std::string submenuFileName(int area) { return areaBaseName(area) + ".DAT"; }

std::string readMenuTitle(Console& console, std::string_view fileName) {
  console.openForReading(fileName);
  std::string title = console.readField();
  console.closeAll();
  return title;
}

Submenu readSubmenu(Console& console, std::string_view fileName) {
  Submenu submenu;
  console.openForReading(fileName);
  submenu.title = console.readField();
  for (ModeEntry& entry : submenu.entries) {
    entry.modeFileName = console.readField();
    entry.description = console.readField();
  }
  console.closeAll();
  return submenu;
}

void writeSubmenu(Console& console, std::string_view fileName, const Submenu& submenu) {
  console.openForWriting(fileName);
  console.writeLine(asLine(submenu.title));
  for (const ModeEntry& entry : submenu.entries) {
    console.writeLine(asLine(entry.modeFileName));
    console.writeLine(asLine(entry.description));
  }
  console.closeAll();
}

}  // namespace modemenu
