// The field grammar of the menu files on hand-made bytes: how bytes split into fields, the
// written form that reads back as the field, and what a typed field may hold.

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "menufiles/fields.h"

namespace modemenu {
namespace {

using namespace std::string_literals;

struct FieldCase {
  const char* label;
  std::string bytes;
  std::vector<std::string> fields;  // every field, after which nothing but blanks is left
};

class FieldRules : public ::testing::TestWithParam<FieldCase> {};

// Each FieldCase runs as a test of its own: one call of next() for each listed field, then one
// more that must give nothing, so a surplus field fails as surely as a missing one.
TEST_P(FieldRules, SplitsBytesIntoFieldsAndEndsWhereOnlyBlanksAreLeft) {
  FieldReader reader(GetParam().bytes);
  for (const std::string& expected : GetParam().fields) {
    // next() gives an optional, so a reader that stops early fails this comparison instead of
    // throwing.
    EXPECT_EQ(reader.next(), expected);
  }
  EXPECT_EQ(reader.next(), std::nullopt);
}

const FieldCase kFieldCases[] = {
    {"BlanksAroundUnquoted", "  ABC  ,DEF", {"ABC", "DEF"}},
    {"EmptyFile", "", {}},
    {"EmptyLine", "\r\n", {""}},
    {"EmptyLineAfterLineEnd", "A\r\n\r\nB", {"A", "", "B"}},
    {"BlanksOnlyLine", "   \r\nX", {"", "X"}},
    {"OnlyBlanksBeforeEnd", "A\r\n    ", {"A"}},
    {"EmptyFieldsBetweenCommas", "A,,B,", {"A", "", "B"}},
    {"LineFeedOnlyLinesRunOn", "T\nU\nV,W\n", {"TUV", "W"}},
    {"LineFeedStartsField", "A,\nB\r\n", {"A", "B"}},
    {"CarriageReturnAfterLineFeedIsKept", "A\n\rB,C", {"A\rB", "C"}},
    {"KeptCarriageReturnInsideLongerField", "A\n\rBCD,E", {"A\rBCD", "E"}},
    {"CarriageReturnWithoutLineFeed", "A\rB\r\r\nC", {"A", "B", "", "C"}},
    {"EndOfFileByteEndsFile", "A\r\n\x1a" "B\r\n", {"A"}},
    {"EndOfFileByteInsideField", "AB\x1a" "CD", {"AB"}},
    {"NulDropped", "A\0B,\"C\0D\"\r\n\0\r\n"s, {"AB", "CD", ""}},
    {"RunsOfNulAndLineFeedDropped",
     "A\0\0\n\0\n\rB"s + std::string(40, '\0') + "C,\"D" + std::string(40, '\0') + "E\"", {"A\rBC", "DE"}},
    {"QuotedAcrossLineEnds", "\"A,\r\nB\"  ,C\r\n", {"A,\r\nB", "C"}},
    {"QuotedThenLineEnd", "\"X\"  \r\nY", {"X", "Y"}},
    {"QuotedThenCarriageReturnAlone", "\"X\"\rY", {"X", "Y"}},
    {"QuotedThenOtherByte", "\"X\"Y,Z", {"X", "Y", "Z"}},
    {"QuotedKeepsBlanksAndTabs", "  \" \tA \" , B", {" \tA ", "B"}},
    {"QuotedRunsToEnd", "\"AB\r\nC", {"AB\r\nC"}},
    {"QuotedEndedByEndOfFileByte", "\"AB\x1a" "CD\"", {"AB"}},
    {"QuoteInsideUnquoted", "AB\"C\",D", {"AB\"C\"", "D"}},
    {"TabsTrimmedAtStartOnly", "\t A \t ,\t\r\n", {"A \t", ""}},
};

INSTANTIATE_TEST_SUITE_P(Fields, FieldRules, ::testing::ValuesIn(kFieldCases),
                         [](const auto& info) { return std::string(info.param.label); });

std::vector<std::optional<std::string>> firstFields(const std::string& bytes, std::size_t count) {
  FieldReader reader(bytes);
  std::vector<std::optional<std::string>> fields;
  while (fields.size() < count) fields.push_back(reader.next());
  return fields;
}

// A start of the file that is said to hold the first fields reads them as the whole file
// does, whether it is asked about afresh or after shorter starts; and a file that holds more
// fields than that is said to hold them.
TEST_P(FieldRules, TheFirstFieldsAreKnownWholeOnlyOnceNoLaterByteCanChangeThem) {
  const std::string& bytes = GetParam().bytes;
  for (std::size_t count = 1; count <= GetParam().fields.size() + 1; ++count) {
    SCOPED_TRACE(count);
    FieldsInFront growing(count);
    bool heldBefore = false;
    for (std::size_t length = 0; length <= bytes.size(); ++length) {
      const std::string front = bytes.substr(0, length);
      const bool held = FieldsInFront(count).holdAll(front);
      EXPECT_EQ(growing.holdAll(front), held) << length;
      EXPECT_TRUE(held || !heldBefore) << length;
      if (held) {
        EXPECT_EQ(firstFields(front, count), firstFields(bytes, count)) << length;
      }
      heldBefore = held;
    }
    if (count < GetParam().fields.size()) {
      EXPECT_TRUE(FieldsInFront(count).holdAll(bytes));
    }
  }
}

// The loop makes 2,000,000 bytes on 200,000 lines. The line feeds inside an unquoted field are
// dropped, so 1,800,000 bytes are expected back, and END shows that the reader stopped at the
// comma.
TEST(FieldsReading, FieldsHaveNoLengthLimit) {
  std::string longField;
  for (int i = 0; i < 200000; ++i) longField += "ABCDEFGHI\n";
  FieldReader reader(longField + ",END");
  longField.erase(std::remove(longField.begin(), longField.end(), '\n'), longField.end());
  EXPECT_EQ(reader.next(), longField);
  EXPECT_EQ(reader.next(), "END");
}

// Every field that reading can give is written in a form that reads back as exactly it.
TEST(FieldsWriting, TheWrittenFormReadsBackAsTheField) {
  const std::string fields[] = {"",          "PLAIN",        " LEAD",    "TRAIL ",
                                "A,B",       "\tTAB",        "\"Q\"",    "TWO\r\nLINES",
                                "A\rB",      "\"Q\rR\t",     "12\" RULER", "\r\"X\"\r"};
  for (const std::string& field : fields) {
    SCOPED_TRACE(field);
    // NEXT stands on the line after the written field. If the written form took in the line end or
    // left something behind it, the second read would give something else.
    FieldReader reader(writtenForm(field) + std::string(kLineEnd) + "NEXT");
    EXPECT_EQ(reader.next(), field);
    EXPECT_EQ(reader.next(), "NEXT");
  }
  EXPECT_EQ(writtenForm("PLAIN FIELD"), "PLAIN FIELD") << "a plain field goes bare";
}

TEST(FieldsTyped, ACommaOrALeadingQuoteStopsATypedField) {
  struct Case {
    std::string typed;
    TypedFieldFault fault;
  };
  // Blanks before a quote do not hide it, while a quote after other text is harmless. The last
  // case has both faults and pins the order of the checks.
  const Case cases[] = {
      {"PLAIN", TypedFieldFault::None},
      {"12\" RULER", TypedFieldFault::None},
      {"", TypedFieldFault::None},
      {"LEFT, RIGHT", TypedFieldFault::Comma},
      {"\"QUOTED\"", TypedFieldFault::LeadingQuote},
      {"   \"AFTER BLANKS", TypedFieldFault::LeadingQuote},
      {"\"A\",B", TypedFieldFault::Comma},  // the comma is told first
  };
  for (const Case& c : cases) {
    EXPECT_EQ(typedFieldFault(c.typed), c.fault) << c.typed;
  }
}

}  // namespace
}  // namespace modemenu
