// The whole program on the script terminal, from start-up, with an arbitrary stream of keys
// and typed text over seven area files in a private directory. Programs are recorded, not
// started; ending the program unwinds back here; a wait with no key left ends the run.
//
// Every time the program looks for a key, each area file whose bytes changed since the
// last look is checked: it holds exactly 19 CR LF lines, and reading it gives those lines
// less the blanks that reading drops. A save from the entry editor must read back as the
// editor's loaded area; a title change must keep the nine entries the file held before.
// After the run no temporary file may be left behind.

#include <sys/stat.h>

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "console/console.h"
#include "console/terminal/script_terminal.h"
#include "fuzz_support.h"
#include "menufiles/submenu_file.h"
#include "startup/session.h"

using namespace modemenu;

namespace {

// A ScriptTerminal that runs a check whenever the program looks for keys, which it does
// before it acts on each one.
class CheckingTerminal : public ScriptTerminal {
 public:
  std::function<void()> beforeKeys;
  void takeKeys(InputQueue& keys) override {
    if (beforeKeys) beforeKeys();
    ScriptTerminal::takeKeys(keys);
  }
};

Submenu trimmed(Submenu submenu) {
  submenu.title = fuzz::trimmedAsRead(submenu.title);
  for (ModeEntry& entry : submenu.entries) {
    entry.modeFileName = fuzz::trimmedAsRead(entry.modeFileName);
    entry.description = fuzz::trimmedAsRead(entry.description);
  }
  return submenu;
}

// The 19 lines of a file as the program writes it, or nothing when it is not such a file.
std::optional<std::vector<std::string>> crlfLines(const std::string& bytes) {
  std::vector<std::string> lines;
  for (std::size_t at = 0; at < bytes.size();) {
    std::size_t end = bytes.find("\r\n", at);
    if (end == std::string::npos) return std::nullopt;
    lines.push_back(bytes.substr(at, end - at));
    at = end + 2;
  }
  if (lines.size() != 19) return std::nullopt;
  return lines;
}

// Reads an area file through the file layer, apart from the program's own console.
std::optional<Submenu> readBack(const std::string& fileName) {
  ScriptTerminal quiet;
  Console reader(quiet, "");
  try {
    return readSubmenu(reader, fileName);
  } catch (const Failure&) {
    return std::nullopt;
  }
}

class SaveChecker {
 public:
  explicit SaveChecker(const Session& session) : session_(session) {
    for (int area = 1; area <= 7; ++area) remember(area);
  }

  void check() {
    for (int area = 1; area <= 7; ++area) {
      const std::string name = submenuFileName(area);
      // A save replaces the file or rewrites it, which changes its identity or its time.
      if (identity(name) == identities_[area - 1]) continue;
      const std::optional<std::string> bytes = fuzz::readFile(name);
      if (!bytes) fuzz::fault(name + " went missing");
      if (bytes != known_[area - 1]) checkSaved(area, *bytes);
      remember(area);
    }
  }

 private:
  using Identity = std::array<long long, 4>;
  static Identity identity(const std::string& name) {
    struct stat status;
    if (::stat(name.c_str(), &status) != 0) return {-1, -1, -1, -1};
    return {static_cast<long long>(status.st_ino), static_cast<long long>(status.st_size),
            status.st_mtim.tv_sec, status.st_mtim.tv_nsec};
  }

  void remember(int area) {
    identities_[area - 1] = identity(submenuFileName(area));
    known_[area - 1] = fuzz::readFile(submenuFileName(area));
    read_[area - 1] = readBack(submenuFileName(area));
  }

  void checkSaved(int area, const std::string& bytes) {
    const std::string name = submenuFileName(area);
    const auto lines = crlfLines(bytes);
    if (!lines) fuzz::fault(name + " was saved without its 19 CR LF lines");
    Submenu stored;
    stored.title = (*lines)[0];
    for (int k = 0; k < 9; ++k) {
      stored.entries[k] = {(*lines)[1 + 2 * k], (*lines)[2 + 2 * k]};
    }
    const std::optional<Submenu> read = readBack(name);
    if (!read || *read != trimmed(stored)) fuzz::fault(name + " does not read back as written");

    const Working& w = session_.working;
    if (w.editedSubmenu + ".DAT" == name) {
      // Saved from the entry editor, which keeps what it stored as its loaded area.
      if (*read != trimmed(w.loadedSubmenu)) fuzz::fault(name + " is not the edited area");
    } else if (read_[area - 1] && read_[area - 1]->entries != read->entries) {
      fuzz::fault(name + " lost its entries in a title change");
    }
  }

