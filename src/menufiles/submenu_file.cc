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

namespace {

// `files` is the console or the text files behind it: both read fields alike.
template <typename Files>
Submenu readSubmenuFrom(Files& files, std::string_view fileName) {
  Submenu submenu;
  files.openForReading(fileName);
  submenu.title = files.readField();
  for (ModeEntry& entry : submenu.entries) {
    entry.modeFileName = files.readField();
    entry.description = files.readField();
  }
  files.closeAll();
  return submenu;
}

}  // namespace

Submenu readSubmenu(Console& console, std::string_view fileName) {
  return readSubmenuFrom(console, fileName);
}

Submenu readSubmenu(TextFiles& files, std::string_view fileName) {
  return readSubmenuFrom(files, fileName);
}

void writeSubmenu(Console& console, std::string_view fileName, const Submenu& submenu,
                  TypedFields typed) {
  const auto put = [&console](const std::string& field, bool wasTyped) {
    if (wasTyped) {
      console.writeLine(field);
    } else {
      console.writeField(field);
    }
  };
  console.openForWriting(fileName);
  put(submenu.title, typed.title);
  for (int k = 1; k <= 9; ++k) {
    const ModeEntry& entry = submenu.entries[k - 1];
    put(entry.modeFileName, typed.entry == k);
    put(entry.description, typed.entry == k);
  }
  console.closeAll();
}

Submenu saveEntry(Console& console, std::string_view fileName, int entry, const ModeEntry& typed) {
  const Console::SaveLock lock(console);
  Submenu submenu = readSubmenu(console, fileName);
  submenu.entries[entry - 1] = typed;
  writeSubmenu(console, fileName, submenu, {.entry = entry});
  return submenu;
}

Submenu saveTitle(Console& console, std::string_view fileName, const std::string& typedTitle) {
  const Console::SaveLock lock(console);
  Submenu submenu = readSubmenu(console, fileName);
  submenu.title = typedTitle;
  writeSubmenu(console, fileName, submenu, {.title = true});
  return submenu;
}

}  // namespace modemenu
