#include "console/terminal/line_terminal.h"

#include <signal.h>

#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <string>
#include <thread>

#include "console/cp437.h"
#include "console/failure.h"
#include "console/terminal/terminfo.h"
#include "console/text.h"
#include "console/write_all.h"

namespace modemenu {
namespace {

// While it lives, Ctrl-C and Ctrl-\ reach only the command that runs, as under a shell.
class KeyboardSignalsIgnored {
 public:
  KeyboardSignalsIgnored() {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGINT, &ignore, &interrupt_);
    sigaction(SIGQUIT, &ignore, &quit_);
  }
  ~KeyboardSignalsIgnored() {
    sigaction(SIGINT, &interrupt_, nullptr);
    sigaction(SIGQUIT, &quit_, nullptr);
  }
  KeyboardSignalsIgnored(const KeyboardSignalsIgnored&) = delete;
  KeyboardSignalsIgnored& operator=(const KeyboardSignalsIgnored&) = delete;

 private:
  struct sigaction interrupt_ {};
  struct sigaction quit_ {};
};

std::string_view withoutBlanks(std::string_view text) {
  const std::size_t first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// F1..F10 for "F1".."F10" (either case), "1".."9" and "0", and "10" as users write F10;
// 0 for any other text.
int namedFunctionKey(std::string_view name) {
  if (name.size() == 1 && name[0] == '0') return 10;
  if (!name.empty() && lowerAscii(name[0]) == 'f') name.remove_prefix(1);
  if (name == "10") return 10;
  return name.size() == 1 && name[0] >= '1' && name[0] <= '9' ? name[0] - '0' : 0;
}

// The keys of the terminal that TERM names, none where terminfo does not know it.
std::vector<KeySequence> terminalKeys() {
  const char* type = std::getenv("TERM");
  if (type == nullptr || *type == '\0' || !terminfo::load(type)) return {};
  return terminfoKeys();
}

}  // namespace

bool needsLineMode(const char* type) {
  if (type == nullptr || *type == '\0') return false;
  if (std::strcmp(type, "dumb") == 0) return true;
  return terminfo::load(type) && terminfo::string("cup").empty();
}

LineTerminal::LineTerminal(int input, int output)
    : input_(input), output_(output), keys_(terminalKeys(), true) {
  std::setlocale(LC_CTYPE, "");
}

void LineTerminal::show(const ScreenModel& screen, CursorShape) {
  std::string lines;
  for (const std::string& row : picture_.rowsToPrint(screen)) lines += toLocale(row) + '\n';
  writeAll(output_, lines);
}

void LineTerminal::waitForKeys(InputQueue& inputs, std::optional<Clock::time_point> deadline) {
  if (deadline) {
    std::this_thread::sleep_until(*deadline);
    return;
  }
  std::optional<std::string> line = readInputLine();
  if (!line) throw ProgramEnd{};
  if (!lineEntry()) {
    std::optional<KeyName> pressed = pressedKey(*line);
    inputs.emplace_back(pressed ? std::move(*pressed) : lineKey(fromLocale(*line)));
    return;
  }
  const std::string text = fromLocale(*line);
  for (char c : text) inputs.emplace_back(characterKey(c));
  inputs.emplace_back(characterKey(key::Enter));
}

KeyName LineTerminal::lineKey(std::string_view line) {
  const std::string_view name = withoutBlanks(line);
  if (const int n = namedFunctionKey(name)) return functionKey(n);
  if (name.empty()) return characterKey(key::Enter);
  return characterKey(name[0]);
}

// The key a line holds the bytes of, as a terminal sends them for a key pressed: none for
// a line of text.
std::optional<KeyName> LineTerminal::pressedKey(std::string_view line) {
  if (!line.starts_with('\x1b')) return std::nullopt;
  DecodedInput decoded;
  keys_.decode(line, decoded);
  keys_.flush(decoded);
  if (decoded.inputs.size() != 1) return std::nullopt;
  const KeyName* key = std::get_if<KeyName>(&decoded.inputs.front());
  return key && isExtended(*key) ? std::optional<KeyName>(*key) : std::nullopt;
}

// One line, its end (LF, or CR LF) left out; read a byte at a time, so that what follows
// it stays for a command started next. None at the end of the input.
std::optional<std::string> LineTerminal::readInputLine() {
  std::string line;
  for (;;) {
    char byte;
    const ssize_t n = ::read(input_, &byte, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (line.empty()) return std::nullopt;
      break;
    }
    if (byte == '\n') break;
    line.push_back(byte);
  }
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

// The locale's characters as code page 437; one it lacks is refused with a beep.
std::string LineTerminal::fromLocale(std::string_view bytes) {
  std::string text;
  std::mbstate_t state{};
  while (!bytes.empty()) {
    wchar_t wide = 0;
    const std::size_t used = std::mbrtowc(&wide, bytes.data(), bytes.size(), &state);
    if (used == static_cast<std::size_t>(-1) || used == static_cast<std::size_t>(-2)) {
      state = {};
      bytes.remove_prefix(1);
      beep();
      continue;
    }
    bytes.remove_prefix(used == 0 ? 1 : used);
    if (wide > 0 && wide < 32) {
      text.push_back(static_cast<char>(wide));  // a control key: Tab, Esc, Ctrl-C
      continue;
    }
    const std::optional<std::uint8_t> byte = unicodeToCp437(static_cast<char32_t>(wide));
    if (byte && *byte != 0) {
      text.push_back(static_cast<char>(*byte));
    } else {
      beep();
    }
  }
  return text;
}

// Code page 437 text in the locale's characters; a glyph the locale lacks is '?'.
std::string LineTerminal::toLocale(std::string_view cp437) const {
  std::string bytes;
  std::mbstate_t state{};
  char encoded[MB_LEN_MAX];
  for (char c : cp437) {
    const char32_t glyph = cp437ToUnicode(static_cast<std::uint8_t>(c));
    const std::size_t length = std::wcrtomb(encoded, static_cast<wchar_t>(glyph), &state);
    if (length == static_cast<std::size_t>(-1)) {
      state = {};
      bytes.push_back('?');
    } else {
      bytes.append(encoded, length);
    }
  }
  return bytes;
}

void LineTerminal::beep() {
  if (isatty(output_)) writeAll(output_, "\a");
}

ProgramRun LineTerminal::runProgram(const std::string& path, const std::vector<std::string>& argv) {
  KeyboardSignalsIgnored whileItRuns;
  return spawnAndWait(path, argv);
}

}  // namespace modemenu
