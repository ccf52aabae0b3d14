// Arbitrary bytes as a menu file. Reading field after field must end in a Failure at the
// end of the file, never in a crash, a sanitizer report or an endless loop, and no field may
// hold a byte that ends fields. Then the same bytes, cut into lines, are written as the
// editor writes them: every line the editor would accept reads back as itself, trimmed.

#include <cstdint>
#include <string>
#include <vector>

#include "console/failure.h"
#include "console/files.h"
#include "editor/input_rules.h"
#include "fuzz_support.h"

using namespace modemenu;

namespace {

void readEveryField(std::size_t size) {
  TextFiles files;
  files.openForReading("FIELDS.DAT");
  std::size_t fields = 0;
  try {
    for (;;) {
      const std::string field = files.readField();
      if (field.find('\0') != std::string::npos) fuzz::fault("a field holds a NUL byte");
      if (field.find('\x1a') != std::string::npos) fuzz::fault("a field holds the end byte");
      // Every field takes at least one byte of the file.
      if (++fields > size) fuzz::fault("more fields than bytes");
    }
  } catch (const Failure&) {
  }
}

// The line entry refuses bytes below 32, and the editor refuses commas and leading quotes.
bool editorAccepts(const std::string& line) {
  for (unsigned char c : line) {
    if (c < 32) return false;
  }
  return !holdsComma(line) && !startsWithQuote(line);
}

void roundTrip(std::string_view bytes) {
  std::vector<std::string> lines;
  for (std::size_t at = 0; at <= bytes.size();) {
    std::size_t end = std::min(bytes.find('\n', at), bytes.size());
    std::string line(bytes.substr(at, end - at));
    if (editorAccepts(line)) lines.push_back(std::move(line));
    at = end + 1;
  }
  TextFiles files;
  files.openForWriting("LINES.DAT");
  for (const std::string& line : lines) files.writeLine(line);
  files.closeAll();

  files.openForReading("LINES.DAT");
  for (const std::string& line : lines) {
    const std::string expected = fuzz::trimmedAsRead(line);
    std::string field;
    try {
      field = files.readField();
    } catch (const Failure&) {
      fuzz::fault("a written line did not read back");
    }
    if (field != expected) fuzz::fault("read back \"" + field + "\" for \"" + expected + "\"");
  }
  files.discard();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::enterPrivateDirectory();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  fuzz::writeFile("FIELDS.DAT", bytes);
  readEveryField(size);
  roundTrip(bytes);
  return 0;
}
