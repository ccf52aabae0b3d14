// Code page 437: every byte has a glyph, and glyphs map back to their bytes.

#include "console/cp437.h"

#include <gtest/gtest.h>

#include <set>

namespace modemenu {
namespace {

TEST(Cp437, FrameAndSampleGlyphs) {
  EXPECT_EQ(cp437ToUtf8("\xc9\xcd\xbb\xba\xcc\xb9\xc8\xbc"), "╔═╗║╠╣╚╝");
  EXPECT_EQ(cp437ToUtf8("\x1b\x1a\x01\x7f"), "←→☺⌂");
  EXPECT_EQ(cp437ToUtf8("Caf\x82 \x9b\xe1\xfe"), "Café ¢ß■");
}

TEST(Cp437, EveryByteIsAPrintableGlyphAndRoundTrips) {
  std::set<char32_t> seen;
  for (int b = 1; b < 256; ++b) {
    char32_t glyph = cp437ToUnicode(static_cast<std::uint8_t>(b));
    EXPECT_GE(glyph, U' ') << b;
    EXPECT_FALSE(glyph >= 0x7f && glyph < 0xa0) << b;  // no C1 control either
    EXPECT_TRUE(seen.insert(glyph).second) << "duplicate glyph for " << b;
    EXPECT_EQ(unicodeToCp437(glyph), b) << b;
  }
  EXPECT_EQ(unicodeToCp437(U'€'), std::nullopt);
}

}  // namespace
}  // namespace modemenu