  const Session& session_;
  std::array<Identity, 7> identities_;
  std::array<std::optional<std::string>, 7> known_;
  std::array<std::optional<Submenu>, 7> read_;
};

// The directory at the start of every run: the seven sample areas, mode files for the
// first entry of each, the two host programs, and what the first byte of the input asks for.
void layOutDirectory(std::uint8_t flags) {
  fuzz::emptyDirectory();
  for (int area = 1; area <= 7; ++area) {
    std::string bytes = "AREA " + std::to_string(area) + "\r\n";
    for (int k = 1; k <= 9; ++k) {
      const std::string id = std::to_string(area) + "_" + std::to_string(k);
      bytes += "A" + id + "\r\nDESCRIPTION " + id + "\r\n";
    }
    fuzz::writeFile(submenuFileName(area), bytes);
    fuzz::writeFile("A" + std::to_string(area) + "_1.MOD", "mode");
  }
  for (const char* name : {"X.MOD", "A.MOD", "FS3", "FS4"}) fuzz::writeFile(name, "x");
  std::filesystem::permissions("FS4", std::filesystem::perms::owner_exec,
                               std::filesystem::perm_options::add);
  if (flags & 0x04) std::filesystem::remove(submenuFileName(7));
  // A read-only area: its saves fail, and the failure must be reported.
  if (flags & 0x08) {
    std::filesystem::permissions(submenuFileName(2), std::filesystem::perms::owner_write,
                                 std::filesystem::perm_options::remove);
  }
  // An area that is a directory: the program cannot start past the main menu's reading.
  if (flags & 0x10) {
    std::filesystem::remove(submenuFileName(3));
    std::filesystem::create_directory(submenuFileName(3));
  }
}

// One byte, or two, of the input as the next key of the script.
std::size_t feedKey(ScriptTerminal& terminal, const std::uint8_t* data, std::size_t size) {
  const std::uint8_t b = data[0];
  const bool hasNext = size > 1;
  if (b < 10) {
    terminal.feedFunctionKey(b + 1);
  } else if (b == 10) {
    terminal.feed(characterKey(key::Enter));
  } else if (b == 11) {
    terminal.feed(characterKey(key::Backspace));
  } else if (b == 12) {
    terminal.feed(characterKey(key::Escape));
  } else if (b == 13 && hasNext) {
    terminal.feed(extendedKey(data[1]));  // any extended key
    return 2;
  } else if (b == 14 && hasNext) {
    terminal.feed(characterKey('Y'), std::chrono::milliseconds(20 * data[1]));  // a late key
    return 2;
  } else if (b == 15) {
    terminal.feed(characterKey('Y'));
  } else if (b == 16) {
    terminal.feed(characterKey('N'));
  } else {
    terminal.feed(characterKey(static_cast<char>(b)));
  }
  return 1;
}

const char* const kCommandLines[] = {"", "M", "3", "M3"};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::enterPrivateDirectory();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  layOutDirectory(data[0]);
  CheckingTerminal terminal;
  terminal.setExecutePrograms(false);
  for (std::size_t at = 1; at < size;) at += feedKey(terminal, data + at, size - at);

  Console console(terminal, kCommandLines[data[0] & 3]);
  Session session(console, settingsFromCommandTail(console.commandTail()));
  SaveChecker checker(session);
  terminal.beforeKeys = [&checker] { checker.check(); };
  try {
    runScreens(session, setUpProfile(session));
  } catch (const ScriptTerminal::Exhausted&) {
  }
  checker.check();
  for (const auto& entry : std::filesystem::directory_iterator(".")) {
    if (entry.path().filename().string().starts_with(".modemenu-")) {
      fuzz::fault("a temporary file was left behind");
    }
  }
  return 0;
}
