#include "menufiles/submenu_file.h"

#include <new>

#include "console/disk.h"
#include "console/failure.h"
#include "menufiles/fields.h"

namespace modemenu {
namespace {

// Up to `wanted` fields of the file (every field when none is given); fewer only when the
// file holds fewer and `shortIsFine`, else the read fails as ending early.
std::vector<std::string> readFields(const Disk& disk, std::string_view fileName,
                                    std::size_t wanted, bool shortIsFine) {
  FieldReader reader(disk.read(fileName));
  std::vector<std::string> fields;
  try {
    while (fields.size() < wanted) {
      std::optional<std::string> field = reader.next();
      if (!field && shortIsFine) break;
      if (!field) throw Failure(Operation::Read, fileName, Cause::FileEndsEarly);
      fields.push_back(std::move(*field));
    }
  } catch (const std::bad_alloc&) {
    throw Failure(Operation::Read, fileName, ENOMEM);
  }
  return fields;
}

template <typename Area, typename Field>
std::array<Field*, kAreaFieldCount> fieldsOf(Area& area) {
  std::array<Field*, kAreaFieldCount> fields;
  fields[0] = &area.title;
  for (int k = 1; k <= kEntryCount; ++k) {
    fields[2 * k - 1] = &area.entries[k - 1].modeFileName;
    fields[2 * k] = &area.entries[k - 1].description;
  }
  return fields;
}

}  // namespace

std::array<const std::string*, kAreaFieldCount> fieldsInFileOrder(const Submenu& area) {
  return fieldsOf<const Submenu, const std::string>(area);
}

std::array<std::string*, kAreaFieldCount> fieldsInFileOrder(Submenu& area) {
  return fieldsOf<Submenu, std::string>(area);
}

std::string areaBaseName(int area) { return "SUBMENU" + std::to_string(area); }
std::string submenuFileName(int area) { return areaBaseName(area) + ".DAT"; }

std::string readMenuTitle(const Disk& disk, std::string_view fileName) {
  return std::move(readFields(disk, fileName, 1, false).front());
}

Submenu readSubmenu(const Disk& disk, std::string_view fileName) {
  return areaFromFields(readFields(disk, fileName, kAreaFieldCount, false));
}

std::vector<std::string> readEveryField(const Disk& disk, std::string_view fileName) {
  return readFields(disk, fileName, std::string::npos, true);
}

Submenu areaFromFields(std::vector<std::string> fields) {
  Submenu area;
  const auto places = fieldsInFileOrder(area);
  for (std::size_t n = 0; n < places.size(); ++n) *places[n] = std::move(fields[n]);
  return area;
}

void writeSubmenu(const Disk& disk, std::string_view fileName, const Submenu& submenu,
                  TypedFields typed) {
  const WriteTarget target = disk.targetForWriting(fileName);
  std::string bytes;
  try {
    const auto fields = fieldsInFileOrder(submenu);
    for (int n = 0; n < kAreaFieldCount; ++n) {
      const int entry = entryOfField(n);
      const bool wasTyped = entry == 0 ? typed.title : typed.entry == entry;
      bytes += wasTyped ? *fields[n] : writtenForm(*fields[n]);
      bytes += kLineEnd;
    }
  } catch (const std::bad_alloc&) {
    throw Failure(Operation::Write, fileName, ENOMEM);
  }
  disk.replace(target, bytes);
}

Submenu saveEntry(Disk& disk, std::string_view fileName, int entry, const ModeEntry& typed) {
  const Disk::SaveLock lock(disk, fileName);
  Submenu submenu = readSubmenu(disk, fileName);
  submenu.entries[entry - 1] = typed;
  writeSubmenu(disk, fileName, submenu, {.entry = entry});
  return submenu;
}

Submenu saveTitle(Disk& disk, std::string_view fileName, const std::string& typedTitle) {
  const Disk::SaveLock lock(disk, fileName);
  Submenu submenu = readSubmenu(disk, fileName);
  submenu.title = typedTitle;
  writeSubmenu(disk, fileName, submenu, {.title = true});
  return submenu;
}

}  // namespace modemenu
