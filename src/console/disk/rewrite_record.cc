/*
 * Builds the record that an in-place rewrite appends, and finds it again from the file's end
 * backwards. The fixed-size trailer gives the length, the length gives the start, and the checksum
 * then confirms the bytes between.
 */
#include "console/disk/rewrite_record.h"

#include <cstdint>
#include <optional>

namespace modemenu::diskio {
namespace {

constexpr std::size_t kNumberSize = 8;

}  // namespace

std::uint64_t checksum(std::string_view bytes) {
  std::uint64_t hash = 14695981039346656037ULL;  // FNV-1a
  for (const char byte : bytes) {
    // Without the cast a signed char of 0x80 or more would spread its sign over the upper bits.
    hash = (hash ^ static_cast<unsigned char>(byte)) * 1099511628211ULL;
  }
  return hash;
}

namespace {

void appendNumber(std::string& to, std::uint64_t value) {
  for (std::size_t i = 0; i < kNumberSize; ++i) to.push_back(static_cast<char>(value >> (8 * i)));
}

std::uint64_t numberAt(std::string_view bytes, std::size_t at) {
  std::uint64_t value = 0;
  for (std::size_t i = 0; i < kNumberSize; ++i) {
    value |= std::uint64_t{static_cast<unsigned char>(bytes[at + i])} << (8 * i);
  }
  return value;
}

}  // namespace

std::string recordOf(std::string_view bytes, std::size_t oldSize) {
  // With 100 old and 130 new bytes, 30 filler bytes put the record at offset 130, where writing
  // the new bytes from 0 cannot reach it.
  const std::size_t filler = bytes.size() > oldSize ? bytes.size() - oldSize : 0;
  std::string record(filler, '\x1a');
  record.append(kRecordBegins).append(bytes);
  appendNumber(record, bytes.size());
  appendNumber(record, checksum(bytes));
  return record.append(kRecordEnds);
}

namespace {

// The bytes that a complete record at the end of `file` holds, if it ends in one.
std::optional<std::string_view> recordedBytes(std::string_view file) {
  const std::size_t trailer = 2 * kNumberSize + kRecordEnds.size();
  if (file.size() < kRecordBegins.size() + trailer || !file.ends_with(kRecordEnds)) {
    return std::nullopt;
  }
  const std::size_t numbers = file.size() - trailer;
  const std::uint64_t length = numberAt(file, numbers);
  // The size test above keeps this subtraction from wrapping, and comparing before subtracting
  // length keeps a huge stray value from wrapping the next one.
  if (length > numbers - kRecordBegins.size()) return std::nullopt;
  const std::size_t begins = numbers - static_cast<std::size_t>(length) - kRecordBegins.size();
  const std::string_view bytes = file.substr(begins + kRecordBegins.size(), length);
  if (file.substr(begins, kRecordBegins.size()) != kRecordBegins ||
      checksum(bytes) != numberAt(file, numbers + kNumberSize)) {
    return std::nullopt;
  }
  return bytes;
}

}  // namespace

// The result is a view into the caller's buffer; a valid record of zero bytes gives an empty view,
// not the whole file.
std::string_view bytesReadFrom(std::string_view file) {
  return recordedBytes(file).value_or(file);
}

}  // namespace modemenu::diskio
