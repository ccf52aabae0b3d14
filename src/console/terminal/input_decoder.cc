#include "console/terminal/input_decoder.h"

#include <charconv>
#include <optional>

#include "console/cp437.h"
#include "console/terminal/terminfo.h"

namespace modemenu {
namespace {

constexpr char kEscape = '\x1b';

bool inRange(unsigned char byte, unsigned char low, unsigned char high) {
  return byte >= low && byte <= high;
}

// The length of the escape sequence at `at` (an ESC), or 0 when the bytes end inside it.
// ESC [ and ESC O start control sequences of the terminal's own; an ESC before any other
// character is Alt with it.
std::size_t escapeLength(std::string_view bytes, std::size_t at) {
  const std::size_t left = bytes.size() - at;
  if (left < 2) return 0;
  const unsigned char next = static_cast<unsigned char>(bytes[at + 1]);
  if (next == 'O') return left >= 3 ? 3 : 0;
  if (next != '[') return next == kEscape || next >= 0x80 ? 1 : 2;
  if (left < 3) return 0;
  if (bytes[at + 2] == '[') return left >= 4 ? 4 : 0;  // the Linux console's F1..F5
  if (bytes[at + 2] == 'M') return left >= 6 ? 6 : 0;  // a mouse report: three bytes follow
  std::size_t i = at + 2;
  while (i < bytes.size() && inRange(static_cast<unsigned char>(bytes[i]), 0x20, 0x3f)) ++i;
  if (i == bytes.size()) return 0;
  // A sequence broken off by a byte that cannot end it ends before that byte.
  return inRange(static_cast<unsigned char>(bytes[i]), 0x40, 0x7e) ? i + 1 - at : i - at;
}

// Alt with a letter or a digit, which terminals send as ESC and the character.
std::optional<KeyName> altKey(unsigned char value) {
  if (value >= '1' && value <= '9') {
    return extendedKey(static_cast<std::uint8_t>(scan::Alt1 + value - '1'));
  }
  if (value == '0') return extendedKey(static_cast<std::uint8_t>(scan::Alt1 + 9));
  if (value < 128) {
    if (std::uint8_t code = scan::altLetter(static_cast<char>(value))) return extendedKey(code);
  }
  return std::nullopt;
}

// A press of the left button (no motion, no wheel), in either report form: ESC [ M and
// three bytes of 32 + button, column, row; or ESC [ < button ; column ; row M.
std::optional<Click> leftPress(std::string_view sequence) {
  if (sequence.size() == 6 && sequence.starts_with("\x1b[M")) {
    const int button = static_cast<unsigned char>(sequence[3]) - 32;
    if ((button & 0x63) != 0) return std::nullopt;
    return Click{static_cast<unsigned char>(sequence[5]) - 32,
                 static_cast<unsigned char>(sequence[4]) - 32};
  }
  if (!sequence.starts_with("\x1b[<") || sequence.back() != 'M') return std::nullopt;
  int numbers[3];
  const char* p = sequence.data() + 3;
  const char* end = sequence.data() + sequence.size() - 1;
  for (int i = 0; i < 3; ++i) {
    auto [next, error] = std::from_chars(p, end, numbers[i]);
    if (error != std::errc{} || (i < 2 ? next == end || *next != ';' : next != end)) {
      return std::nullopt;
    }
    p = next + 1;
  }
  if ((numbers[0] & 0x63) != 0) return std::nullopt;
  return Click{numbers[2], numbers[1]};
}

// The length of the UTF-8 character that `lead` starts; 0 for a byte that starts none.
std::size_t utf8Length(unsigned char lead) {
  if (lead < 0x80) return 1;
  if (inRange(lead, 0xc2, 0xdf)) return 2;
  if (inRange(lead, 0xe0, 0xef)) return 3;
  if (inRange(lead, 0xf0, 0xf4)) return 4;
  return 0;
}

void addCharacter(char32_t value, DecodedInput& out) {
  switch (value) {
    case 0: return;
    case '\r':
    case '\n': out.inputs.emplace_back(characterKey(key::Enter)); return;
    case 8:
    case 127: out.inputs.emplace_back(characterKey(key::Backspace)); return;
    default: break;
  }
  if (value < 32) {
    out.inputs.emplace_back(characterKey(static_cast<char>(value)));
    return;
  }
  // Bytes below 32 would end or split fields in the files, so their glyphs are refused.
  std::optional<std::uint8_t> byte = unicodeToCp437(value);
  if (!byte || *byte < 32) {
    ++out.refused;
    return;
  }
  out.inputs.emplace_back(characterKey(static_cast<char>(*byte)));
}

// The cursor and editing keys in the forms today's emulators send, for a terminfo entry
// that names none or other ones (TERM=screen, or an emulator passed on another's name):
// both forms of the plain keys, the VT220 and rxvt numbered ones, xterm's CSI 1;<modifier>
// forms with Shift, Ctrl and Ctrl-Shift, rxvt's Ctrl forms, and st's Ctrl-End outside
// application keypad mode. Shift with a cursor key is the key itself, as on the PC.
std::vector<KeySequence> usualKeys() {
  struct Named {
    char final;
    std::uint8_t plain;
    std::uint8_t ctrl;  // 0: the PC keyboard has no such Ctrl key
  };
  constexpr Named kCursorKeys[] = {{'A', scan::Up, 0},
                                   {'B', scan::Down, 0},
                                   {'C', scan::Right, scan::CtrlRight},
                                   {'D', scan::Left, scan::CtrlLeft},
                                   {'H', scan::Home, scan::CtrlHome},
                                   {'F', scan::End, scan::CtrlEnd}};
  constexpr Named kPageKeys[] = {{'5', scan::PgUp, scan::CtrlPgUp},
                                 {'6', scan::PgDn, scan::CtrlPgDn}};
  std::vector<KeySequence> keys;
  auto add = [&](std::string bytes, std::uint8_t code) {
    if (code != 0) keys.push_back({std::move(bytes), extendedKey(code)});
  };
  for (const Named& k : kCursorKeys) {
    add(std::string("\x1b[") + k.final, k.plain);
    add(std::string("\x1bO") + k.final, k.plain);
    add(std::string("\x1b[1;2") + k.final, k.plain);
    add(std::string("\x1b[1;5") + k.final, k.ctrl);
    add(std::string("\x1b[1;6") + k.final, k.ctrl);
  }
  for (const Named& k : kPageKeys) {
    add(std::string("\x1b[") + k.final + "~", k.plain);
    add(std::string("\x1b[") + k.final + ";2~", k.plain);
    add(std::string("\x1b[") + k.final + ";5~", k.ctrl);
    add(std::string("\x1b[") + k.final + ";6~", k.ctrl);
    add(std::string("\x1b[") + k.final + "^", k.ctrl);
  }
  const std::pair<const char*, std::uint8_t> kNumbered[] = {
      {"\x1b[1~", scan::Home}, {"\x1b[7~", scan::Home}, {"\x1b[4~", scan::End},
      {"\x1b[8~", scan::End},  {"\x1b[2~", scan::Ins},  {"\x1b[3~", scan::Del}};
  for (const auto& [bytes, code] : kNumbered) add(bytes, code);
  // Function keys as xterm (F1..F4 by SS3), rxvt (F1..F5 by 11~..15~) and the Linux console
  // (F1..F5 by [[A..[[E) send them, and F5..F12 by number as most do: a terminal whose TERM
  // names another still has them.
  const std::pair<const char*, int> kFunctionKeys[] = {
      {"\x1bOP", 1},    {"\x1bOQ", 2},    {"\x1bOR", 3},    {"\x1bOS", 4},    {"\x1b[11~", 1},
      {"\x1b[12~", 2},  {"\x1b[13~", 3},  {"\x1b[14~", 4},  {"\x1b[[A", 1},   {"\x1b[[B", 2},
      {"\x1b[[C", 3},   {"\x1b[[D", 4},   {"\x1b[[E", 5},   {"\x1b[15~", 5},  {"\x1b[17~", 6},
      {"\x1b[18~", 7},  {"\x1b[19~", 8},  {"\x1b[20~", 9},  {"\x1b[21~", 10}, {"\x1b[23~", 11},
      {"\x1b[24~", 12}};
  for (const auto& [bytes, n] : kFunctionKeys) {
    keys.push_back({bytes, n <= 10 ? functionKey(n) : extendedKey(n == 11 ? scan::F11 : scan::F12)});
  }
  add("\x1bOd", scan::CtrlLeft);
  add("\x1bOc", scan::CtrlRight);
  add("\x1b[7^", scan::CtrlHome);
  add("\x1b[8^", scan::CtrlEnd);
  add("\x1b[J", scan::CtrlEnd);
  return keys;
}

}  // namespace

std::vector<KeySequence> terminfoKeys() {
  std::vector<std::pair<std::string, KeyName>> names;
  auto scanKey = [](int code) { return extendedKey(static_cast<std::uint8_t>(code)); };
  // xterm and its kin report Shift-F1 as F13, Ctrl-F1 as F25 and Alt-F1 as F49.
  for (int n = 1; n <= 10; ++n) {
    names.emplace_back("kf" + std::to_string(n), functionKey(n));
    names.emplace_back("kf" + std::to_string(12 + n), scanKey(scan::ShiftF1 + n - 1));
    names.emplace_back("kf" + std::to_string(24 + n), scanKey(scan::CtrlF1 + n - 1));
    names.emplace_back("kf" + std::to_string(48 + n), scanKey(scan::AltF1 + n - 1));
  }
  const std::pair<const char*, std::uint8_t> table[] = {
      {"kf11", scan::F11},      {"kf12", scan::F12},      {"kf23", scan::ShiftF11},
      {"kf24", scan::ShiftF12}, {"kf35", scan::CtrlF11},  {"kf36", scan::CtrlF12},
      {"kf59", scan::AltF11},   {"kf60", scan::AltF12},   {"kcuu1", scan::Up},
      {"kcud1", scan::Down},    {"kcub1", scan::Left},    {"kcuf1", scan::Right},
      {"khome", scan::Home},    {"kend", scan::End},      {"kpp", scan::PgUp},
      {"knp", scan::PgDn},      {"kich1", scan::Ins},     {"kdch1", scan::Del},
      {"kcbt", scan::ShiftTab}, {"ka1", scan::Home},      {"ka3", scan::PgUp},
      {"kc1", scan::End},       {"kc3", scan::PgDn},      {"kri", scan::Up},
      {"kind", scan::Down},     {"kLFT", scan::Left},     {"kRIT", scan::Right},
      {"kHOM", scan::Home},     {"kEND", scan::End},      {"kPRV", scan::PgUp},
      {"kNXT", scan::PgDn},     {"kLFT5", scan::CtrlLeft}, {"kRIT5", scan::CtrlRight},
      {"kHOM5", scan::CtrlHome}, {"kEND5", scan::CtrlEnd}, {"kPRV5", scan::CtrlPgUp},
      {"kNXT5", scan::CtrlPgDn}};
  for (const auto& [name, code] : table) names.emplace_back(name, scanKey(code));
  names.emplace_back("kent", characterKey(key::Enter));

  std::vector<KeySequence> keys;
  for (auto& [name, key] : names) {
    std::string bytes = terminfo::string(name.c_str());
    if (bytes.empty()) continue;
    if (bytes.size() == 3 && bytes.starts_with("\x1bO") &&
        std::string_view("ABCDHF").find(bytes[2]) != std::string_view::npos) {
      keys.push_back({"\x1b[" + bytes.substr(2), key});
    }
    keys.push_back({std::move(bytes), std::move(key)});
  }
  return keys;
}

InputDecoder::InputDecoder(const std::vector<KeySequence>& sequences, bool utf8) : utf8_(utf8) {
  // Where two keys send the same bytes, the first named wins, and the entry's own before
  // the usual forms.
  for (const KeySequence& sequence : sequences) keys_.emplace(sequence.bytes, sequence.key);
  for (const KeySequence& sequence : usualKeys()) keys_.emplace(sequence.bytes, sequence.key);
}

void InputDecoder::decode(std::string_view bytes, DecodedInput& out) {
  std::string all = std::move(held_) + std::string(bytes);
  held_.clear();
  const std::string_view text(all);
  for (std::size_t at = 0; at < text.size();) {
    std::size_t used = 0;
    if (text[at] == kEscape) {
      used = escapeLength(text, at);
      if (used != 0) decodeSequence(text.substr(at, used), out);
    } else {
      used = decodeCharacter(text, at, out);
    }
    if (used == 0) {
      held_ = text.substr(at);
      return;
    }
    at += used;
  }
}

void InputDecoder::flush(DecodedInput& out) {
  if (held_.empty()) return;
  if (held_.size() <= 2 && held_[0] == kEscape) {
    decodeSequence(held_, out);  // Esc, or Alt with the character after it
  } else if (!held_.empty() && held_[0] != kEscape) {
    ++out.refused;  // the start of a character whose end never came
  }
  held_.clear();
}

void InputDecoder::decodeSequence(std::string_view sequence, DecodedInput& out) const {
  if (auto it = keys_.find(std::string(sequence)); it != keys_.end()) {
    out.inputs.emplace_back(it->second);
    return;
  }
  if (std::optional<Click> click = leftPress(sequence)) {
    out.inputs.emplace_back(*click);
    return;
  }
  if (sequence.size() == 1) {
    out.inputs.emplace_back(characterKey(key::Escape));
    return;
  }
  // ESC [ and ESC O alone come only from a flush: Esc pressed before the character.
  if (sequence.size() == 2) {
    const unsigned char next = static_cast<unsigned char>(sequence[1]);
    if (std::optional<KeyName> alt = altKey(next)) {
      out.inputs.emplace_back(*alt);
      return;
    }
    out.inputs.emplace_back(characterKey(key::Escape));
    addCharacter(next, out);
  }
  // Any other sequence is a key or report that the program has no use for.
}

std::size_t InputDecoder::decodeCharacter(std::string_view bytes, std::size_t at,
                                          DecodedInput& out) const {
  const unsigned char lead = static_cast<unsigned char>(bytes[at]);
  if (!utf8_ || lead < 0x80) {
    addCharacter(lead, out);  // without UTF-8 the terminal's bytes are taken as Latin-1
    return 1;
  }
  const std::size_t length = utf8Length(lead);
  if (length == 0) {
    ++out.refused;
    return 1;
  }
  char32_t value = lead & (0x7f >> length);
  for (std::size_t i = 1; i < length; ++i) {
    if (at + i == bytes.size()) return 0;
    const unsigned char next = static_cast<unsigned char>(bytes[at + i]);
    if ((next & 0xc0) != 0x80) {
      ++out.refused;
      return i;
    }
    value = (value << 6) | (next & 0x3f);
  }
  addCharacter(value, out);
  return length;
}

}  // namespace modemenu
