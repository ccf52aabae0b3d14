#pragma once

#include <cstdint>
#include <string>

namespace modemenu {

// The text a key press gives: empty for no key, one character for a character key,
// NUL followed by a PC keyboard scan code for an extended key (F1..F10 are 59..68).
using KeyName = std::string;

inline KeyName extendedKey(std::uint8_t scanCode) { return KeyName{'\0', static_cast<char>(scanCode)}; }
inline KeyName characterKey(char c) { return KeyName(1, c); }
// F1..F10 for n = 1..10.
inline KeyName functionKey(int n) { return extendedKey(static_cast<std::uint8_t>(58 + n)); }
inline bool isExtended(const KeyName& key) { return key.size() == 2 && key[0] == '\0'; }

// The function key number 1..10 of a KeyName, or 0 when it is none of F1..F10.
inline int functionKeyNumber(const KeyName& key) {
  if (!isExtended(key)) return 0;
  int code = static_cast<unsigned char>(key[1]);
  return (code >= 59 && code <= 68) ? code - 58 : 0;
}

namespace key {
inline constexpr char Enter = 13;
inline constexpr char Escape = 27;
inline constexpr char Backspace = 8;
inline constexpr char Tab = 9;
inline constexpr char CtrlC = 3;
}  // namespace key

// PC keyboard scan codes of the extended keys.
namespace scan {
inline constexpr std::uint8_t ShiftTab = 15;
inline constexpr std::uint8_t Home = 71, Up = 72, PgUp = 73, Left = 75, Right = 77, End = 79;
inline constexpr std::uint8_t Down = 80, PgDn = 81, Ins = 82, Del = 83;
inline constexpr std::uint8_t ShiftF1 = 84, CtrlF1 = 94, AltF1 = 104;  // F1..F10 follow in order
inline constexpr std::uint8_t CtrlLeft = 115, CtrlRight = 116, CtrlEnd = 117, CtrlPgDn = 118, CtrlHome = 119;
inline constexpr std::uint8_t Alt1 = 120;  // Alt-1..Alt-9, Alt-0 are 120..129
inline constexpr std::uint8_t CtrlPgUp = 132, F11 = 133, F12 = 134;
inline constexpr std::uint8_t ShiftF11 = 135, ShiftF12 = 136, CtrlF11 = 137, CtrlF12 = 138;
inline constexpr std::uint8_t AltF11 = 139, AltF12 = 140;
// Alt with a letter: the scan code of the letter's key.
std::uint8_t altLetter(char letter);  // 0 when not a letter
// Whether `code` is the scan code of a letter's key, as altLetter gives it.
bool isAltLetter(std::uint8_t code);
}  // namespace scan

}  // namespace modemenu
