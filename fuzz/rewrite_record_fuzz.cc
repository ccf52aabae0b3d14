// Arbitrary bytes as a file after an in-place rewrite: whatever they hold, reading them
// through the record codec ends without a crash and gives either the bytes themselves or a
// part of them. Then the same bytes split into an old file and new bytes: the record made
// for the new ones, put after the old file, and with the new bytes written over the old as
// well, reads as exactly the new bytes; torn anywhere, it reads as the file it is.

#include <cstdint>
#include <string>

#include "console/disk/rewrite_record.h"
#include "fuzz_support.h"

using namespace modemenu;

namespace {

void readAnyBytes(std::string_view bytes) {
  const std::string_view reads = diskio::bytesReadFrom(bytes);
  if (reads.data() < bytes.data() || reads.data() + reads.size() > bytes.data() + bytes.size()) {
    fuzz::fault("read as bytes that are not the file's");
  }
}

void recordRoundTrip(std::string_view bytes) {
  const std::size_t split = bytes.empty() ? 0 : static_cast<unsigned char>(bytes[0]) % bytes.size();
  const std::string old(bytes.substr(0, split));
  const std::string_view fresh = bytes.substr(split);
  const std::string record = diskio::recordOf(fresh, old.size());
  std::string file = old + record;
  if (diskio::bytesReadFrom(file) != fresh) fuzz::fault("a record did not read as its bytes");
  file.replace(0, fresh.size(), fresh);
  if (diskio::bytesReadFrom(file) != fresh) fuzz::fault("an overwritten file lost its record");
  // No saved file holds the byte 26, which ends a file for the field reader; new bytes that
  // do may hold a record of their own.
  if (fresh.find('\x1a') != std::string_view::npos) return;
  const std::size_t torn = split % (record.size() - 1) + 1;
  const std::string tornFile = old + record.substr(0, record.size() - torn);
  if (diskio::bytesReadFrom(tornFile) != tornFile) fuzz::fault("a torn record was read");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  readAnyBytes(bytes);
  recordRoundTrip(bytes);
  return 0;
}
