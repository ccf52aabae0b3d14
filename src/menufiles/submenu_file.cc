#include "menufiles/submenu_file.h"

#include <cerrno>
#include <new>

#include "console/disk/disk.h"
#include "console/failure.h"
#include "menufiles/fields.h"

namespace modemenu {
namespace {

// Why an area file that holds `count` fields reads short, in a few words.
std::string endsEarlyReason(std::size_t count, bool lineFeedOnly) {
  std::string reason = "ends after " + std::to_string(count) + " of " +
                       std::to_string(kAreaFieldCount) + " fields";
  if (lineFeedOnly) reason += ", its lines end in LF only, area files need CR LF";
  return reason;
}

// The failure of an area file that holds only `count` fields. Whether its lines end in LF
// only is looked for in its bytes read again (`again`), so that no read that succeeds pays
// for a pass over the whole file.
template <typename ReadAgain>
Failure endsEarly(std::string_view fileName, std::size_t count, ReadAgain again) {
  bool lineFeedOnly = false;
  try {
    lineFeedOnly = linesEndInLineFeedOnly(again());
  } catch (const Failure&) {
    // Gone or changed since: the reason goes without it.
  } catch (const std::bad_alloc&) {
  }
  return Failure(Operation::Read, fileName, Cause::FileEndsEarly,
                 endsEarlyReason(count, lineFeedOnly));
}

// The first `wanted` fields of the file's `bytes`; a file that holds fewer fails as ending
// early.
template <typename ReadAgain>
std::vector<std::string> fieldsOf(std::string bytes, std::string_view fileName,
                                  std::size_t wanted, ReadAgain again) {
  FieldReader reader(std::move(bytes));
  std::vector<std::string> fields;
  try {
    while (fields.size() < wanted) {
      std::optional<std::string> field = reader.next();
      if (!field) throw endsEarly(fileName, fields.size(), again);
      fields.push_back(std::move(*field));
    }
  } catch (const std::bad_alloc&) {
    throw Failure(Operation::Read, fileName, ENOMEM);
  }
  return fields;
}

// The file is read only as far as its first `wanted` fields go.
std::vector<std::string> readFields(const Disk& disk, std::string_view fileName,
                                    std::size_t wanted) {
  FieldsInFront front(wanted);
  const auto holdsThem = [&front](std::string_view bytes) { return front.holdAll(bytes); };
  return fieldsOf(disk.readFront(fileName, holdsThem), fileName, wanted,
                  [&] { return disk.read(fileName); });
}

// A save under the file's lock: the file as it is now, changed by `change`, written back.
// The lock fails as a read where the file cannot be read again (gone, not a file, not
// readable), so that a failed save tells its reading from its writing.
template <typename Change>
Submenu saveLocked(Disk& disk, std::string_view fileName, TypedFields typed, Change change) {
  const Disk::SaveLock lock(disk, fileName);
  Submenu submenu = areaFromFields(
      fieldsOf(lock.read(), fileName, kAreaFieldCount, [&] { return lock.read(); }));
  change(submenu);
  lock.replace(areaFileBytes(fileName, submenu, typed));
  return submenu;
}

template <typename Area, typename Field>
std::array<Field*, kAreaFieldCount> placesOf(Area& area) {
  std::array<Field*, kAreaFieldCount> fields;
  fields[0] = &area.title;
  for (int k = 1; k <= kEntryCount; ++k) {
    // Entry 1 takes places 1 and 2, entry 9 places 17 and 18; with the title at 0, all 19 pointers
    // are set.
    fields[2 * k - 1] = &area.entries[k - 1].modeFileName;
    fields[2 * k] = &area.entries[k - 1].description;
  }
  return fields;
}

}  // namespace

std::array<const std::string*, kAreaFieldCount> fieldsInFileOrder(const Submenu& area) {
  return placesOf<const Submenu, const std::string>(area);
}

std::array<std::string*, kAreaFieldCount> fieldsInFileOrder(Submenu& area) {
  return placesOf<Submenu, std::string>(area);
}

std::string areaBaseName(int area) { return "SUBMENU" + std::to_string(area); }
std::string submenuFileName(int area) { return areaBaseName(area) + ".DAT"; }

std::string readMenuTitle(const Disk& disk, std::string_view fileName) {
  // The vector is a temporary, so its string is moved into the returned value before the vector
  // goes.
  return std::move(readFields(disk, fileName, 1).front());
}

Submenu readSubmenu(const Disk& disk, std::string_view fileName) {
  return areaFromFields(readFields(disk, fileName, kAreaFieldCount));
}

void readMenuTitles(const Disk& disk, std::array<std::string, kAreaCount>& into) {
  const Disk::ReadGroup group(disk);
  for (int area = 1; area <= kAreaCount; ++area) {
    into[area - 1] = readMenuTitle(disk, submenuFileName(area));
  }
}

void readSubmenus(const Disk& disk, std::array<Submenu, kAreaCount>& into) {
  const Disk::ReadGroup group(disk);
  for (int area = 1; area <= kAreaCount; ++area) {
    into[area - 1] = readSubmenu(disk, submenuFileName(area));
  }
}

Submenu areaFromFields(std::vector<std::string> fields) {
  Submenu area;
  const auto places = fieldsInFileOrder(area);
  // The pointers lead into `area`, so this fills it. The length is not checked here: `fields` must
  // hold at least 19, as fieldsOf ensures for the calls above.
  for (std::size_t n = 0; n < places.size(); ++n) *places[n] = std::move(fields[n]);
  return area;
}

std::string areaFileBytes(std::string_view fileName, const Submenu& submenu, TypedFields typed) {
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
  return bytes;
}

void writeSubmenu(const Disk& disk, std::string_view fileName, const Submenu& submenu,
                  TypedFields typed) {
  const WriteTarget target = disk.targetForWriting(fileName);
  disk.replace(target, areaFileBytes(fileName, submenu, typed));
}

Submenu saveEntry(Disk& disk, std::string_view fileName, int entry, const ModeEntry& typed) {
  try {
    // `entry` must be 1..9, as it picks entries[entry - 1] unchecked.
    return saveLocked(disk, fileName, {.entry = entry},
                      [&](Submenu& submenu) { submenu.entries[entry - 1] = typed; });
  } catch (const Failure& failure) {
    // The editor read the file whole when the area was chosen.
    const bool gone = failure.operation() == Operation::Read &&
                      (failure.error() == ENOENT || failure.cause() == Cause::NotAFile ||
                       failure.cause() == Cause::FileEndsEarly);
    // Only read failures are recast: ENOENT from a write stays a write failure, and a read that
    // failed for another cause, such as EACCES, is passed on as it came.
    if (gone) throw Failure(Operation::Read, fileName, Cause::ChangedSinceRead);
    throw;
  }
}

Submenu saveTitle(Disk& disk, std::string_view fileName, const std::string& typedTitle) {
  return saveLocked(disk, fileName, {.title = true},
                    [&](Submenu& submenu) { submenu.title = typedTitle; });
}

}  // namespace modemenu
