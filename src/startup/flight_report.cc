#include "startup/flight_report.h"

#include <sys/stat.h>

#include <optional>
#include <string_view>
#include <vector>

#include "console/cp437.h"
#include "console/disk/disk.h"
#include "console/failure.h"
#include "console/process.h"
#include "console/shell.h"
#include "console/text.h"
#include "menufiles/fields.h"
#include "menufiles/host.h"
#include "menufiles/mode_file.h"
#include "menufiles/submenu_file.h"

namespace modemenu {
namespace {

// What the first lines of an area file show, where a field holds a whole line in a sound
// file: the lines are numbered from 1, and only the first 19 are looked at.
struct AreaLines {
  int loneLineFeed = 0;   // a line that ends in LF alone, so that the next one joins its field
  int leadingQuote = 0;   // a line whose leading quote runs its field past its own end
  int utf8 = 0;           // a line of UTF-8 text, not code page 437
  std::string utf8Text;   // that line
};

// An area file as the checks read it: its first 19 fields (fewer when it holds fewer), and
// what follows them, which the menu never reads.
struct AreaReading {
  std::vector<std::string> fields;
  bool commaEndedAField = false;  // among the 19, so later fields moved up
  bool lineFeedOnly = false;
  bool textAfter = false;         // more than blanks and line ends after the 19th field
  int fieldsAfter = 0;
  AreaLines lines;
  std::string unreadable;  // why a file that opens does not read, if it does not
};

constexpr std::string_view kBlanksAndLineEnds(" \t\r\n\0", 5);

// Whether `text` is well-formed UTF-8 with at least one character of more than one byte,
// which code page 437 text hardly ever is.
bool isMultibyteUtf8(std::string_view text) {
  bool multibyte = false;
  for (std::size_t at = 0; at < text.size();) {
    const auto lead = static_cast<unsigned char>(text[at]);
    const std::size_t length = lead < 0x80 ? 1 : lead >= 0xc2 && lead <= 0xdf ? 2
                               : lead >= 0xe0 && lead <= 0xef              ? 3
                               : lead >= 0xf0 && lead <= 0xf4              ? 4
                                                                           : 0;
    if (length == 0 || at + length > text.size()) return false;
    for (std::size_t k = 1; k < length; ++k) {
      if ((static_cast<unsigned char>(text[at + k]) & 0xc0) != 0x80) return false;
    }
    multibyte = multibyte || length > 1;
    at += length;
  }
  return multibyte;
}

// Whether the line `line` (without its line end) starts a quoted field that does not end
// with the line: no closing quote on it, or text after the closing quote.
bool quoteRunsOn(std::string_view line) {
  const std::size_t start = line.find_first_not_of(' ');
  if (start == std::string_view::npos || line[start] != '"') return false;
  const std::size_t close = line.find('"', start + 1);
  if (close == std::string_view::npos) return true;
  const std::size_t after = line.find_first_not_of(' ', close + 1);
  return after != std::string_view::npos && line[after] != ',';
}

AreaLines readAreaLines(std::string_view bytes) {
  AreaLines found;
  std::size_t start = 0;
  for (int number = 1; number <= kAreaFieldCount && start < bytes.size(); ++number) {
    const std::size_t lineFeed = bytes.find('\n', start);
    const std::size_t end = std::min(lineFeed, bytes.size());
    std::string_view line = bytes.substr(start, end - start);
    const bool crLf = line.ends_with('\r');
    if (crLf) line.remove_suffix(1);
    // A line feed right before a carriage return is how a field holding one is written.
    const bool joinsNext = lineFeed != std::string_view::npos && !crLf &&
                           bytes.substr(lineFeed + 1, 1) != "\r" &&
                           bytes.find_first_not_of(kBlanksAndLineEnds, lineFeed) != std::string_view::npos;
    if (joinsNext && found.loneLineFeed == 0) found.loneLineFeed = number;
    if (quoteRunsOn(line) && found.leadingQuote == 0) found.leadingQuote = number;
    if (found.utf8 == 0 && isMultibyteUtf8(line)) {
      found.utf8 = number;
      found.utf8Text = line;
    }
    if (lineFeed == std::string_view::npos) break;
    start = lineFeed + 1;
  }
  return found;
}

// None when the file cannot be opened. A file that opens but does not read holds no field.
std::optional<AreaReading> readArea(const Disk& disk, const std::string& fileName) {
  std::string bytes;
  try {
    bytes = disk.read(fileName);
  } catch (const Failure& failure) {
    // A link not followed is named so, rather than taken for a missing file.
    if (failure.operation() == Operation::Open && failure.cause() != Cause::LinkNotTrusted) {
      return std::nullopt;
    }
    AreaReading unread;
    unread.unreadable = failure.reason();
    return unread;
  }
  AreaReading area;
  area.lineFeedOnly = linesEndInLineFeedOnly(bytes);
  area.lines = readAreaLines(bytes);
  FieldReader reader(std::move(bytes));
  while (area.fields.size() < kAreaFieldCount) {
    std::optional<std::string> field = reader.next();
    if (!field) return area;
    area.commaEndedAField = area.commaEndedAField || reader.lastEndedByComma();
    area.fields.push_back(std::move(*field));
  }
  area.textAfter = reader.rest().find_first_not_of(kBlanksAndLineEnds) != std::string_view::npos;
  while (reader.next()) ++area.fieldsAfter;
  return area;
}

// The failure that `run` ends in, if it does not get through.
template <typename Step>
std::optional<Failure> failureOf(Step run) {
  try {
    run();
    return std::nullopt;
  } catch (const Failure& failure) {
    return failure;
  }
}

// Whether `run` gets through without a failure.
template <typename Step>
bool succeeds(Step run) {
  return !failureOf(run);
}

bool opens(const Disk& disk, std::string_view fileName) {
  return succeeds([&] { disk.testOpens(fileName); });
}

bool modeFileExists(const Disk& disk, const std::string& modeFileName) {
  return succeeds([&] { testModeFile(disk, modeFileName); });
}

// Field n (1..19) of an area file, as a reader of the file would look for it.
std::string fieldName(int field) {
  const int entry = entryOfField(field - 1);
  if (entry == 0) return "the title";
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
    note(file, text);
    ++count_;
  }
  // Something worth knowing that the menu copes with: not counted as a problem.
  void note(std::string_view file, const std::string& text) {
    out_.append(file).append(": ").append(text) += '\n';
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

void checkEntries(const Disk& disk, Problems& problems, const std::string& file,
                  const Submenu& area) {
  checkLength(problems, file, "the title", area.title, kTitleLimit);
  for (int k = 1; k <= kEntryCount; ++k) {
    const ModeEntry& entry = area.entries[k - 1];
    if (unused(entry)) continue;
    const std::string label = entryLabel(k);
    checkLength(problems, file, label + ": the mode file name", entry.modeFileName,
                kModeFileNameLimit);
    checkLength(problems, file, label + ": the description", entry.description,
                kDescriptionLimit);
    if (!modeFileExists(disk, entry.modeFileName)) {
      problems.add(file, label + ": the mode file " + listedField(entry.modeFileName) +
                             ".MOD is missing");
    }
  }
}

// The mend of a file whose lines end in LF, some or all: a CR before every LF.
std::string crLfMend(const std::string& file) { return " (sed -i 's/\\r*$/\\r/' " + file + ")"; }

// Where a line inserted into an area file, or one missing from it, moved every later field:
// the first entry whose mode file name is no mode file while the field just before it or
// just after it is one. None where the fields show no such move.
std::optional<std::string> shiftedFields(const Disk& disk, const std::vector<std::string>& fields) {
  const int count = static_cast<int>(fields.size());
  const auto isMode = [&](int index) {
    return index < count && !fields[index].empty() && fields[index] != DELETED_MARKER &&
           modeFileExists(disk, fields[index]);
  };
  // Field `index` (0-based) stands on line index + 1 where every field holds its own line.
  const auto misplaced = [&](int index, std::string_view move) {
    return "line " + std::to_string(index + 1) + " holds the mode file name " +
           listedField(fields[index]) + " where " + fieldName(index + 1) + " belongs: " +
           std::string(move);
  };
  for (int name = 1; name < count; name += 2) {
    const bool unusedEntry = fields[name] == DELETED_MARKER ||
                             (fields[name].empty() && (name + 1 >= count || fields[name + 1].empty()));
    if (unusedEntry || isMode(name)) continue;
    if (isMode(name - 1)) {
      return misplaced(name - 1, "a line above it is missing, so every later field moved up one");
    }
    if (isMode(name + 1)) {
      return misplaced(name + 1, "a line above it was inserted, so every later field moved down one");
    }
  }
  return std::nullopt;
}

// A line of UTF-8 text, which the menu shows as code page 437.
void checkEncoding(Problems& problems, const std::string& file, const AreaLines& lines) {
  if (lines.utf8 == 0) return;
  problems.add(file, "line " + std::to_string(lines.utf8) + " is UTF-8, not code page 437: \"" +
                         lines.utf8Text + "\" shows on the menu as \"" +
                         listedField(lines.utf8Text) + "\" (iconv -f UTF-8 -t CP437 " + file +
                         " > " + file + ".NEW && mv " + file + ".NEW " + file + ")");
}

// The problems that make an area's fields other than its lines, each of which moves every
// later field; true when one was found, as the entries then say nothing more.
bool checkLayout(const Disk& disk, Problems& problems, const std::string& file,
                 const AreaReading& reading) {
  const int count = static_cast<int>(reading.fields.size());
  const std::string readsAs = count < kAreaFieldCount
                                  ? "it reads as " + std::to_string(count) + " of " +
                                        std::to_string(kAreaFieldCount) + " fields"
                                  : std::string("every later field moves");
  if (count < kAreaFieldCount && reading.lineFeedOnly) {
    problems.add(file, "its lines end in LF only, where area files need CR LF, and " + readsAs +
                           crLfMend(file));
    return true;
  }
  if (const int line = reading.lines.loneLineFeed) {
    problems.add(file, "line " + std::to_string(line) + " ends in LF alone, not CR LF, so line " +
                           std::to_string(line + 1) + " runs on into its field (" + readsAs + ")" +
                           crLfMend(file));
    return true;
  }
  // A field that holds a line end is written in quotes over several lines, and reads back
  // whole: only a file that does not is named for its quote.
  const int quoteLine = count < kAreaFieldCount || reading.textAfter ? reading.lines.leadingQuote : 0;
  if (const int line = quoteLine) {
    problems.add(file, "line " + std::to_string(line) +
                           " begins with a double quote, which runs its field on to the next "
                           "one (" + readsAs + "; a tab before the quote keeps it as text)");
    return true;
  }
  // A comma moves the fields too, and is named below.
  if (!reading.commaEndedAField) {
    if (const std::optional<std::string> shift = shiftedFields(disk, reading.fields)) {
      problems.add(file, *shift);
      return true;
    }
  }
  if (count < kAreaFieldCount) {
    problems.add(file, "reads short: " + std::to_string(count) + " of " +
                           std::to_string(kAreaFieldCount) + " fields, " + fieldName(count + 1) +
                           " is missing");
    return true;
  }
  if (reading.textAfter && reading.commaEndedAField) {
    problems.add(file, "holds " + std::to_string(count + reading.fieldsAfter) + " fields where " +
                           std::to_string(kAreaFieldCount) +
                           " belong: a comma in a field moves every later field");
  } else if (reading.textAfter) {
    problems.note(file, "note: lines after the 19th are never read");
  }
  return false;
}

void checkArea(const Disk& disk, Problems& problems, int area) {
  const std::string file = submenuFileName(area);
  const std::optional<AreaReading> reading = readArea(disk, file);
  if (!reading) {
    problems.add(file, "missing, or not a file that can be read");
    return;
  }
  if (!reading->unreadable.empty()) {
    problems.add(file, "does not read: " + reading->unreadable);
    return;
  }
  checkEncoding(problems, file, reading->lines);
  if (checkLayout(disk, problems, file, *reading)) return;
  checkEntries(disk, problems, file, areaFromFields(reading->fields));
}

// Whether the current directory holds an entry `name` (without regard to case) of any kind:
// a dangling link or a directory too.
bool hasEntry(const std::string& name) { return !entriesIgnoringCase(name).empty(); }

// Whether the directory is set up for host version `version`: its host, of whatever kind,
// or its selection file is there.
bool versionInUse(const Disk& disk, int version) {
  return findProgram(hostCommand(version)) || hasEntry(hostCommand(version)) ||
         opens(disk, selectionFileName(version));
}

// `name` as the directory spells it, for a hint the user types: the exact entry, else the
// one that matches without regard to case, else `name` itself.
std::string spelledOnDisk(const std::string& name) {
  const std::vector<std::string> found = entriesIgnoringCase(name);
  if (found.size() != 1) return name;
  return found.front();
}

// Why the shell finds no host to run, as the directory shows `entry`, the host's name as
// the directory spells it.
std::string whyHostIsNotFound(const std::string& entry) {
  struct stat status {};
  if (::lstat(entry.c_str(), &status) != 0) return "the host is neither here nor on PATH";
  if (::stat(entry.c_str(), &status) != 0) {
    return "the host is a link to a file that does not exist";
  }
  if (S_ISDIR(status.st_mode)) return "the host is a directory, not a program";
  if (S_ISREG(status.st_mode)) {
    return "the host is here but not executable (chmod +x " + entry + ")";
  }
  return "the host is not a file that can be run";
}

void checkHost(Problems& problems, int version) {
  const std::string host = hostCommand(version);
  const std::optional<std::string> program = findProgram(host);
  if (!program) {
    const std::string onDisk = spelledOnDisk(host);
    problems.add(onDisk, whyHostIsNotFound(onDisk));
    return;
  }
  if (!mayRun(*program)) {
    const Failure refused(Operation::Run, host, Cause::ProgramNotTrusted);
    problems.add(spelledOnDisk(host), "the host cannot be started: " + refused.reason());
    return;
  }
  if (const std::optional<std::string> why = whyProgramCannotStart(*program)) {
    const bool here = program->starts_with("./");
    const std::string which = here ? "the host" : "the host " + *program;
    problems.add(host, which + " cannot be started: " + *why);
  }
}

// The mode the selection file names: its line without the full stop and the blanks that
// fill the name.
std::optional<std::string> selectedMode(const Disk& disk, const std::string& selection) {
  std::optional<std::string> line;
  if (!succeeds([&] { line = FieldReader(disk.read(selection)).next(); }) || !line) {
    return std::nullopt;
  }
  if (line->ends_with('.')) line->pop_back();
  line->erase(line->find_last_not_of(' ') + 1);
  if (line->empty()) return std::nullopt;
  return line;
}

void checkSelection(const Disk& disk, Problems& problems, int version) {
  const std::string selection = selectionFileName(version);
  if (!opens(disk, selection)) return;
  const std::optional<std::string> mode = selectedMode(disk, selection);
  if (!mode) {
    problems.add(selection, "names no mode");
  } else if (!modeFileExists(disk, *mode)) {
    problems.add(selection, "names the mode " + listedField(*mode) + ", whose file " +
                                listedField(*mode) + ".MOD is missing");
  }
}

}  // namespace

int checkFlightDirectory(std::string& out, std::optional<int> simulatorVersion) {
  const Disk disk;
  Problems problems(out);
  for (int area = 1; area <= kAreaCount; ++area) checkArea(disk, problems, area);
  const bool inUse3 = versionInUse(disk, 3);
  const bool inUse4 = versionInUse(disk, 4);
  for (const int version : {3, 4}) {
    // A directory that shows no sign of either version is checked for the default one.
    if (version == simulatorVersion || (version == 3 ? inUse3 : (inUse4 || !inUse3))) {
      checkHost(problems, version);
    }
    checkSelection(disk, problems, version);
  }
  return problems.count();
}

namespace {

// An entry as a line of --list: area number, area title, key, mode file name, description,
// and whether the mode file exists ("deleted" for a deleted entry, whose marker names none).
std::string listedEntry(const Disk& disk, int area, const Submenu& submenu, int key) {
  const ModeEntry& entry = submenu.entries[key - 1];
  const std::string exists = entry.modeFileName == DELETED_MARKER           ? "deleted"
                             : modeFileExists(disk, entry.modeFileName) ? "yes"
                                                                         : "no";
  return std::to_string(area) + '\t' + listedField(submenu.title) + "\tF" + std::to_string(key) +
         '\t' + listedField(entry.modeFileName) + '\t' + listedField(entry.description) + '\t' +
         exists + '\n';
}

}  // namespace

int listFlightDirectory(std::string& out, std::string& err) {
  const Disk disk;
  int unreadable = 0;
  for (int area = 1; area <= kAreaCount; ++area) {
    const std::string file = submenuFileName(area);
    Submenu submenu;
    const std::optional<Failure> failure = failureOf([&] { submenu = readSubmenu(disk, file); });
    if (failure) {
      err += "modemenu: " + file + " does not read whole" +
             (failure->cause() == Cause::LinkNotTrusted ? ": " + failure->reason() : "") +
             "; see 'modemenu --check'\n";
      ++unreadable;
      continue;
    }
    for (int k = 1; k <= kEntryCount; ++k) out += listedEntry(disk, area, submenu, k);
  }
  return unreadable;
}

int printLastSelection(int simulatorVersion, std::string& out, std::string& err) {
  const Disk disk;
  const std::string selection = selectionFileName(simulatorVersion);
  if (!opens(disk, selection)) {
    err += "modemenu: no " + selection + " here, so no mode is selected\n";
    return 1;
  }
  const std::optional<std::string> mode = selectedMode(disk, selection);
  if (!mode) {
    err += "modemenu: " + selection + " names no mode\n";
    return 1;
  }
  out += listedField(*mode) + '\n';
  // An area that does not read is passed over: --check tells of it.
  for (int area = 1; area <= kAreaCount; ++area) {
    Submenu submenu;
    if (!succeeds([&] { submenu = readSubmenu(disk, submenuFileName(area)); })) continue;
    for (int k = 1; k <= kEntryCount; ++k) {
      if (sameIgnoringCase(submenu.entries[k - 1].modeFileName, *mode)) {
        out += listedEntry(disk, area, submenu, k);
      }
    }
  }
  return 0;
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
