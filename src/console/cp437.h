#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace modemenu {

// The Unicode glyph of each code page 437 byte, the glyphs of 1..31 and 127 included
// (byte 0 shows as a blank).
char32_t cp437ToUnicode(std::uint8_t byte);
// The code page 437 byte that shows `glyph`, if there is one.
std::optional<std::uint8_t> unicodeToCp437(char32_t glyph);

void appendUtf8(std::string& out, char32_t codePoint);
// Code page 437 bytes as the UTF-8 text of their glyphs.
std::string cp437ToUtf8(std::string_view bytes);

}  // namespace modemenu
