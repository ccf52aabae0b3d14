// Arbitrary bytes as a menu file. Reading field after field must end when only blanks are
// left, never in a crash, a sanitizer report or an endless loop, and no field may hold a
// byte that ends fields. A start of the bytes said to hold their first fields whole reads
// them as all the bytes do. Then the same bytes, cut into lines, are written as the editor
// writes them: every line the editor would accept reads back as itself, trimmed.

#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "menufiles/fields.h"

using namespace modemenu;

namespace {

void readEveryField(std::string_view bytes) {
  FieldReader reader{std::string(bytes)};
  std::size_t fields = 0;
  while (const std::optional<std::string> field = reader.next()) {
    if (field->find('\0') != std::string::npos) fuzz::fault("a field holds a NUL byte");
    if (field->find('\x1a') != std::string::npos) fuzz::fault("a field holds the end byte");
    // Every field takes at least one byte of the file.
    if (++fields > bytes.size()) fuzz::fault("more fields than bytes");
  }
}

std::vector<std::optional<std::string>> firstFields(std::string_view bytes, std::size_t count) {
  FieldReader reader{std::string(bytes)};
  std::vector<std::optional<std::string>> fields;
  while (fields.size() < count) fields.push_back(reader.next());
  return fields;
}

// The bytes read in growing starts, as the disk reads an area for its fields: every start
// of a short input, starts that double of a longer one.
void readOnlyTheFront(std::string_view bytes) {
  constexpr std::size_t kEveryStartUpTo = 256;
  for (const std::size_t count : {std::size_t{1}, std::size_t{19}}) {
    FieldsInFront front(count);
    for (std::size_t length = 1; length <= bytes.size();
         length = bytes.size() <= kEveryStartUpTo ? length + 1 : length * 2 + 1) {
      const std::string_view start = bytes.substr(0, length);
      if (!front.holdAll(start)) continue;
      if (firstFields(start, count) != firstFields(bytes, count)) {
        fuzz::fault("a start said to hold the first fields reads them otherwise");
      }
      break;
    }
  }
}

// The line entry refuses bytes below 32, and the editor refuses commas and leading quotes.
bool editorAccepts(const std::string& line) {
  for (unsigned char c : line) {
    if (c < 32) return false;
  }
  return typedFieldFault(line) == TypedFieldFault::None;
}

void roundTrip(std::string_view bytes) {
  std::vector<std::string> lines;
  std::string written;
  for (std::size_t at = 0; at <= bytes.size();) {
    std::size_t end = std::min(bytes.find('\n', at), bytes.size());
    std::string line(bytes.substr(at, end - at));
    if (editorAccepts(line)) {
      written += line + std::string(kLineEnd);
      lines.push_back(std::move(line));
    }
    at = end + 1;
  }
  FieldReader reader(std::move(written));
  for (const std::string& line : lines) {
    const std::string expected = fuzz::trimmedAsRead(line);
    const std::optional<std::string> field = reader.next();
    if (!field) fuzz::fault("a written line did not read back");
    if (*field != expected) fuzz::fault("read back \"" + *field + "\" for \"" + expected + "\"");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  readEveryField(bytes);
  readOnlyTheFront(bytes);
  roundTrip(bytes);
  return 0;
}
