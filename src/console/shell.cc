#include "console/shell.h"

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "console/failure.h"
#include "console/disk/names.h"
#include "console/screen.h"
#include "console/text.h"

namespace modemenu {
namespace {

constexpr std::size_t kMaxCommandLine = 124;
constexpr std::string_view kBadCommand = "Bad command or file name";
constexpr int kBadCommandSeconds = 2;
constexpr std::string_view kPagePrompt = "Press any key to continue . . .";
// Lines shown before the prompt, so that the first of them is still on the screen.
constexpr int kScreenful = kTextWindowRows - 1;
constexpr std::size_t kWideColumn = 16;

std::vector<std::string> splitOnBlanks(std::string_view text) {
  std::vector<std::string> words;
  std::size_t start = text.find_first_not_of(' ');
  while (start != std::string_view::npos) {
    std::size_t end = std::min(text.find(' ', start), text.size());
    words.emplace_back(text.substr(start, end - start));
    start = text.find_first_not_of(' ', end);
  }
  return words;
}

// ---- DIR ----

struct DirOptions {
  bool wide = false;
  bool paged = false;
  std::string pattern;
};

// Reads the switches and the pattern; returns the shell's message for a bad argument.
std::optional<std::string> parseDirArguments(std::string_view args, DirOptions& options) {
  for (const std::string& word : splitOnBlanks(args)) {
    std::size_t slash = std::min(word.find('/'), word.size());
    if (slash > 0) {
      if (!options.pattern.empty()) return "Too many parameters - " + word.substr(0, slash);
      options.pattern = word.substr(0, slash);
    }
    while (slash < word.size()) {
      std::size_t next = std::min(word.find('/', slash + 1), word.size());
      std::string_view letter = std::string_view(word).substr(slash + 1, next - slash - 1);
      if (sameIgnoringCase(letter, "W")) {
        options.wide = true;
      } else if (sameIgnoringCase(letter, "P")) {
        options.paged = true;
      } else {
        return "Invalid switch - /" + std::string(letter);
      }
      slash = next;
    }
  }
  if (options.pattern.empty()) options.pattern = "*.*";
  return std::nullopt;
}

// `*` and `?` wildcards, letters compared without regard to case.
bool wildcardMatch(std::string_view pattern, std::string_view name) {
  std::size_t p = 0, n = 0;
  std::size_t starAt = std::string_view::npos, resumeAt = 0;
  while (n < name.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      starAt = p++;
      resumeAt = n;
    } else if (p < pattern.size() &&
               (pattern[p] == '?' || lowerAscii(pattern[p]) == lowerAscii(name[n]))) {
      ++p;
      ++n;
    } else if (starAt != std::string_view::npos) {
      p = starAt + 1;
      n = ++resumeAt;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

// The part of `pattern` after its last `*` matches the end of `name` alone, so it is
// compared first: a leading star then costs no trial of every place in the name.
bool wildcardMatchFromTheEnd(std::string_view pattern, std::string_view name) {
  const std::size_t star = pattern.rfind('*');
  if (star == std::string_view::npos) return wildcardMatch(pattern, name);
  const std::string_view tail = pattern.substr(star + 1);
  if (tail.size() > name.size()) return false;
  const std::string_view end = name.substr(name.size() - tail.size());
  for (std::size_t n = 0; n < tail.size(); ++n) {
    if (tail[n] != '?' && lowerAscii(tail[n]) != lowerAscii(end[n])) return false;
  }
  return wildcardMatch(pattern.substr(0, star + 1), name.substr(0, name.size() - tail.size()));
}

// As the old shell matched: an extension of "*" also takes names without one, so "*.*"
// lists every file.
bool matchesPattern(std::string_view pattern, std::string_view name) {
  if (wildcardMatchFromTheEnd(pattern, name)) return true;
  return pattern.ends_with(".*") && name.find('.') == std::string_view::npos &&
         wildcardMatch(pattern.substr(0, pattern.size() - 2), name);
}

// The current directory, open while it is listed. A size is read with one stat on the
// directory's descriptor, with no walk along a path, and only when the listing shows it:
// the wide form's names need none until the total, so a screenful of them comes up before
// any file's size is read.
class ListedDirectory {
 public:
  static constexpr std::uintmax_t kSizeNotRead = UINTMAX_MAX;

  ListedDirectory() : directory_(opendir(".")) {}
  ~ListedDirectory() {
    if (directory_) closedir(directory_);
  }
  ListedDirectory(const ListedDirectory&) = delete;
  ListedDirectory& operator=(const ListedDirectory&) = delete;

  // Calls `take(name, size)` for each regular file, or link to one, whose name matches
  // `pattern`; the size is kSizeNotRead unless telling the file's type read it.
  template <typename Take>
  void eachMatchingFile(std::string_view pattern, Take take) {
    if (!directory_) return;
    while (const dirent* entry = readdir(directory_)) {
      const std::string_view name = entry->d_name;
      if (!matchesPattern(pattern, name)) continue;
      std::uintmax_t size = kSizeNotRead;
      if (entry->d_type == DT_REG || isRegularFile(entry->d_type, entry->d_name, size)) {
        take(name, size);
      }
    }
  }

  // The size of the file `name`, read into `known` unless it holds it already.
  std::uintmax_t size(const char* name, std::uintmax_t& known) {
    struct stat st {};
    // A file gone since the directory was read is listed as empty.
    if (known == kSizeNotRead) known = stat(name, st) ? static_cast<std::uintmax_t>(st.st_size) : 0;
    return known;
  }

 private:
  bool stat(const char* name, struct stat& st) {
    return fstatat(dirfd(directory_), name, &st, 0) == 0;
  }

  // An entry whose type the directory does not give as a regular file: a link, or any
  // entry of a file system that gives no types, is a regular file when the stat says so.
  bool isRegularFile(unsigned char type, const char* name, std::uintmax_t& size) {
    struct stat st {};
    if (type != DT_LNK && type != DT_UNKNOWN) return false;
    if (!stat(name, st) || !S_ISREG(st.st_mode)) return false;
    size = static_cast<std::uintmax_t>(st.st_size);
    return true;
  }

  DIR* directory_;
};

// The files of one listing. Their names lie end to end in one buffer, each followed by a NUL
// and by its lower-case form for the sort, and their order is a list of indexes, so that
// sorting moves no string and the listing's memory is a few large blocks, given back whole
// when it ends. The order is worked out only as far as the listing has got: a paged listing
// puts its first screenful in order by a partial selection, and each later stretch, as long
// as all before it, when a page asks for it.
class ListedFiles {
 public:
  ListedFiles(ListedDirectory& directory, std::string_view pattern, bool paged)
      : directory_(directory) {
    directory.eachMatchingFile(pattern, [this](std::string_view name, std::uintmax_t size) {
      files_.push_back({names_.size(), name.size(), size});
      names_.append(name).push_back('\0');
      for (const char c : name) names_.push_back(lowerAscii(c));
    });
    order_.resize(files_.size());
    for (std::size_t n = 0; n < order_.size(); ++n) order_[n] = static_cast<std::uint32_t>(n);
    putInOrder(paged ? std::min(kFirstStretch, order_.size()) : order_.size());
  }

  std::size_t count() const { return files_.size(); }
  // The name of the file at `rank` (from 0) in the order of the listing.
  std::string_view name(std::size_t rank) { return nameOf(fileAt(rank)); }
  std::uintmax_t size(std::size_t rank) { return sizeOf(fileAt(rank)); }
  std::uintmax_t totalSize() {
    std::uintmax_t bytes = 0;
    for (File& file : files_) bytes += sizeOf(file);
    return bytes;
  }

 private:
  // More than the names of a wide screenful, five to each of its rows.
  static constexpr std::size_t kFirstStretch = 128;

  struct File {
    std::size_t at;      // where its name starts in names_
    std::size_t length;  // of the name and of its lower-case form
    std::uintmax_t size;
  };

  std::string_view nameOf(const File& file) const {
    return std::string_view(names_).substr(file.at, file.length);
  }
  std::string_view foldedOf(const File& file) const {
    return std::string_view(names_).substr(file.at + file.length + 1, file.length);
  }
  std::uintmax_t sizeOf(File& file) { return directory_.size(names_.data() + file.at, file.size); }

  File& fileAt(std::size_t rank) {
    if (rank >= ordered_) putInOrder(std::min(order_.size(), std::max(rank + 1, 2 * ordered_)));
    return files_[order_[rank]];
  }

  // Names in the order of their lower-case forms; names that differ only in case keep a
  // fixed order among themselves.
  bool before(std::uint32_t a, std::uint32_t b) const {
    if (const int order = foldedOf(files_[a]).compare(foldedOf(files_[b]))) return order < 0;
    return nameOf(files_[a]) < nameOf(files_[b]);
  }

  // Puts the files of the ranks before `end` in order, those after them left unordered.
  void putInOrder(std::size_t end) {
    const auto less = [this](std::uint32_t a, std::uint32_t b) { return before(a, b); };
    const auto from = order_.begin() + static_cast<std::ptrdiff_t>(ordered_);
    const auto to = order_.begin() + static_cast<std::ptrdiff_t>(end);
    if (to != order_.end()) std::nth_element(from, to, order_.end(), less);
    std::sort(from, to, less);
    ordered_ = end;
  }

  ListedDirectory& directory_;
  std::string names_;
  std::vector<File> files_;
  std::vector<std::uint32_t> order_;
  std::size_t ordered_ = 0;  // the ranks before it are in order
};

std::string groupThousands(std::uintmax_t number) {
  std::string digits = std::to_string(number);
  for (std::size_t at = digits.size(); at > 3; at -= 3) digits.insert(at - 3, ",");
  return digits;
}

std::string alignRight(const std::string& text, std::size_t width) {
  return std::string(width > text.size() ? width - text.size() : 0, ' ') + text;
}

// Prints whole lines at the cursor. When paged, it asks for a key before a line that would
// push the first line of the screenful off the top of the scrolling rows; Ctrl-C there
// breaks the listing off, and nothing more shows.
class ListingOutput {
 public:
  ListingOutput(ShellHost& host, bool paged) : host_(host), paged_(paged) {}
  // Ctrl-C at a prompt broke the listing off.
  bool broken() const { return broken_; }

  void line(std::string_view text) {
    if (broken_) return;
    const int rows = std::max(1, static_cast<int>((text.size() + kColumns - 1) / kColumns));
    if (paged_ && rowsSincePrompt_ > 0 && rowsSincePrompt_ + rows > kScreenful) {
      pagePrompt();
      if (broken_) return;
    }
    host_.printLine(text);
    rowsSincePrompt_ += rows;
  }

 private:
  // The cursor waits after the prompt, shown as a running command shows it.
  void pagePrompt() {
    host_.printText(kPagePrompt);
    broken_ = host_.waitKey(CursorShape::Underline) == characterKey(key::CtrlC);
    host_.printLine(broken_ ? "^C" : "");
    rowsSincePrompt_ = 0;
  }

  ShellHost& host_;
  bool paged_;
  int rowsSincePrompt_ = 0;
  bool broken_ = false;
};

std::string longRow(std::string_view name, std::uintmax_t size) {
  std::string row = std::string(name) + ' ';
  if (row.size() < kWideColumn) row.append(kWideColumn - row.size(), ' ');
  return row + alignRight(groupThousands(size), 13);
}

// Names in columns of 16, as many to a row as fit in 80 columns; a longer name takes as
// many columns as it needs. A row is printed once the next name does not fit on it.
void printWide(ListingOutput& out, ListedFiles& files) {
  std::string row;
  std::size_t used = 0;
  for (std::size_t rank = 0; rank < files.count(); ++rank) {
    const std::string_view name = files.name(rank);
    const std::size_t width = (name.size() / kWideColumn + 1) * kWideColumn;
    if (rank > 0 && used + width > kColumns) {
      out.line(row);
      if (out.broken()) return;
      row.clear();
      used = 0;
    }
    row.append(used - row.size(), ' ').append(name);
    used += width;
  }
  out.line(row);
}

void listDirectory(ShellHost& host, std::string_view args) {
  DirOptions options;
  if (std::optional<std::string> message = parseDirArguments(args, options)) {
    host.printLine(*message);
    return;
  }
  ListingOutput out(host, options.paged);
  out.line(" Directory of " + currentDirectory());
  out.line("");

  ListedDirectory directory;
  ListedFiles files(directory, options.pattern, options.paged);
  if (files.count() == 0) {
    out.line("File not found");
    return;
  }
  if (options.wide) {
    printWide(out, files);
  } else {
    for (std::size_t rank = 0; rank < files.count() && !out.broken(); ++rank) {
      out.line(longRow(files.name(rank), files.size(rank)));
    }
  }
  if (out.broken()) return;
  out.line(alignRight(std::to_string(files.count()), 9) + " File(s) " +
           alignRight(groupThousands(files.totalSize()), 13) + " bytes");
}

// ---- external programs ----

// The shell's answer to a command it cannot start. The screen that follows a command would
// cover it at once, so it stays for a pause; a key ends the pause early and is dropped, so
// that it acts on no screen.
void reportBadCommand(ShellHost& host) {
  host.printLine(kBadCommand);
  host.pauseDroppingKey(kBadCommandSeconds);
}

// The entry of the current directory named `name`: the exact one, else the only one that
// matches without regard to case. The directory is read only when the exact one is not
// there, since it may hold many thousands of mode files.
std::optional<std::string> findInCurrentDirectory(std::string_view name) {
  const std::string exact = "./" + std::string(name);
  if (isExecutableFile(exact)) return exact;
  const std::vector<std::string> matches = entriesIgnoringCase(name, isExecutableFile);
  if (matches.size() == 1) return "./" + matches.front();
  return std::nullopt;
}

std::string searchPath() {
  if (const char* path = std::getenv("PATH")) return path;
  // No PATH at all: the system's standard one, as the exec family would use.
  std::string fallback(confstr(_CS_PATH, nullptr, 0), '\0');
  if (fallback.empty()) return fallback;
  confstr(_CS_PATH, fallback.data(), fallback.size());
  fallback.pop_back();  // the terminating NUL
  return fallback;
}

std::optional<std::string> findOnPath(std::string_view name) {
  const std::string path = searchPath();
  for (std::size_t start = 0; start <= path.size();) {
    std::size_t end = std::min(path.find(':', start), path.size());
    std::string dir = path.substr(start, end - start);
    std::string candidate = (dir.empty() ? "." : dir) + "/" + std::string(name);
    if (isExecutableFile(candidate)) return candidate;
    start = end + 1;
  }
  return std::nullopt;
}

void runExternal(ShellHost& host, std::string_view name, std::string_view args) {
  const std::optional<std::string> program = findProgram(name);
  if (!program) {
    reportBadCommand(host);
    return;
  }
  if (!mayRun(*program)) throw Failure(Operation::Run, name, Cause::ProgramNotTrusted);
  std::vector<std::string> argv{std::string(name)};
  for (std::string& word : splitOnBlanks(args)) argv.push_back(std::move(word));
  const ProgramRun run = host.runProgram(*program, argv);
  switch (run.outcome) {
    case ProgramRun::NotStarted: throw Failure(Operation::Run, name, run.error);
    case ProgramRun::NotExecutable: reportBadCommand(host); break;
    case ProgramRun::Ran: break;
  }
}

}  // namespace

bool mayRun(const std::string& program) {
  if (!program.starts_with("./")) return true;
  struct stat directory {}, link {}, file {};
  if (::stat(".", &directory) != 0 || ::lstat(program.c_str(), &link) != 0 ||
      ::stat(program.c_str(), &file) != 0) {
    return false;
  }
  const auto trusted = [&](uid_t owner) {
    return owner == ::geteuid() || owner == 0 || owner == directory.st_uid;
  };
  return trusted(link.st_uid) && trusted(file.st_uid);
}

std::optional<std::string> findProgram(std::string_view name) {
  if (name.empty() || name.find('\0') != std::string_view::npos) return std::nullopt;
  if (std::optional<std::string> program = findInCurrentDirectory(name)) return program;
  return findOnPath(name);
}

std::optional<std::string> findProgramOnPath(std::string_view name) { return findOnPath(name); }

void runShellCommand(ShellHost& host, std::string_view commandLine) {
  if (commandLine.size() > kMaxCommandLine) {
    throw Failure(Operation::Run, commandLine.substr(0, commandLine.find(' ')), Cause::CommandTooLong);
  }
  std::string_view line = commandLine.substr(std::min(commandLine.find_first_not_of(' '),
                                                      commandLine.size()));
  if (line.empty()) return;
  const std::size_t nameEnd = std::min(line.find_first_of(" /"), line.size());
  const std::string_view name = line.substr(0, nameEnd);
  const std::string_view rest = line.substr(nameEnd);
  if (name.empty()) {
    reportBadCommand(host);
  } else if (sameIgnoringCase(name, "DIR")) {
    listDirectory(host, rest);
  } else {
    runExternal(host, name, rest);
  }
}

}  // namespace modemenu
