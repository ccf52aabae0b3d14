// The menu files: submenu files read by the field rules and written whole, the mode-file
// test on the name exactly as given, the blank-filling of the selection, and the bundled
// demo flight directory.

#include <gtest/gtest.h>

#include <sys/file.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <thread>
#include <utility>
#include <string>

#include "console/disk/disk.h"
#include "console/failure.h"
#include "menufiles/mode_file.h"
#include "menufiles/submenu_file.h"
#include "test_support.h"

namespace modemenu {
namespace {

namespace fs = std::filesystem;
using test::submenuBytes;
using test::TempDir;

// Tests reading, writing and saving submenu files, testing for a mode file, blank-filling the
// selection, and the bundled demo. Most tests put bytes in a TempDir, which is the current
// directory while it lives, so a Disk finds the files by bare name. Results are checked twice: as
// the Submenu the reader returns, and as bytes against submenuBytes, which gives the file's text
// for a Submenu with its fields as they stand. Entry numbers passed to saveEntry count from 1,
// while the entries array counts from 0.
Submenu readBack(const TempDir& dir, const std::string& bytes) {
  dir.write("SUBMENU1.DAT", bytes);
  Disk files;
  return readSubmenu(files, "SUBMENU1.DAT");
}

TEST(MenuFilesSubmenu, WrittenWholeAndReadBackByteForByte) {
  TempDir dir;
  Submenu area = test::sampleSubmenu(3);
  area.entries[4] = {std::string(DELETED_MARKER), ""};
  // Were the file only overwritten from its start, the tail of these 500 bytes would remain and
  // the byte comparison would fail.
  dir.write("SUBMENU3.DAT", std::string(500, 'x'));  // an older, longer file
  Disk files;
  writeSubmenu(files, "SUBMENU3.DAT", area);
  EXPECT_EQ(dir.read("SUBMENU3.DAT"), submenuBytes(area));
  EXPECT_EQ(readSubmenu(files, "SUBMENU3.DAT"), area);
  EXPECT_EQ(readMenuTitle(files, "SUBMENU3.DAT"), "AREA 3");
}

TEST(MenuFilesSubmenu, AHandMadeQuotedFieldWithACommaSurvivesASave) {
  TempDir dir;
  Submenu handMade = test::sampleSubmenu(1);
  std::string bytes = submenuBytes(handMade);
  // The 15 is the length of DESCRIPTION 1_2, so the quoted text replaces exactly that field and
  // leaves its line end alone.
  bytes.replace(bytes.find("DESCRIPTION 1_2"), 15, "\"LEFT, THEN RIGHT\"");
  Submenu read = readBack(dir, bytes);
  ASSERT_EQ(read.entries[1].description, "LEFT, THEN RIGHT");
  Disk files;
  writeSubmenu(files, "SUBMENU1.DAT", read);
  // Written without its quotes, the field would end at the comma and every later field would move
  // up, so this read would differ.
  EXPECT_EQ(readSubmenu(files, "SUBMENU1.DAT"), read);
}

// Hand-made fields that the editor could not type: each reads as the reading rules say, and
// a save of another entry writes it in the first form that reads back as the same bytes.
struct HandMadeField {
  const char* label;
  std::string line;     // as the hand-made file holds it
  std::string field;    // as it reads
  std::string written;  // as a save writes it back
};

// A field goes bare if that reads back unchanged, otherwise in quotes. A field holding a quotation
// mark cannot be put in quotes, so it stays bare with guards: a tab before a leading quotation
// mark, which is dropped on reading and keeps the mark from opening a quoted field, and a line
// feed before each carriage return. So a field read as A, carriage return, B is saved in quotes,
// but one that also holds a quotation mark keeps its line feed and carriage return pairs.
const HandMadeField kHandMadeFields[] = {
    {"PlainStaysBare", "PLAIN FIELD", "PLAIN FIELD", "PLAIN FIELD"},
    {"LeadingTabDroppedThenBare", "\t  TABBED", "TABBED", "TABBED"},
    {"QuotedCommaInQuotes", "\"LEFT, THEN RIGHT\"", "LEFT, THEN RIGHT", "\"LEFT, THEN RIGHT\""},
    {"QuotedEndBlanksInQuotes", "  \"  PADDED \t\"  ", "  PADDED \t", "\"  PADDED \t\""},
    {"QuotedLineEndsInQuotes", "\"TWO\r\nLINES\"", "TWO\r\nLINES", "\"TWO\r\nLINES\""},
    {"CarriageReturnAfterLineFeedInQuotes", "A\n\rB", "A\rB", "\"A\rB\""},
    {"TabBeforeQuoteKeepsTheQuote", "\t\"THE BIG ONE\" AIRSHOW", "\"THE BIG ONE\" AIRSHOW",
     "\t\"THE BIG ONE\" AIRSHOW"},
    {"LineFeedBeforeQuoteGivesATab", "\n\"SHOW\" FLIGHTS", "\"SHOW\" FLIGHTS",
     "\t\"SHOW\" FLIGHTS"},
    {"QuoteAndCarriageReturnEscaped", "12\" RULER\n\rPART TWO", "12\" RULER\rPART TWO",
     "12\" RULER\n\rPART TWO"},
    {"LeadingCarriageReturnAndQuote", "\n\r\"X\"\n\r", "\r\"X\"\r", "\n\r\"X\"\n\r"},
    {"LeadingQuoteAndCarriageReturn", "\t\"Q\n\rR\t", "\"Q\rR\t", "\t\"Q\n\rR\t"},
    {"QuoteInsideStaysBare", "AB\"C\" \t", "AB\"C\" \t", "AB\"C\" \t"},
};

class MenuFilesHandMade : public ::testing::TestWithParam<HandMadeField> {};

// Runs each field once as the first of the file and once as the eleventh, the description of entry
// 5, to show that the rules do not depend on the place.
TEST_P(MenuFilesHandMade, ReadSavedAndReadAgainByteForByteAsTitleAndAsDescription) {
  const HandMadeField& c = GetParam();
  for (bool inTitle : {true, false}) {
    SCOPED_TRACE(inTitle ? "title" : "description of entry 5");
    TempDir dir;
    Submenu area = test::sampleSubmenu(1);
    // A reference into area, so each later assignment to place changes the file text that
    // submenuBytes(area) gives.
    std::string& place = inTitle ? area.title : area.entries[4].description;
    place = c.line;
    Submenu expected = readBack(dir, submenuBytes(area));
    ASSERT_EQ(inTitle ? expected.title : expected.entries[4].description, c.field);

    const ModeEntry typed{"NEW", "TYPED"};
    expected.entries[1] = typed;
    Disk files;
    // Saves entry 2, not the one with the hand-made field, so that field is rewritten only because
    // a save writes the whole file.
    EXPECT_EQ(saveEntry(files, "SUBMENU1.DAT", 2, typed), expected);
    // From here area describes the file expected after the save: the hand-made field in its saved
    // form and entry 2 as typed.
    place = c.written;
    area.entries[1] = typed;
    EXPECT_EQ(dir.read("SUBMENU1.DAT"), submenuBytes(area));
    EXPECT_EQ(readSubmenu(files, "SUBMENU1.DAT"), expected);
  }
}

// The label becomes part of the test's name, so it must be unique and made of letters, digits or
// underscores, as GoogleTest requires.
INSTANTIATE_TEST_SUITE_P(MenuFiles, MenuFilesHandMade, ::testing::ValuesIn(kHandMadeFields),
                         [](const auto& info) { return std::string(info.param.label); });

// Each save takes the file as it is at that moment and changes only its own fields, so a
// change made since the area was loaded survives, and the area comes back as written.
TEST(MenuFilesSaves, EachSaveChangesOnlyItsOwnFieldsOfTheFileAsItIsNow) {
  TempDir dir;
  Submenu onDisk = test::sampleSubmenu(2);
  onDisk.entries[0] = {"OTHER", "SAVED BY ANOTHER COPY"};
  dir.write("SUBMENU2.DAT", submenuBytes(onDisk));
  Disk files;

  const ModeEntry typed{"MINE", "  TYPED WITH END BLANKS  "};
  Submenu expected = onDisk;
  expected.entries[2] = typed;
  // The returned area holds the blanks as typed, although a later read of the file drops them.
  EXPECT_EQ(saveEntry(files, "SUBMENU2.DAT", 3, typed), expected);
  EXPECT_EQ(dir.read("SUBMENU2.DAT"), submenuBytes(expected));  // typed fields go bare

  expected.title = "NEW TITLE";
  // saveTitle reads the file again, which trims the bare field, and then writes what it read, so
  // the blanks are now gone from the file too.
  expected.entries[2].description = "TYPED WITH END BLANKS";  // as the file now reads
  EXPECT_EQ(saveTitle(files, "SUBMENU2.DAT", "NEW TITLE"), expected);
  EXPECT_EQ(dir.read("SUBMENU2.DAT"), submenuBytes(expected));
}

// A save holds the file's lock exclusive from its read to its write. While another
// copy holds it, even shared, as a copy reading or saving does, the save neither reads nor
// writes; once it is let go, the save takes the file as that copy left it.
TEST(MenuFilesSaves, ASaveWaitsWhileAnotherCopyHoldsTheLockThenKeepsItsChange) {
  using Save = Submenu (*)(Disk&);
  const std::pair<const char*, Save> saves[] = {
      {"entry", [](Disk& disk) { return saveEntry(disk, "SUBMENU4.DAT", 3, {"MINE", "TYPED"}); }},
      {"title", [](Disk& disk) { return saveTitle(disk, "SUBMENU4.DAT", "MY TITLE"); }},
  };
  // The other copy rewrites the file in its place, or renames a new file over it: the save
  // then locks and reads that new file, not the one it waited on.
  for (const bool byRename : {false, true}) {
    for (const auto& [label, save] : saves) {
      SCOPED_TRACE(std::string(label) + (byRename ? ", the other copy renames" : ""));
      TempDir dir;
      const Submenu onDisk = test::sampleSubmenu(4);
      dir.write("SUBMENU4.DAT", submenuBytes(onDisk));
      Submenu theirs = onDisk;
      theirs.entries[6] = {"THEIRS", "SAVED BY THE OTHER COPY"};
      std::string seenWhileHeld;
      Disk disk;
      Submenu saved;
      {
        test::OtherCopysLock other(byRename ? LOCK_EX : LOCK_SH, "SUBMENU4.DAT");
        std::thread releaser = other.releaseAfter(std::chrono::milliseconds(300), [&] {
          seenWhileHeld = dir.read("SUBMENU4.DAT");
          dir.write(byRename ? "THEIRS.NEW" : "SUBMENU4.DAT", submenuBytes(theirs));
          if (byRename) std::filesystem::rename("THEIRS.NEW", "SUBMENU4.DAT");
        });
        saved = save(disk);
        releaser.join();
      }
      EXPECT_EQ(seenWhileHeld, submenuBytes(onDisk)) << "written while the other copy held the lock";
      Submenu expected = theirs;
      if (std::string_view(label) == "entry") {
        expected.entries[2] = {"MINE", "TYPED"};
      } else {
        expected.title = "MY TITLE";
      }
      EXPECT_EQ(saved, expected);
      EXPECT_EQ(dir.read("SUBMENU4.DAT"), submenuBytes(expected));
    }
  }
}

TEST(MenuFilesSaves, AFileThatCannotBeReadAgainIsNotWritten) {
  TempDir dir;
  const std::string shortFile = "TITLE\r\nA\r\nB\r\n";
  dir.write("SUBMENU2.DAT", shortFile);
  Disk files;
  EXPECT_THROW(saveEntry(files, "SUBMENU2.DAT", 1, {"X", "Y"}), Failure);
  Disk other;
  // Changing the title needs all 19 fields as well, because the save writes the whole file and
  // this one holds only three.
  EXPECT_THROW(saveTitle(other, "SUBMENU2.DAT", "T"), Failure);
  EXPECT_EQ(dir.read("SUBMENU2.DAT"), shortFile);
  Disk missing;
  EXPECT_THROW(saveTitle(missing, "SUBMENU5.DAT", "T"), Failure);
  EXPECT_FALSE(dir.exists("SUBMENU5.DAT"));
}

TEST(MenuFilesSubmenu, FieldRules) {
  TempDir dir;
  const Submenu sample = test::sampleSubmenu(1);
  const std::string bytes = submenuBytes(sample);

  {
    SCOPED_TRACE("no line end after line 19, and lines after it");
    // Cuts the final carriage return and line feed, so the last field ends at the end of the file.
    EXPECT_EQ(readBack(dir, bytes.substr(0, bytes.size() - 2)), sample);
    EXPECT_EQ(readBack(dir, bytes + "EXTRA\r\nLINES\r\n"), sample);
  }
  {
    SCOPED_TRACE("leading blanks and tabs, trailing blanks");
    Submenu padded = sample;
    padded.title = " \t PADDED TITLE  ";
    padded.entries[2].description = "  TWO LEADING BLANKS";
    // A field of blanks alone reads as empty, not as a missing field.
    padded.entries[3].modeFileName = "   ";
    Submenu trimmed = sample;
    trimmed.title = "PADDED TITLE";
    trimmed.entries[2].description = "TWO LEADING BLANKS";
    trimmed.entries[3].modeFileName = "";
    EXPECT_EQ(readBack(dir, submenuBytes(padded)), trimmed);
  }
  {
    SCOPED_TRACE("a comma ends a field and every later field moves up");
    Submenu comma = sample;
    comma.title = "BEFORE, AFTER";
    // The comma makes 20 fields of 19. AFTER becomes the first mode name and A1_1 its description,
    // and so on to entry 9, which gets DESCRIPTION 1_8 and A1_9. DESCRIPTION 1_9 is left over and
    // not read.
    const Submenu shifted = readBack(dir, submenuBytes(comma));
    EXPECT_EQ(shifted.title, "BEFORE");
    EXPECT_EQ(shifted.entries[0], (ModeEntry{"AFTER", "A1_1"}));
    EXPECT_EQ(shifted.entries[8], (ModeEntry{"DESCRIPTION 1_8", "A1_9"}));
    Disk files;
    EXPECT_EQ(readMenuTitle(files, "SUBMENU1.DAT"), "BEFORE");
  }
}

TEST(MenuFilesSubmenu, ShortFileFailsOnlyWhenAllNineteenFieldsAreAsked) {
  TempDir dir;
  std::string bytes = submenuBytes(test::sampleSubmenu(2));
  // Cuts the file just before its last description, which leaves the title, eight whole entries
  // and the ninth mode name: 1 + 16 + 1 = 18 fields.
  dir.write("EIGHTEEN.DAT", bytes.substr(0, bytes.rfind("DESCRIPTION 2_9")));
  dir.write("EMPTY.DAT", "");
  dir.write("TITLE.DAT", "\r\n");  // one empty field
  {
    Disk files;
    EXPECT_EQ(readMenuTitle(files, "EIGHTEEN.DAT"), "AREA 2");
    EXPECT_EQ(readMenuTitle(files, "TITLE.DAT"), "");
  }
  for (const char* name : {"EIGHTEEN.DAT", "EMPTY.DAT", "MISSING.DAT"}) {
    Disk files;
    EXPECT_THROW(readSubmenu(files, name), Failure) << name;
  }
  try {
    readSubmenu(Disk(), "EIGHTEEN.DAT");
  } catch (const Failure& failure) {
    EXPECT_EQ(failure.operation(), Operation::Read);
    EXPECT_EQ(failure.file(), "EIGHTEEN.DAT");
    EXPECT_EQ(failure.cause(), Cause::FileEndsEarly);
    EXPECT_STREQ(failure.what(), "reading EIGHTEEN.DAT: ends after 18 of 19 fields");
  }
  // Even the title needs one field to be there. An empty file has none, while the lone line end in
  // TITLE.DAT counts as one empty field.
  for (const char* name : {"EMPTY.DAT", "MISSING.DAT"}) {
    Disk files;
    EXPECT_THROW(readMenuTitle(files, name), Failure) << name;
  }
}

// Only as much of an area file is read as its fields need: a short title and a long one,
// at the start of a file of 200 MiB (sparse, so that it costs no disk), each read in little
// more than twice its own length.
TEST(MenuFilesReading, OnlyAsMuchOfAFileIsReadAsItsFieldsNeed) {
  TempDir dir;
  const Disk disk;
  Submenu area = test::sampleSubmenu(1);
  for (const std::size_t titleBytes : {std::size_t{6}, std::size_t{3} << 20}) {
    SCOPED_TRACE(titleBytes);
    area.title = std::string(titleBytes, 'T');
    dir.write("SUBMENU1.DAT", submenuBytes(area));
    fs::resize_file(dir.path() / "SUBMENU1.DAT", 200 << 20);
    const auto readAtMost = static_cast<long long>(2 * titleBytes + (128 << 10));

    long long before = test::bytesRead();
    EXPECT_EQ(readMenuTitle(disk, "SUBMENU1.DAT"), area.title);
    EXPECT_LT(test::bytesRead() - before, readAtMost);
    before = test::bytesRead();
    EXPECT_EQ(readSubmenu(disk, "SUBMENU1.DAT"), area);
    EXPECT_LT(test::bytesRead() - before, readAtMost);
  }
}

// The bytes an in-place rewrite of `oldBytes` to `newBytes` leaves when it is stopped once
// its record is complete: the old bytes, then the record that holds the new ones.
std::string unfinishedRewrite(const std::string& oldBytes, const std::string& newBytes) {
  const auto number = [](std::uint64_t value) {
    std::string bytes;
    for (int i = 0; i < 8; ++i) bytes += static_cast<char>(value >> (8 * i));
    return bytes;
  };
  std::uint64_t checksum = 14695981039346656037ULL;
  for (const unsigned char byte : newBytes) checksum = (checksum ^ byte) * 1099511628211ULL;
  const std::size_t filler = newBytes.size() > oldBytes.size() ? newBytes.size() - oldBytes.size() : 0;
  return oldBytes + std::string(filler, '\x1a') + "\x1a" "MODEMENU REWRITE BEGINS\r\n" + newBytes +
         number(newBytes.size()) + number(checksum) + "\r\nMODEMENU REWRITE DONE\x1a";
}

// A file that ends in the complete record of a rewrite reads as the record's bytes, read
// whole, for its nineteen fields or for its title alone, the old bytes short or long.
TEST(MenuFilesReading, AnUnfinishedRewriteReadsAsItsRecordForTheTitleToo) {
  TempDir dir;
  const Disk disk;
  const Submenu after = test::sampleSubmenu(2);
  Submenu before = test::sampleSubmenu(1);
  for (const std::size_t description : {std::size_t{8}, std::size_t{200} << 10}) {
    SCOPED_TRACE(description);
    before.entries[8].description = std::string(description, 'D');
    dir.write("SUBMENU1.DAT", unfinishedRewrite(submenuBytes(before), submenuBytes(after)));
    EXPECT_EQ(disk.read("SUBMENU1.DAT"), submenuBytes(after));
    EXPECT_EQ(readMenuTitle(disk, "SUBMENU1.DAT"), after.title);
    EXPECT_EQ(readSubmenu(disk, "SUBMENU1.DAT"), after);
  }
}

TEST(MenuFilesModeFile, TestedOnTheNameExactlyAsGiven) {
  struct Case {
    const char* present;
    std::string tested;
    bool passes;
  };
  // The name tested is the given text with .MOD added, whatever the text is. An empty name
  // therefore finds a file called .MOD, and eight dots find the one with nine dots before MOD.
  const Case cases[] = {
      {"CIRCUIT.MOD", "CIRCUIT", true},
      {"CIRCUIT.MOD", "CIRCUIT ", false},  // no trimming
      {"CIRCUIT.MOD", "CIRCUIT.MOD", false},
      {"circuit.MOD", "circuit", true},
      {".MOD", "", true},
      {"NOTHING.MOD", "", false},
      {".........MOD", "........", true},
      {"NOTHING.MOD", "........", false},
  };
  for (const Case& c : cases) {
    // A new directory for each case, so that a file from an earlier case cannot make a later one
    // pass.
    TempDir dir;
    dir.write(c.present, "");
    Disk files;
    if (c.passes) {
      EXPECT_NO_THROW(testModeFile(files, c.tested)) << '"' << c.tested << '"';
      EXPECT_NO_THROW(files.testOpens(c.present));  // the test left nothing open
    } else {
      EXPECT_THROW(testModeFile(files, c.tested), Failure) << '"' << c.tested << '"';
    }
  }
}

// Short names are padded on the right to eight characters. Longer ones come back whole, as the ten
// characters of TENCHARSXY show.
TEST(MenuFilesSelection, BlankFilledToEightNeverCut) {
  EXPECT_EQ(blankFilled(""), "        ");
  EXPECT_EQ(blankFilled("ABC"), "ABC     ");
  EXPECT_EQ(blankFilled("circuit"), "circuit ");
  EXPECT_EQ(blankFilled("EIGHTCHR"), "EIGHTCHR");
  EXPECT_EQ(blankFilled("TENCHARSXY"), "TENCHARSXY");
}

// The bundled demo is a flight directory the editor could have written: seven canonical
// files within the editor's limits, mode files for most entries, one missing, two hosts.
TEST(MenuFilesDemo, DemoDirectoryIsAFlyableFlightDirectory) {
  TempDir dir;
  // The copy keeps the files' permissions, which the check of the hosts at the end relies on.
  fs::copy(fs::path(MODEMENU_SOURCE_DIR) / "demo", dir.path());
  int withModeFile = 0, withoutModeFile = 0;
  for (int area = 1; area <= 7; ++area) {
    SCOPED_TRACE(submenuFileName(area));
    Disk files;
    const Submenu submenu = readSubmenu(files, submenuFileName(area));
    // Writing out what was read must give the same bytes, so the demo files can hold nothing that
    // reading drops, such as end blanks or extra lines.
    EXPECT_EQ(dir.read(submenuFileName(area)), submenuBytes(submenu));
    EXPECT_FALSE(submenu.title.empty());
    EXPECT_LE(submenu.title.size(), 40u);
    for (const ModeEntry& entry : submenu.entries) {
      // A deleted entry must have an empty description. It is skipped before the limits and the
      // count, as it has no mode file to look for.
      if (entry.modeFileName == DELETED_MARKER) {
        EXPECT_EQ(entry.description, "");
        continue;
      }
      EXPECT_LE(entry.modeFileName.size(), 8u);
      EXPECT_EQ(entry.modeFileName.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789"),
                std::string::npos)
          << entry.modeFileName;
      EXPECT_LE(entry.description.size(), 68u);
      EXPECT_FALSE(entry.description.empty());
      // The conditional picks one of the two counters itself, not a copy, so the increment changes
      // the one chosen.
      ++(dir.exists(entry.modeFileName + ".MOD") ? withModeFile : withoutModeFile);
    }
  }
  EXPECT_GE(withoutModeFile, 1);
  // With two mode files missing, for example, at least 11 entries must have theirs.
  EXPECT_GT(withModeFile, 5 * withoutModeFile);
  for (const char* host : {"FS3", "FS4"}) {
    const fs::perms perms = fs::status(dir.path() / host).permissions();
    EXPECT_NE(perms & fs::perms::owner_exec, fs::perms::none) << host;
  }
}

}  // namespace
}  // namespace modemenu
