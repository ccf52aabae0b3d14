// The character set the terminal is written in, from the locale the environment names.

#include <gtest/gtest.h>

#include "console/terminal/terminal_owner.h"

namespace modemenu {
namespace {

struct LocaleCase {
  const char* all;
  const char* ctype;
  const char* lang;
  bool utf8;
};

TEST(TerminalLocale, UnicodeWhereTheNamedLocaleUsesUtf8) {
  const LocaleCase cases[] = {
      {"C.UTF-8", nullptr, nullptr, true},
      {nullptr, nullptr, "en_US.utf8", true},
      {nullptr, "de_DE.UTF-8@euro", nullptr, true},
      {nullptr, nullptr, "ja_JP.Utf-8", true},
      {nullptr, nullptr, "C", false},
      {nullptr, nullptr, "POSIX", false},
      {nullptr, nullptr, nullptr, false},
      {nullptr, nullptr, "en_US", false},
      {nullptr, nullptr, "en_US.ISO-8859-1", false},
      {nullptr, nullptr, "xx.UTF-16", false},
      // LC_ALL before LC_CTYPE before LANG; an empty one counts as unset.
      {"C", "en_US.UTF-8", "en_US.UTF-8", false},
      {"", "en_US.UTF-8", "C", true},
      {nullptr, "", "en_GB.UTF-8", true},
      {nullptr, "C", "en_GB.UTF-8", false},
  };
  for (const LocaleCase& c : cases) {
    EXPECT_EQ(utf8Locale(c.all, c.ctype, c.lang), c.utf8)
        << (c.all ? c.all : "-") << " " << (c.ctype ? c.ctype : "-") << " "
        << (c.lang ? c.lang : "-");
  }
}

}  // namespace
}  // namespace modemenu
