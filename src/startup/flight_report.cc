#include "startup/flight_report.h"

#include <optional>
#include <vector>

#include "console/cp437.h"
#include "console/failure.h"
#include "console/files.h"
#include "console/shell.h"
#include "menufiles/host.h"
#include "menufiles/mode_file.h"
#include "menufiles/submenu_file.h"

namespace modemenu {
namespace {

constexpr int kAreas = 7;
constexpr int kFieldsPerArea = 19;

// Every field of `fileName` as the menu reads them; none when it cannot be opened.
std::optional<std::vector<std::string>> readAllFields(TextFiles& files,
                                                      std::string_view fileName) {
  try {
    files.openForReading(fileName);
  } catch (const Failure&) {
    return std::nullopt;
  }
  std::vector<std::string> fields;
  try {
    for (;;) fields.push_back(files.readField());
  } catch (const Failure&) {
    files.discard();
  }
  return fields;
}

// The area the first 19 of `fields` make, in the order of the file.
Submenu areaOf(const std::vector<std::string>& fields) {
  Submenu area;
  area.title = fields[0];
  for (int k = 1; k <= 9; ++k) {
    area.entries[k - 1].modeFileName = fields[2 * k - 1];
    area.entries[k - 1].description = fields[2 * k];
  }
  return area;
}

bool opens(TextFiles& files, std::string_view fileName) {
  try {
    files.openForReading(fileName);
    files.discard();
    return true;
  } catch (const Failure&) {
    return false;
  }
}

bool modeFileExists(TextFiles& files, const std::string& modeFileName) {
  try {
    testModeFile(files, modeFileName);
    return true;
  } catch (const Failure&) {
    return false;
  }
}

// Field n (1..19) of an area file, as a reader of the file would look for it.
std::string fieldName(int field) {
  if (field == 1) return "the title";
  const int entry = field / 2;
  return "entry " + std::to_string(entry) + (field % 2 == 0 ? "'s mode file name"
                                                            : "'s description");
}

std::string entryLabel(int entry) {
  return "entry " + std::to_string(entry) + " (F" + std::to_string(entry) + ")";
}

// One report line per problem, each starting with the file it lies in.
class Problems {
 public:
  explicit Problems(std::string& out) : out_(out) {}
  void add(std::string_view file, const std::string& text) {
    out_.append(file).append(": ").append(text) += '\n';
    ++count_;
  }
  int count() const { return count_; }

