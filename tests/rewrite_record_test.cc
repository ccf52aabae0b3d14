// The record of an in-place rewrite as a codec: the bytes written after a file's old bytes
// for its new ones, and what a file's bytes read as, with a record or without, whole, torn,
// spoilt or only looking like one.

#include <gtest/gtest.h>

#include <string>

#include "console/disk/rewrite_record.h"

namespace modemenu {
namespace {

using diskio::bytesReadFrom;
using diskio::recordOf;

const std::string kOld = "OLD TITLE\r\nA,B\r\n";

// The file as a rewrite leaves it at each stage: the record written after the old bytes,
// then the new bytes written over the old ones as well.
std::string withRecord(const std::string& old, const std::string& bytes) {
  return old + recordOf(bytes, old.size());
}
std::string overwritten(const std::string& old, const std::string& bytes) {
  std::string file = withRecord(old, bytes);
  return file.replace(0, bytes.size(), bytes);
}

TEST(RewriteRecord, AFileReadsAsWhatItsCompleteRecordHoldsAndElseAsItself) {
  const std::string longer = "A LONGER NEW TITLE\r\nC,D\r\n";
  const std::string shorter = "NEW\r\n";
  const std::string equal = "OLD TITLE\r\nX,Y\r\n";
  std::string spoilt = withRecord(kOld, longer);
  spoilt[spoilt.find("A LONGER")] = 'a';
  std::string tooLong = withRecord(kOld, shorter);
  tooLong[tooLong.size() - diskio::kRecordEnds.size() - 16] = '\x7f';  // a length of 127
  const struct {
    const char* name;
    std::string file;
    std::string readsAs;
  } cases[] = {
      {"no record", kOld, kOld},
      {"nothing at all", "", ""},
      {"a record for a longer file", withRecord(kOld, longer), longer},
      {"a longer file written over the old", overwritten(kOld, longer), longer},
      {"a record for a shorter file", withRecord(kOld, shorter), shorter},
      {"a shorter file written over the old", overwritten(kOld, shorter), shorter},
      {"a record for a file of the same size", withRecord(kOld, equal), equal},
      {"a record of nothing", withRecord(kOld, ""), ""},
      {"a checksum that does not match", spoilt, spoilt},
      {"a length beyond the file", tooLong, tooLong},
      {"only the last line of a record", kOld + std::string(diskio::kRecordEnds),
       kOld + std::string(diskio::kRecordEnds)},
      {"a record's frame around nothing of its own",
       std::string(diskio::kRecordBegins) + std::string(16, '\0') +
           std::string(diskio::kRecordEnds),
       std::string(diskio::kRecordBegins) + std::string(16, '\0') +
           std::string(diskio::kRecordEnds)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(bytesReadFrom(c.file), c.readsAs);
  }
}

TEST(RewriteRecord, ALongerFilesRecordBeginsWhereTheNewBytesEnd) {
  const std::string longer(kOld.size() + 10, 'N');
  const std::string record = recordOf(longer, kOld.size());
  EXPECT_EQ(record.substr(0, 10), std::string(10, '\x1a'));
  EXPECT_EQ(record.substr(10, diskio::kRecordBegins.size()), diskio::kRecordBegins);
  EXPECT_TRUE(recordOf("NEW", kOld.size()).starts_with(diskio::kRecordBegins));
}

// A record torn at any byte: the file reads as its old bytes, and the reader of fields sees
// them end where the record begins, at the byte 26 that starts it.
TEST(RewriteRecord, ARecordTornAtEveryByteLeavesTheOldBytes) {
  for (const std::string& bytes : {std::string("NEW\r\n"), std::string(40, 'L')}) {
    const std::string record = recordOf(bytes, kOld.size());
    for (std::size_t kept = 0; kept < record.size(); ++kept) {
      SCOPED_TRACE(kept);
      const std::string file = kOld + record.substr(0, kept);
      EXPECT_EQ(bytesReadFrom(file), file);
      EXPECT_EQ(file.substr(0, file.find('\x1a')), kOld);
    }
  }
}

}  // namespace
}  // namespace modemenu
