// The line mode's terminal over real pipes: the key a line names, a line of text in line
// entry, the locale's character set both ways, the end of the input, and that it reads no
// further than the line it takes.

#include "console/terminal/line_terminal.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <clocale>
#include <string>
#include <vector>

#include "console/failure.h"
#include "console/screen.h"
#include "test_support.h"

namespace modemenu {
namespace {

using Keys = std::vector<KeyName>;

std::string readAvailable(int fd) {
  std::string bytes(4096, '\0');
  const ssize_t n = ::read(fd, bytes.data(), bytes.size());
  bytes.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
  return bytes;
}

class LineTerminalTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(pipe(in_), 0);
    ASSERT_EQ(pipe(out_), 0);
    // What is printed is read back as far as it has come, without waiting.
    fcntl(out_[0], F_SETFL, O_NONBLOCK);
  }
  void TearDown() override {
    for (int fd : {in_[0], in_[1], out_[0], out_[1]}) close(fd);
    std::setlocale(LC_CTYPE, "C");
  }
  // A terminal in the locale `locale` reading what `typed` sends.
  LineTerminal& open(const char* locale) {
    test::ScopedVariable all("LC_ALL", locale);
    terminal_.emplace(in_[0], out_[1]);
    return *terminal_;
  }
  void type(const std::string& bytes) { ASSERT_EQ(write(in_[1], bytes.data(), bytes.size()), std::ssize(bytes)); }
  Keys keysOfOneLine(bool lineEntry) {
    terminal_->setLineEntry(lineEntry);
    InputQueue inputs;
    terminal_->waitForKeys(inputs, std::nullopt);
    Keys keys;
    for (const KeyOrClick& input : inputs) keys.push_back(std::get<KeyName>(input));
    return keys;
  }
  std::string printed() { return readAvailable(out_[0]); }

  int in_[2] = {-1, -1};
  int out_[2] = {-1, -1};
  std::optional<LineTerminal> terminal_;
};

TEST(LineTerminalKeys, ALineNamesAFunctionKeyADigitOrItsFirstCharacter) {
  const struct {
    const char* line;
    KeyName key;
  } cases[] = {
      {"F1", functionKey(1)},       {"f10", functionKey(10)},     {"  F3\t", functionKey(3)},
      {"1", functionKey(1)},        {"9", functionKey(9)},        {"0", functionKey(10)},
      {"", characterKey('\r')},     {"   ", characterKey('\r')},  {"y", characterKey('y')},
      {"N", characterKey('N')},     {"yes", characterKey('y')},   {"F11", characterKey('F')},
      {"F0", characterKey('F')},    {"10", functionKey(10)},    {"f", characterKey('f')},
      {"F1 F2", characterKey('F')}, {"100", characterKey('1')},   {"f 1", characterKey('f')},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(LineTerminal::lineKey(c.line), c.key) << '"' << c.line << '"';
  }
}

TEST_F(LineTerminalTest, AWaitForAKeyTakesOneLineAsOneKey) {
  open("C.UTF-8");
  type("F2\r\nhello\nn\n");
  EXPECT_EQ(keysOfOneLine(false), Keys{functionKey(2)});
  EXPECT_EQ(keysOfOneLine(false), Keys{characterKey('h')});
  EXPECT_EQ(keysOfOneLine(false), Keys{characterKey('n')});
}

