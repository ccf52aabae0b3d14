// The whole program on the script terminal, from start-up, with an arbitrary stream of keys
// and typed text over seven area files in a private directory, one of which may hold
// arbitrary bytes. Programs are recorded, not started; ending the program unwinds back
// here; a wait with no key left ends the run.
//
// Every time the program looks for a key, each area file whose bytes changed since the
// last look is checked. It must read back as the file it replaced with only the saved
// fields changed: every field taken from the old file exactly, the typed ones less the
// blanks that reading drops. A save from the entry editor must read back as the editor's
// loaded area (its typed entry likewise); a title change must keep the nine entries. A file
// that the program could have written itself is written byte for byte as before, with
// only the saved lines changed. After the run no temporary file may be left behind.

#include <sys/stat.h>

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "screens/script_run.h"
#include "fuzz_support.h"
#include "menufiles/submenu_file.h"

using namespace modemenu;

namespace {

// A ScriptTerminal that runs a check whenever the program looks for keys, which it does
// before it acts on each one.
class CheckingTerminal : public ScriptTerminal {
 public:
  std::function<void()> beforeKeys;
  bool takeKey(InputQueue& keys) override {
    if (beforeKeys) beforeKeys();
    return ScriptTerminal::takeKey(keys);
  }
};

// The area with entry `k` as reading gives back what the editor typed there.
Submenu typedEntryAsRead(Submenu submenu, int k) {
  ModeEntry& entry = submenu.entries[k - 1];
  entry.modeFileName = fuzz::trimmedAsRead(entry.modeFileName);
  entry.description = fuzz::trimmedAsRead(entry.description);
  return submenu;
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
    read_[area - 1] = fuzz::readArea(submenuFileName(area));
  }

  void checkSaved(int area, const std::string& bytes) {
    const std::string name = submenuFileName(area);
    const std::optional<Submenu>& before = read_[area - 1];
    if (!before) fuzz::fault(name + " was saved although it could not be read");
    const std::optional<Submenu> read = fuzz::readArea(name);
    if (!read) fuzz::fault(name + " was saved so that it cannot be read");
    // The file before could have come from the program itself: only the saved lines change.
    const bool wellFormed = known_[area - 1] == fuzz::bareBytes(*before);

    const WorkingVariables& w = session_.working;
    if (submenuFileName(w.editedSubmenu) == name) {
      // Saved from the entry editor, which keeps the area as written as its loaded area.
      const int k = w.editedEntry;
      // The loaded area may hold its title as the menu's title list does (a huge one once).
      Submenu shown = w.loadedSubmenu;
      shown.title = loadedTitle(w);
      Submenu expected = *before;
      expected.entries[k - 1] = shown.entries[k - 1];
      if (shown != expected) fuzz::fault(name + " is not shown as written");
      if (*read != typedEntryAsRead(expected, k)) fuzz::fault(name + " lost a field in a save");
      if (wellFormed && bytes != fuzz::bareBytes(shown)) {
        fuzz::fault(name + " was written otherwise than bare");
      }
    } else {
      if (read->entries != before->entries) fuzz::fault(name + " lost entries in a title change");
      const auto rest = [](const std::string& text) { return text.substr(text.find("\r\n")); };
      if (wellFormed && rest(bytes) != rest(*known_[area - 1])) {
        fuzz::fault(name + " changed beyond its title line");
      }
    }
  }

  const Session& session_;
  std::array<Identity, 7> identities_;
  std::array<std::optional<std::string>, 7> known_;
  std::array<std::optional<Submenu>, 7> read_;
};

// The directory at the start of every run: the seven sample areas, mode files for the
// first entry of each, the two host programs, and what the first byte of the input asks for.
// Returns how many bytes of the input after the first one it took.
std::size_t layOutDirectory(const std::uint8_t* data, std::size_t size) {
  const std::uint8_t flags = data[0];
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
  std::size_t taken = 0;
  // An area file of arbitrary bytes, as a hand-edited one may be: the area, the length and
  // the bytes follow.
  if ((flags & 0x20) && size >= 3) {
    const int area = 1 + data[1] % 7;
    const std::size_t length = std::min<std::size_t>(data[2], size - 3);
    const std::string_view bytes(reinterpret_cast<const char*>(data + 3), length);
    fuzz::writeFile(submenuFileName(area), bytes);
    taken = 2 + length;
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
  return taken;
}

// Every key comes a moment after the program waits for it, as typed keys do, so that the
// program takes each one from the terminal (and the check runs) before it acts on it.
constexpr std::chrono::milliseconds kTyped{1};

// One byte, or two, of the input as the next key of the script.
std::size_t feedKey(ScriptTerminal& terminal, const std::uint8_t* data, std::size_t size) {
  const std::uint8_t b = data[0];
  const bool hasNext = size > 1;
  if (b < 10) {
    terminal.feedFunctionKey(b + 1, kTyped);
  } else if (b == 10) {
    terminal.feed(characterKey(key::Enter), kTyped);
  } else if (b == 11) {
    terminal.feed(characterKey(key::Backspace), kTyped);
  } else if (b == 12) {
    terminal.feed(characterKey(key::Escape), kTyped);
  } else if (b == 13 && hasNext) {
    terminal.feed(extendedKey(data[1]), kTyped);  // any extended key
    return 2;
  } else if (b == 14 && hasNext) {
    terminal.feed(characterKey('Y'), std::chrono::milliseconds(20 * data[1]));  // a late key
    return 2;
  } else if (b == 15) {
    terminal.feed(characterKey('Y'), kTyped);
  } else if (b == 16) {
    terminal.feed(characterKey('N'), kTyped);
  } else {
    terminal.feed(characterKey(static_cast<char>(b)), kTyped);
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
  const std::size_t laidOut = layOutDirectory(data, size);
  ScriptRun<CheckingTerminal> run(kCommandLines[data[0] & 3]);
  CheckingTerminal& terminal = run.terminal;
  terminal.setExecutePrograms(false);
  for (std::size_t at = 1 + laidOut; at < size;) at += feedKey(terminal, data + at, size - at);

  SaveChecker checker(run.session);
  terminal.beforeKeys = [&checker] { checker.check(); };
  run.run();
  checker.check();
  for (const auto& entry : std::filesystem::directory_iterator(".")) {
    if (entry.path().filename().string().starts_with(".modemenu-")) {
      fuzz::fault("a temporary file was left behind");
    }
  }
  return 0;
}
