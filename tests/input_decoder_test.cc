// The input decoder over byte strings as terminals send them, with the key sequences of the
// real xterm and Linux console terminfo entries.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/terminal/input_decoder.h"
#include "console/terminal/terminfo.h"

namespace modemenu {
namespace {

InputDecoder decoderFor(const char* terminal, bool utf8 = true) {
  if (!terminfo::load(terminal)) throw std::runtime_error("no terminfo entry");
  return InputDecoder(terminfoKeys(), utf8);
}

KeyName scanKey(std::uint8_t code) { return extendedKey(code); }

std::string describe(const std::vector<KeyOrClick>& inputs) {
  std::string text;
  for (const KeyOrClick& input : inputs) {
    if (const Click* click = std::get_if<Click>(&input)) {
      text += "click(" + std::to_string(click->row) + "," + std::to_string(click->column) + ") ";
      continue;
    }
    text += "key(";
    for (unsigned char c : std::get<KeyName>(input)) text += std::to_string(c) + ".";
    text += ") ";
  }
  return text;
}

struct DecodeCase {
  const char* name;
  const char* terminal;
  std::string bytes;
  std::vector<KeyOrClick> expected;
  int refused = 0;
};

void PrintTo(const DecodeCase& c, std::ostream* out) { *out << c.name; }

class InputDecoderCases : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(InputDecoderCases, GiveTheirKeysAndClicks) {
  const DecodeCase& c = GetParam();
  InputDecoder decoder = decoderFor(c.terminal);
  DecodedInput out;
  decoder.decode(c.bytes, out);
  decoder.flush(out);
  EXPECT_EQ(describe(out.inputs), describe(c.expected));
  EXPECT_EQ(out.refused, c.refused);
}

INSTANTIATE_TEST_SUITE_P(
    Decoder, InputDecoderCases,
    ::testing::Values(
        DecodeCase{"XtermFunctionKeys", "xterm-256color", "\x1bOP\x1b[21~\x1b[24~",
                   {functionKey(1), functionKey(10), scanKey(scan::F12)}},
        DecodeCase{"ModifiedFunctionKeysAreNotPlainOnes", "xterm-256color",
                   "\x1b[1;2P\x1b[1;5P\x1b[1;3P",
                   {scanKey(scan::ShiftF1), scanKey(scan::CtrlF1), scanKey(scan::AltF1)}},
        // The keypad sends ESC O in application mode and ESC [ otherwise; both are the key.
        DecodeCase{"CursorKeysInBothModes", "xterm-256color", "\x1bOA\x1b[A\x1b[1;5D\x1b[6~",
                   {scanKey(scan::Up), scanKey(scan::Up), scanKey(scan::CtrlLeft),
                    scanKey(scan::PgDn)}},
        DecodeCase{"LinuxConsoleFunctionKeys", "linux", "\x1b[[A\x1b[[E\x1b[21~",
                   {functionKey(1), functionKey(5), functionKey(10)}},
        DecodeCase{"AltLettersAndDigits", "xterm-256color", "\x1b" "a\x1b" "1\x1b" "0",
                   {scanKey(scan::altLetter('a')), scanKey(scan::Alt1),
                    scanKey(scan::Alt1 + 9)}},
        DecodeCase{"EscBeforeAnEscapeSequenceIsAnEscOfItsOwn", "xterm-256color",
                   "\x1b\x1bOP", {characterKey(key::Escape), functionKey(1)}},
        DecodeCase{"ControlCharacters", "xterm-256color", std::string("\r\n\x7f\b\t\x03\0", 7),
                   {characterKey(key::Enter), characterKey(key::Enter),
                    characterKey(key::Backspace), characterKey(key::Backspace),
                    characterKey(key::Tab), characterKey(key::CtrlC)}},
        // é is 130 and ╔ is 201 in code page 437; the euro sign and ☺ (whose byte 1 would
        // split a field in the files) have no glyph that may be typed.
        DecodeCase{"Utf8ToCodePage437", "xterm-256color", "A\xc3\xa9\xe2\x95\x94\xe2\x82\xac\xe2\x98\xba",
                   {characterKey('A'), characterKey('\x82'), characterKey('\xc9')}, 2},
        DecodeCase{"BrokenUtf8IsRefusedAndWhatFollowsKept", "xterm-256color", "\xff\xc3Z",
                   {characterKey('Z')}, 2},
        DecodeCase{"UnknownSequencesGiveNothing", "xterm-256color", "\x1b[200~x\x1b[?1;2c\x1bOx",
                   {characterKey('x')}},
        // A press of the left button anywhere; releases, other buttons, wheel and motion are
        // no clicks. SGR reports name column then row.
        DecodeCase{"SgrMouseReports", "xterm-256color",
                   "\x1b[<0;10;5M\x1b[<0;10;5m\x1b[<2;3;4M\x1b[<64;3;4M\x1b[<32;3;4M\x1b[<0;200;120M",
                   {Click{5, 10}, Click{120, 200}}},
        DecodeCase{"X10MouseReports", "xterm-256color",
                   "\x1b[M *%\x1b[M#*%\x1b[M!*%",  // press, release, middle button
                   {Click{5, 10}}},
        // GNU screen passes on xterm's modified keys, which its entry names none of.
        DecodeCase{"XtermModifiedKeysThroughScreen", "screen",
                   "\x1b[1;5D\x1b[1;5C\x1b[1;5H\x1b[1;5F\x1b[1;2D\x1b[1;6C\x1b[5;5~\x1b[6;5~",
                   {scanKey(scan::CtrlLeft), scanKey(scan::CtrlRight), scanKey(scan::CtrlHome),
                    scanKey(scan::CtrlEnd), scanKey(scan::Left), scanKey(scan::CtrlRight),
                    scanKey(scan::CtrlPgUp), scanKey(scan::CtrlPgDn)}},
        // st's Ctrl-End outside application keypad mode and in it; rxvt's Ctrl forms and
        // its Home and End, under an entry of another emulator.
        DecodeCase{"StAndRxvtFormsUnderXterm", "xterm",
                   "\x1b[J\x1b[1;5F\x1bOd\x1bOc\x1b[7^\x1b[8^\x1b[7~\x1b[8~",
                   {scanKey(scan::CtrlEnd), scanKey(scan::CtrlEnd), scanKey(scan::CtrlLeft),
                    scanKey(scan::CtrlRight), scanKey(scan::CtrlHome), scanKey(scan::CtrlEnd),
                    scanKey(scan::Home), scanKey(scan::End)}},
        // An xterm passed on as TERM=linux still has its Home, Ctrl-Left and F1 to F4.
        DecodeCase{"UsualFormsBesideTheLinuxConsoles", "linux",
                   "\x1b[[A\x1b[1~\x1b[H\x1b[1;5D\x1bOP\x1bOQ\x1bOS\x1b[15~",
                   {functionKey(1), scanKey(scan::Home), scanKey(scan::Home),
                    scanKey(scan::CtrlLeft), functionKey(1), functionKey(2), functionKey(4),
                    functionKey(5)}},
        // The Linux console's and rxvt's function keys under an xterm entry.
        DecodeCase{"OtherFunctionKeysUnderXterm", "xterm-256color",
                   "\x1b[[B\x1b[[E\x1b[11~\x1b[14~\x1b[23~",
                   {functionKey(2), functionKey(5), functionKey(1), functionKey(4),
                    scanKey(scan::F11)}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(InputDecoder, ASequenceCutByTheEndOfARead) {
  InputDecoder decoder = decoderFor("xterm-256color");
  // Every cut of F1, a click and a two-byte character comes out whole once the rest comes.
  const std::string whole = "\x1bOP\x1b[<0;10;5M\xc3\xa9";
  for (std::size_t cut = 1; cut < whole.size(); ++cut) {
    SCOPED_TRACE(cut);
    DecodedInput out;
    decoder.decode(whole.substr(0, cut), out);
    decoder.decode(whole.substr(cut), out);
    EXPECT_FALSE(decoder.holding());
    EXPECT_EQ(describe(out.inputs),
              describe({functionKey(1), Click{5, 10}, characterKey('\x82')}));
  }
}

TEST(InputDecoder, WhatIsHeldBackWhenNoMoreComes) {
  struct Case {
    std::string bytes;
    std::vector<KeyOrClick> expected;
    int refused;
  };
  const Case cases[] = {
      {"\x1b", {characterKey(key::Escape)}, 0},
      {"\x1bO", {scanKey(scan::altLetter('O'))}, 0},
      {"\x1b[", {characterKey(key::Escape), characterKey('[')}, 0},
      {"\x1b[1;5", {}, 0},  // a sequence the line cut: nobody typed it
      {"\xe2\x95", {}, 1},
  };
  InputDecoder decoder = decoderFor("xterm-256color");
  for (const Case& c : cases) {
    DecodedInput out;
    decoder.decode(c.bytes, out);
    EXPECT_TRUE(decoder.holding());
    EXPECT_TRUE(out.inputs.empty());
    decoder.flush(out);
    EXPECT_FALSE(decoder.holding());
    EXPECT_EQ(describe(out.inputs), describe(c.expected)) << describe(out.inputs);
    EXPECT_EQ(out.refused, c.refused);
  }
}

// Every key and click is whole at its last byte, so that a reader fed one byte at a time
// can stop there and leave what follows unread.
TEST(InputDecoder, EachInputEndsAtItsLastByte) {
  InputDecoder decoder = decoderFor("xterm-256color");
  const std::pair<std::string, KeyOrClick> inputs[] = {
      {"\x1bOP", functionKey(1)},          {"\x1b[21~", functionKey(10)},
      {"\x1b[1;5F", scanKey(scan::CtrlEnd)}, {"\x1b" "a", scanKey(scan::altLetter('a'))},
      {"\x1b[<0;10;5M", Click{5, 10}},      {"\x1b[M *%", Click{5, 10}},
      {"\xe2\x95\x94", characterKey('\xc9')}, {"x", characterKey('x')},
      {"\r", characterKey(key::Enter)}};
  for (const auto& [bytes, input] : inputs) {
    SCOPED_TRACE(describe({input}));
    DecodedInput out;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
      EXPECT_TRUE(out.inputs.empty()) << i;
      decoder.decode(bytes.substr(i, 1), out);
    }
    EXPECT_FALSE(decoder.holding());
    EXPECT_EQ(describe(out.inputs), describe({input}));
  }
}

// What xterm sends for Alt with a digit in its default settings, the digit with the eighth
// bit set (as UTF-8 or as a byte), is the character it is, as "°" and "²" typed on their
// own keys are: ² is byte 253, ± is 241, ° is 248, and ¹, ³ have no glyph to be typed.
TEST(InputDecoder, EightBitDigitsAreCharacters) {
  const std::string utf8 = "\xc2\xb1\xc2\xb2\xc2\xb3\xc2\xb9\xc2\xb0\xc2\xba";
  const std::string latin1 = "\xb1\xb2\xb3\xb9\xb0\xba";
  const std::vector<KeyOrClick> asText = {characterKey('\xf1'), characterKey('\xfd'),
                                          characterKey('\xf8'), characterKey('\xa7')};
  ASSERT_TRUE(terminfo::load("xterm"));
  for (bool utf8Terminal : {true, false}) {
    SCOPED_TRACE(utf8Terminal ? "UTF-8" : "Latin-1");
    InputDecoder decoder(terminfoKeys(), utf8Terminal);
    DecodedInput text;
    decoder.decode(utf8Terminal ? utf8 : latin1, text);
    EXPECT_EQ(describe(text.inputs), describe(asText));
    EXPECT_EQ(text.refused, 2);
  }
}

TEST(InputDecoder, WithoutUtf8TheBytesAreLatin1) {
  InputDecoder decoder = decoderFor("xterm-256color", false);
  DecodedInput out;
  decoder.decode("\xe9\xc9", out);  // é and É
  EXPECT_EQ(describe(out.inputs), describe({characterKey('\x82'), characterKey('\x90')}));
  EXPECT_FALSE(decoder.holding());
}

}  // namespace
}  // namespace modemenu