// A function key pressed on a terminal in its own line mode comes as its bytes, then Enter:
// the usual forms whatever TERM names, and those of the terminal's own description.
TEST_F(LineTerminalTest, ALineOfAKeysBytesIsThatKey) {
  for (const char* name : {"xterm-256color", "linux", "dumb"}) {
    SCOPED_TRACE(name);
    test::ScopedVariable term("TERM", name);
    open("C.UTF-8");
    type("\x1bOQ\n\x1b[[B\n\x1b[21~\n\x1b[A\n\x1bOQ\n");
    EXPECT_EQ(keysOfOneLine(false), Keys{functionKey(2)});
    EXPECT_EQ(keysOfOneLine(false), Keys{functionKey(2)});
    EXPECT_EQ(keysOfOneLine(false), Keys{functionKey(10)});
    EXPECT_EQ(keysOfOneLine(false), Keys{extendedKey(scan::Up)});
    const Keys asText = {characterKey('\x1b'), characterKey('O'), characterKey('Q'),
                         characterKey('\r')};
    EXPECT_EQ(keysOfOneLine(true), asText) << "in line entry the bytes are text";
  }
}

TEST_F(LineTerminalTest, LineEntryTakesTheLineAsTypedThenEnter) {
  open("C.UTF-8");
  type(" F2, \xC3\x89T\xC3\x89\tx\n\n");
  const Keys typed = {characterKey(' '), characterKey('F'), characterKey('2'),
                      characterKey(','), characterKey(' '), characterKey('\x90'),
                      characterKey('T'), characterKey('\x90'), characterKey('\t'),
                      characterKey('x'), characterKey('\r')};
  EXPECT_EQ(keysOfOneLine(true), typed);
  EXPECT_EQ(keysOfOneLine(true), Keys{characterKey('\r')});
}

// A character that code page 437 lacks, or a byte the locale does not read, is refused as
// the keyboard refuses it; on a pipe the refusal rings no bell into the output.
TEST_F(LineTerminalTest, CharactersWithoutACodePage437GlyphAreDropped) {
  open("C.UTF-8");
  type("A\xE2\x82\xAC" "B\xFF" "C\n");  // the euro sign, a stray byte
  EXPECT_EQ(keysOfOneLine(true),
            (Keys{characterKey('A'), characterKey('B'), characterKey('C'), characterKey('\r')}));
  ScreenModel screen;
  terminal_->show(screen, CursorShape::Hidden);
  EXPECT_EQ(printed().find('\a'), std::string::npos);
}

TEST_F(LineTerminalTest, TheEndOfTheInputEndsTheProgramWithStatusZero) {
  open("C.UTF-8");
  type("last line without an end");
  close(in_[1]);
  in_[1] = -1;
  EXPECT_EQ(keysOfOneLine(false), Keys{characterKey('l')});
  try {
    keysOfOneLine(false);
    FAIL() << "no end";
  } catch (const ProgramEnd& end) {
    EXPECT_EQ(end.status, 0);
    EXPECT_EQ(end.report, "");
  }
}

// What follows the line stays unread, for a command that the menu starts next; a pause
// reads nothing at all.
TEST_F(LineTerminalTest, ReadsNoFurtherThanTheLineItTakes) {
  open("C.UTF-8");
  type("F1\nfor the host\n");
  EXPECT_EQ(keysOfOneLine(false), Keys{functionKey(1)});
  InputQueue inputs;
  terminal_->waitForKeys(inputs, terminal_->now() + std::chrono::milliseconds(20));
  EXPECT_TRUE(inputs.empty());
  EXPECT_FALSE(terminal_->takeKey(inputs));
  EXPECT_EQ(readAvailable(in_[0]), "for the host\n");
}

TEST_F(LineTerminalTest, RowsArePrintedInTheLocalesCharacters) {
  for (const char* locale : {"C.UTF-8", "C"}) {
    SCOPED_TRACE(locale);
    open(locale);
    ScreenModel screen;
    screen.moveCursor(2, 3);
    screen.printText("VOLS \x90T\x90 \xB0");
    terminal_->show(screen, CursorShape::Hidden);
    const bool utf8 = std::string(locale) == "C.UTF-8";
    EXPECT_EQ(printed(), utf8 ? "  VOLS \xC3\x89T\xC3\x89 \xE2\x96\x91\n" : "  VOLS ?T? ?\n");
  }
}

}  // namespace
}  // namespace modemenu