 private:
  std::string& out_;
  int count_ = 0;
};

// A field longer than the editor would store.
void checkLength(Problems& problems, std::string_view file, const std::string& where,
                 const std::string& field, std::size_t limit) {
  if (field.size() <= limit) return;
  problems.add(file, where + ": " + std::to_string(field.size()) +
                         " characters, more than the " + std::to_string(limit) +
                         " the editor allows: \"" + listedField(field) + "\"");
}

bool unused(const ModeEntry& entry) {
  return entry.modeFileName == DELETED_MARKER ||
         (entry.modeFileName.empty() && entry.description.empty());
}

void checkEntries(TextFiles& files, Problems& problems, const std::string& file,
                  const Submenu& area) {
  checkLength(problems, file, "the title", area.title, kTitleLimit);
  for (int k = 1; k <= 9; ++k) {
    const ModeEntry& entry = area.entries[k - 1];
    if (unused(entry)) continue;
    const std::string label = entryLabel(k);
    checkLength(problems, file, label + ": the mode file name", entry.modeFileName,
                kModeFileNameLimit);
    checkLength(problems, file, label + ": the description", entry.description,
                kDescriptionLimit);
    if (!modeFileExists(files, entry.modeFileName)) {
      problems.add(file, label + ": the mode file " + listedField(entry.modeFileName) +
                             ".MOD is missing");
    }
  }
}

void checkArea(TextFiles& files, Problems& problems, int area) {
  const std::string file = submenuFileName(area);
  const std::optional<std::vector<std::string>> fields = readAllFields(files, file);
  if (!fields) {
    problems.add(file, "missing, or not a file that can be read");
    return;
  }
  const int count = static_cast<int>(fields->size());
  if (count < kFieldsPerArea) {
    problems.add(file, "reads short: " + std::to_string(count) + " of " +
                           std::to_string(kFieldsPerArea) + " fields, " +
                           fieldName(count + 1) + " is missing");
    return;
  }
  if (count > kFieldsPerArea) {
    problems.add(file, "holds " + std::to_string(count) + " fields where " +
                           std::to_string(kFieldsPerArea) +
                           " belong: a comma in a field moves every later field");
  }
  checkEntries(files, problems, file, areaOf(*fields));
}

// Whether the directory is set up for host version `version`: its host or its selection
// file is there.
bool versionInUse(TextFiles& files, int version) {
  return findProgram(hostCommand(version)) || opens(files, hostCommand(version)) ||
         opens(files, selectionFileName(version));
}

// `name` as the directory spells it, for a hint the user types: the exact entry, else the
// one that matches without regard to case, else `name` itself.
std::string spelledOnDisk(const std::string& name) {
  const std::vector<std::string> found = entriesIgnoringCase(name);
  if (found.size() != 1) return name;
  return found.front();
}

void checkHost(TextFiles& files, Problems& problems, int version) {
  const std::string host = hostCommand(version);
  if (findProgram(host)) return;
  if (!opens(files, host)) {
    problems.add(host, "the host is neither here nor on PATH");
    return;
  }
  const std::string onDisk = spelledOnDisk(host);
  problems.add(onDisk, "the host is here but not executable (chmod +x " + onDisk + ")");
}

// The mode the selection file names: its line without the full stop and the blanks that
// fill the name.
std::optional<std::string> selectedMode(TextFiles& files, const std::string& selection) {
  try {
    files.openForReading(selection);
    std::string line = files.readField();
    files.discard();
    if (line.ends_with('.')) line.pop_back();
    line.erase(line.find_last_not_of(' ') + 1);
    if (line.empty()) return std::nullopt;
    return line;
  } catch (const Failure&) {
    files.discard();
    return std::nullopt;
  }
}

void checkSelection(TextFiles& files, Problems& problems, int version) {
  const std::string selection = selectionFileName(version);
  if (!opens(files, selection)) return;
  const std::optional<std::string> mode = selectedMode(files, selection);
  if (!mode) {
    problems.add(selection, "names no mode");
  } else if (!modeFileExists(files, *mode)) {
    problems.add(selection, "names the mode " + listedField(*mode) + ", whose file " +
                                listedField(*mode) + ".MOD is missing");
  }
}

}  // namespace

int checkFlightDirectory(std::string& out) {
  TextFiles files;
  Problems problems(out);
  for (int area = 1; area <= kAreas; ++area) checkArea(files, problems, area);
  const bool anyInUse = versionInUse(files, 3) || versionInUse(files, 4);
  for (const int version : {3, 4}) {
    // A directory that shows no sign of either version is checked for the default one.
    if (versionInUse(files, version) || (!anyInUse && version == 4)) {
      checkHost(files, problems, version);
    }
    checkSelection(files, problems, version);
  }
  return problems.count();
}

int listFlightDirectory(std::string& out, std::string& err) {
  TextFiles files;
  int unreadable = 0;
  for (int area = 1; area <= kAreas; ++area) {
    const std::string file = submenuFileName(area);
    Submenu submenu;
    try {
      submenu = readSubmenu(files, file);
    } catch (const Failure&) {
      files.discard();
      err += "modemenu: " + file + " does not read whole; see 'modemenu --check'\n";
      ++unreadable;
      continue;
    }
    for (int k = 1; k <= 9; ++k) {
      const ModeEntry& entry = submenu.entries[k - 1];
      // A deleted entry's marker names no mode file; the last field says so.
      const std::string exists = entry.modeFileName == DELETED_MARKER           ? "deleted"
                                 : modeFileExists(files, entry.modeFileName) ? "yes"
                                                                             : "no";
      out += std::to_string(area) + '\t' + listedField(submenu.title) + "\tF" +
             std::to_string(k) + '\t' + listedField(entry.modeFileName) + '\t' +
             listedField(entry.description) + '\t' + exists + '\n';
    }
  }
  return unreadable;
}

std::string listedField(std::string_view bytes) {
  std::string text;
  for (const char c : bytes) {
    switch (c) {
      case '\t': text += "\\t"; break;
      case '\r': text += "\\r"; break;
      case '\n': text += "\\n"; break;
      case '\\': text += "\\\\"; break;
      default: appendUtf8(text, cp437ToUnicode(static_cast<std::uint8_t>(c)));
    }
  }
  return text;
}

}  // namespace modemenu
