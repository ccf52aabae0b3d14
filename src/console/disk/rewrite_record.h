#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace modemenu::diskio {

// The copy of the new bytes that an in-place rewrite leaves after the file's end
//
// Layout: byte 26 (the end of the file for every reader of fields) as filler up to the
// record, then kRecordBegins, the new bytes, their length and checksum (8 bytes each, least
// significant first) and kRecordEnds. The record is complete and flushed before the first
// old byte is overwritten, and cut off only once the new bytes stand in their place, so a
// file that ends in a complete record reads as the bytes it holds.

constexpr std::string_view kRecordBegins = "\x1a" "MODEMENU REWRITE BEGINS\r\n";
constexpr std::string_view kRecordEnds = "\r\nMODEMENU REWRITE DONE\x1a";

// FNV-1a of `bytes`: the record's checksum.
std::uint64_t checksum(std::string_view bytes);

// The record written at offset `oldSize` of a file whose new bytes are `bytes`.
std::string recordOf(std::string_view bytes, std::size_t oldSize);

// What a file of these bytes reads as: the bytes its complete record holds, else itself.
std::string_view bytesReadFrom(std::string_view file);

}  // namespace modemenu::diskio
