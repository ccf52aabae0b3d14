#include "menufiles/submenu_file.h"

#include "console/console.h"

namespace modemenu {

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
  console.writeLine(submenu.title);
  for (const ModeEntry& entry : submenu.entries) {
    console.writeLine(entry.modeFileName);
    console.writeLine(entry.description);
  }
  console.closeAll();
}

}  // namespace modemenu
