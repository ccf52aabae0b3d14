// Arbitrary bytes as an area file. When its 19 fields can be read, writing them as a save
// writes fields taken from the file and reading the written file again must give the same
// 19 fields, byte for byte; a file that the program could have written itself must come
// out with exactly its old bytes. A save of one entry must leave the other fields as read.

#include <cstdint>
#include <optional>
#include <string>

#include "console/disk/disk.h"
#include "fuzz_support.h"
#include "menufiles/submenu_file.h"

using namespace modemenu;

namespace {
const char* const kArea = "SUBMENU1.DAT";
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::enterPrivateDirectory();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  fuzz::writeFile(kArea, bytes);
  Disk disk;
  const std::optional<Submenu> read = fuzz::readArea(kArea);
  if (!read) return 0;

  writeSubmenu(disk, kArea, *read);
  if (fuzz::readArea(kArea) != read) fuzz::fault("the fields did not read back as read");
  const std::optional<std::string> written = fuzz::readFile(kArea);
  if (bytes == fuzz::bareBytes(*read) && written != bytes) fuzz::fault("a plain file changed");

  // A save of one entry, typed as the editor allows, keeps every other field as read.
  const int k = 1 + (size % 9);
  const ModeEntry typed{"TYPED", "A TYPED DESCRIPTION"};
  Submenu expected = *read;
  expected.entries[k - 1] = typed;
  const Submenu saved = saveEntry(disk, kArea, k, typed);
  if (saved != expected || fuzz::readArea(kArea) != expected) {
    fuzz::fault("a save of one entry changed another field");
  }
  return 0;
}
