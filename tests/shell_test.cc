// The command shell: the line limit, the built-in DIR with its wide form and paging, and
// external programs found in the current directory or on PATH and run without any shell.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/resource.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "console/console.h"
#include "console/process.h"
#include "console/shell.h"
#include "console/text.h"
#include "test_support.h"

namespace modemenu {
namespace {

namespace fs = std::filesystem;
using test::TempDir;
using test::screenRowBytes;

const std::string kBadCommand = "Bad command or file name";
const std::string kPrompt = "Press any key to continue . . .";

std::string currentDirectory() { return fs::current_path().string(); }

class ShellTest : public ::testing::Test {
 protected:
  // Everything goes through the console, as a screen would send it, so a test sees the parsing,
  // the output and the pause after a failed command together.
  void command(std::string_view line) { run.console.runCommand(line); }
  // Index 0 is screen row 1, while the cursor calls count from 1. Blanks at the end of a row are
  // not in the strings, so an unused row compares equal to "".
  std::vector<std::string> rows() const { return screenRowBytes(run.screen()); }
  void makeFile(const std::string& name, std::size_t size = 0) const {
    dir.write(name, std::string(size, 'x'));
  }

  // Declared before `run`, so it is built first and outlives it. The tests rely on it also being
  // the current directory: files written through `dir` are what a plain DIR lists, and relative
  // names given to `fs` calls land in it.
  TempDir dir;
  ScriptRun<> run;
};

// ---- the command line ----

TEST_F(ShellTest, LineOf124CharactersRunsAndOf125Fails) {
  // 3 letters and 121 blanks make exactly 124 characters. The blanks count towards the limit
  // although they add nothing to the command.
  const std::string line124 = "DIR" + std::string(121, ' ');
  command(line124);
  EXPECT_EQ(rows()[0], " Directory of " + currentDirectory());

  // Without this the header of the first listing would still stand in row 1, and the check that
  // the refused line printed nothing could not hold.
  run.console.clearScreen();
  EXPECT_THROW(command(line124 + " "), Failure);
  EXPECT_EQ(rows()[0], "") << "a refused line prints nothing";
}

TEST_F(ShellTest, EmptyOrBlankLineDoesNothing) {
  run.terminal.setExecutePrograms(false);
  for (const char* line : {"", "     "}) {
    // A position away from the left edge makes even a lone line end visible, since that would move
    // the cursor to column 1 of another row.
    run.console.moveCursor(5, 7);
    command(line);
    EXPECT_EQ(run.screen().cursorRow(), 5);
    EXPECT_EQ(run.screen().cursorColumn(), 7);
  }
  EXPECT_EQ(test::screenPicture(run.screen()), std::string(kRows, '\n'));
  EXPECT_TRUE(run.terminal.programsRun().empty());
}

// ---- DIR ----

class ShellDir : public ShellTest {
 protected:
  // Seven regular files end in .MOD in some mix of case, and their sizes add up to 1000 + 1 + 22 +
  // 3 + 4 + 5 + 6 = 1,041 bytes, the total the tests expect. The other entries are near misses: a
  // name with no dot, one with text after .mod, and a directory that fits the pattern but must be
  // neither listed nor counted.
  void SetUp() override {
    makeFile("ALPHA.MOD", 1000);
    makeFile("Beta.Mod", 1);
    makeFile("circuit.mod", 22);
    makeFile("delta.MOD", 3);
    makeFile("ECHO.mod", 4);
    makeFile("zulu.MOD", 5);
    // The literal is split because a hex escape takes in every hex digit that follows, and the "A"
    // would be read as part of it.
    makeFile("\xC7" "A.MOD", 6);  // a byte of 128 or more, kept as it is on disk
    makeFile("notes.txt");
    makeFile("MODE");
    makeFile("alpha.mod.bak");
    fs::create_directory("X.MOD");
  }

  // The names of a listing without /W: the first word of each row between the header and
  // the summary.
  std::vector<std::string> listedNames() const {
    std::vector<std::string> names;
    const std::vector<std::string> all = rows();
    // Rows 0 and 1 are the header and the blank line. The whole listing has to fit on the screen:
    // once it scrolled, the first names would be lost and index 2 would no longer be the first
    // one.
    for (std::size_t i = 2; i < all.size() && all[i].find("File(s)") == std::string::npos; ++i) {
      names.push_back(all[i].substr(0, all[i].find(' ')));
    }
    return names;
  }
};

TEST_F(ShellDir, WideListingOfTheModeFiles) {
  // Names sort without regard to case, with the byte 0xC7 after all the letters. Each takes a
  // column of 16, so five fill the 80 columns and the other two go to a second row. The first
  // letter case found on disk is kept in the output.
  command("DIR/W/P *.MOD");
  const std::vector<std::string> expected = {
      " Directory of " + currentDirectory(),
      "",
      "ALPHA.MOD       Beta.Mod        circuit.mod     delta.MOD       ECHO.mod",
      "zulu.MOD        \xC7" "A.MOD",
      "        7 File(s)         1,041 bytes",
      "",
  };
  std::vector<std::string> shown = rows();
  // Cuts the full screen down to the six rows compared; the last of them is the empty row where
  // the cursor is left.
  shown.resize(expected.size());
  EXPECT_EQ(shown, expected);
  EXPECT_EQ(run.screen().cursorRow(), 6);
  EXPECT_EQ(run.screen().cursorColumn(), 1);
}

// The size is right-aligned to end in column 29, whatever the length of the name: 9 characters, 15
// blanks and "1,000", or 8 characters, 20 blanks and "1". Two header rows and seven names put the
// summary at index 9.
TEST_F(ShellDir, ListingWithoutWideShowsNameAndSize) {
  command("dir *.mod");
  const std::vector<std::string> shown = rows();
  EXPECT_EQ(shown[2], "ALPHA.MOD               1,000");
  EXPECT_EQ(shown[3], "Beta.Mod                    1");
  EXPECT_EQ(shown[9], "        7 File(s)         1,041 bytes");
}

// LINK.MOD counts with the 1,000 bytes of its target, which makes 8 files and 1,041 + 1,000 =
// 2,041 bytes. It sorts between ECHO.mod and zulu.MOD, at index 7. The link to nothing and the
// link to a directory both fit the pattern, yet add neither a row nor a count.
TEST_F(ShellDir, ALinkIsListedAsTheRegularFileItLeadsToAndOtherwiseNotAtAll) {
  fs::create_symlink("ALPHA.MOD", "LINK.MOD");
  fs::create_symlink("GONE", "DANGLING.MOD");
  fs::create_symlink("X.MOD", "TODIR.MOD");
  command("dir *.mod");
  const std::vector<std::string> shown = rows();
  EXPECT_EQ(shown[7], "LINK.MOD                1,000");
  EXPECT_EQ(shown[10], "        8 File(s)         2,041 bytes");
}

TEST_F(ShellDir, PatternsMatchWithoutRegardToCaseAndTakeRegularFilesOnly) {
  const std::vector<std::string> mods = {"ALPHA.MOD", "Beta.Mod", "circuit.mod", "delta.MOD",
                                         "ECHO.mod",  "zulu.MOD", "\xC7" "A.MOD"};
  // With case ignored, ALPHA.MOD is a prefix of alpha.mod.bak and so comes before it.
  const std::vector<std::string> all = {"ALPHA.MOD", "alpha.mod.bak", "Beta.Mod",
                                        "circuit.mod", "delta.MOD", "ECHO.mod", "MODE",
                                        "notes.txt", "zulu.MOD", "\xC7" "A.MOD"};
  struct Case {
    const char* line;
    std::vector<std::string> names;
  };
  // A name without a dot counts as having an empty extension, so "*.*" and "MODE.*" both take
  // MODE. A "?" stands for one character, and a "*" may stand for none, as in "*A*.MOD" matching
  // Beta.Mod, where the "a" is right before the dot. The extension must match to its end: "*.MOD"
  // leaves out alpha.mod.bak, while "*.mod*" takes it.
  const Case cases[] = {
      {"DIR *.MOD", mods},
      {"Dir *.mod", mods},
      {"DIR", all},
      {"DIR *.*", all},
      {"DIR *", all},
      {"DIR ?ETA.*", {"Beta.Mod"}},
      {"DIR MODE.*", {"MODE"}},
      {"DIR *.T?T", {"notes.txt"}},
      {"DIR a*.mod*", {"ALPHA.MOD", "alpha.mod.bak"}},
      {"DIR *A*.MOD", {"ALPHA.MOD", "Beta.Mod", "delta.MOD", "\xC7" "A.MOD"}},
  };
  for (const Case& c : cases) {
    run.console.clearScreen();
    command(c.line);
    EXPECT_EQ(listedNames(), c.names) << c.line;
  }
}

TEST_F(ShellDir, NothingMatchingSaysFileNotFound) {
  // The header is printed even when nothing matches, and the message takes the place of the names
  // and the summary.
  for (const char* line : {"DIR *.SIT", "DIR X.MOD"}) {  // X.MOD is a directory
    run.console.clearScreen();
    command(line);
    const std::vector<std::string> shown = rows();
    EXPECT_EQ(shown[0], " Directory of " + currentDirectory()) << line;
    EXPECT_EQ(shown[1], "") << line;
    EXPECT_EQ(shown[2], "File not found") << line;
    EXPECT_EQ(shown[3], "") << line;
  }
}

TEST_F(ShellDir, BadSwitchOrSecondPatternGetsTheShellsMessage) {
  struct Case {
    const char* line;
    const char* message;
  };
  // The message stands in the first row, so the whole line is checked before the header is
  // printed. In the second case /w is accepted in lower case and only the switch after it is
  // refused, even though a valid pattern came first.
  const Case cases[] = {
      {"DIR/X *.MOD", "Invalid switch - /X"},
      {"DIR *.MOD /w/Q", "Invalid switch - /Q"},
      {"DIR *.MOD *.TXT", "Too many parameters - *.TXT"},
  };
  for (const Case& c : cases) {
    run.console.clearScreen();
    command(c.line);
    EXPECT_EQ(rows()[0], c.message) << c.line;
    EXPECT_EQ(rows()[1], "") << c.line;
  }
}

TEST_F(ShellTest, WideNamesLongerThanAColumnTakeTwoColumns) {
  // The second name has 20 characters and does not fit a column of 16, so it takes 32. With A.MOD,
  // C.MOD and D.MOD the row comes to 16 + 32 + 16 + 16 = 80, which is full, and E.MOD starts the
  // next one.
  for (const char* name : {"A.MOD", "B234567890123456.MOD", "C.MOD", "D.MOD", "E.MOD"}) {
    makeFile(name);
  }
  command("DIR /W *.MOD");
  EXPECT_EQ(rows()[2], "A.MOD           B234567890123456.MOD            C.MOD           D.MOD");
  EXPECT_EQ(rows()[3], "E.MOD");
}

// ---- DIR /P ----

void makeModeFiles(int count) {
  // Three digits keep the alphabetical order equal to the numeric one, so a test can tell from a
  // name how far a listing got. The files are empty and go into the current directory, so a
  // TempDir must be in place before the call.
  for (int i = 1; i <= count; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "F%03d.MOD", i);
    std::FILE* f = std::fopen(name, "w");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
  }
}

TEST_F(ShellTest, PagedListingStopsAfterEachScreenfulUntilAKey) {
  makeModeFiles(60);
  // No key was fed, so the wait at the first prompt throws and leaves the screen as it stood
  // there. A screenful is 23 lines: the header, the blank line and 21 names, F001 to F021, with
  // the prompt in row 24.
  EXPECT_THROW(command("DIR/P *.MOD"), ScriptTerminal::Exhausted);
  std::vector<std::string> shown = rows();
  EXPECT_EQ(shown[0], " Directory of " + currentDirectory());
  EXPECT_EQ(shown[2].substr(0, 7), "F001.MO");
  EXPECT_EQ(shown[22].substr(0, 8), "F021.MOD");
  EXPECT_EQ(shown[23], kPrompt);
  EXPECT_EQ(shown[24], "");
  EXPECT_EQ(run.terminal.lastCursor(), CursorShape::Underline) << "a running command's cursor";

  // One key: the listing goes on from a fresh line and stops again a screenful later.
  ScriptRun<> second;
  second.terminal.feed(characterKey(' '));
  // The second page has no header, so it holds 23 names, F022 to F044. The prompt of the first
  // page is no longer on the screen, and the next wait throws because the one key has been used.
  EXPECT_THROW(second.console.runCommand("DIR/P *.MOD"), ScriptTerminal::Exhausted);
  EXPECT_TRUE(second.terminal.scriptDone());
  shown = screenRowBytes(second.screen());
  EXPECT_EQ(shown[0].substr(0, 8), "F022.MOD");
  EXPECT_EQ(shown[22].substr(0, 8), "F044.MOD");
  EXPECT_EQ(shown[23], kPrompt);
}

TEST_F(ShellTest, CtrlCAtAPagePromptEndsTheListing) {
  makeModeFiles(60);
  struct Case {
    const char* label;
    std::vector<KeyName> keys;
    const char* lastNameShown;
  };
  // The first page ends with name 21, and the second, which holds names only, with 21 + 23 = 44.
  // The key before Ctrl-C in the second case shows that the break works at a later prompt too.
  const Case cases[] = {
      {"at the first prompt", {characterKey(key::CtrlC)}, "F021.MOD"},
      {"at the second prompt", {characterKey(' '), characterKey(key::CtrlC)}, "F044.MOD"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    ScriptRun listing;
    for (const KeyName& key : c.keys) listing.terminal.feed(key);
    // A break is a normal end of the command, not a Failure. It must not wait again either, since
    // with the script used up that would throw Exhausted.
    EXPECT_NO_THROW(listing.console.runCommand("DIR/P *.MOD"));
    EXPECT_TRUE(listing.terminal.scriptDone());
    const std::vector<std::string> shown = screenRowBytes(listing.screen());
    // The line end after "^C" scrolls the prompt up by a row.
    EXPECT_EQ(shown[21].substr(0, 8), c.lastNameShown);
    EXPECT_EQ(shown[22], kPrompt + "^C");
    EXPECT_EQ(shown[23], "");
    EXPECT_EQ(listing.screen().cursorRow(), 24);
    EXPECT_EQ(listing.screen().cursorColumn(), 1);
    // The summary is dropped along with the remaining names, so a broken listing cannot be taken
    // for a complete one.
    EXPECT_EQ(test::screenPicture(listing.screen()).find("File(s)"), std::string::npos);
  }
}

TEST_F(ShellTest, ListingWithoutPagingNeverWaits) {
  makeModeFiles(60);
  // No key is fed to this run, so any wait would throw Exhausted and fail the test. After the
  // second listing has scrolled, its summary is in row 23 and the cursor below it.
  command("DIR/W *.MOD");
  command("DIR *.MOD");
  EXPECT_EQ(rows()[22], "       60 File(s)             0 bytes");
}

// Each page of a long wide listing holds the names that follow the page before it in the
// listing's order (without regard to case, then by the names' own bytes), the pages beyond
// the first screenful included, and a listing without pages ends with the same last rows.
TEST_F(ShellTest, EveryPageOfALongWideListingFollowsOnInOrder) {
  std::vector<std::string> names;
  unsigned seed = 12345;
  for (int i = 0; i < 600; ++i) {
    std::string name = "XXXXX.MOD";
    for (int at = 0; at < 5; ++at) {
      seed = seed * 1103515245 + 12345;
      name[at] = static_cast<char>("aAbBcC"[(seed >> 16) % 6]);
    }
    if (std::find(names.begin(), names.end(), name) != names.end()) continue;
    makeFile(name);
    names.push_back(name);
  }
  std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
    const std::string foldedA = lowerCased(a), foldedB = lowerCased(b);
    return foldedA != foldedB ? foldedA < foldedB : a < b;
  });
  // The listing's lines: its header, a blank line, then five names of 16 columns to a row.
  std::vector<std::string> lines = {" Directory of " + currentDirectory(), ""};
  for (std::size_t n = 0; n < names.size(); ++n) {
    if (n % 5 == 0) lines.emplace_back();
    lines.back() += n % 5 == 0 ? names[n] : std::string(16 - 9, ' ') + names[n];
  }
  // A page holds 23 lines; Ctrl-C at its prompt leaves the last 22 of them above it.
  for (const int page : {1, 2, 3, 5}) {
    SCOPED_TRACE(page);
    ScriptRun listing;
    for (int key = 1; key < page; ++key) listing.terminal.feed(characterKey(' '));
    listing.terminal.feed(characterKey(key::CtrlC));
    listing.console.runCommand("DIR/W/P *.MOD");
    const auto end = lines.begin() + 23 * page;
    const std::vector<std::string> shown = screenRowBytes(listing.screen());
    EXPECT_EQ(std::vector<std::string>(shown.begin(), shown.begin() + 22),
              std::vector<std::string>(end - 22, end));
  }
  command("DIR/W *.MOD");
  const std::vector<std::string> shown = rows();
  EXPECT_EQ(shown[21], lines.back());
  EXPECT_EQ(shown[22], "      " + std::to_string(names.size()) + " File(s)             0 bytes");
}

// `prompts` is the exact number of page stops expected, the summary line included in the count of
// lines.
struct PagingCase {
  int files;
  bool wide;
  int prompts;
};

class ShellPaging : public ::testing::TestWithParam<PagingCase> {};

// The header, the blank line, the names and the summary are the lines counted; a prompt
// comes only when another line follows a full screenful.
TEST_P(ShellPaging, PromptsOncePerFullScreenful) {
  const PagingCase c = GetParam();
  // This suite does not derive from ShellTest, so it needs its own directory, and before the files
  // are made, as they go into the current one.
  TempDir dir;
  makeModeFiles(c.files);
  const std::string line = c.wide ? "DIR/W/P *.MOD" : "DIR/P *.MOD";

  // Together the two checks pin the count from both sides: a prompt too many would throw for want
  // of a key, and a prompt too few would leave a key in the script.
  ScriptRun<> enough;
  for (int i = 0; i < c.prompts; ++i) enough.terminal.feed(characterKey('x'));
  EXPECT_NO_THROW(enough.console.runCommand(line));
  EXPECT_TRUE(enough.terminal.scriptDone());
  EXPECT_NE(test::screenPicture(enough.screen()).find(std::to_string(c.files) + " File(s)"),
            std::string::npos);

  // With no prompt expected there is no key to hold back, and the run below would end normally
  // instead of throwing.
  if (c.prompts == 0) return;
  ScriptRun oneShort;
  for (int i = 1; i < c.prompts; ++i) oneShort.terminal.feed(characterKey('x'));
  EXPECT_THROW(oneShort.console.runCommand(line), ScriptTerminal::Exhausted);
}

// A listing has 3 lines besides the names, and a page 23. 20 files make 23 lines and no prompt, 21
// make 24 and one; 43 make 46, two exact pages and still one prompt, 44 make 47 and two. The wide
// form puts five names on a line, so 100 files make 20 + 3 = 23 lines, and 101 need one more.
INSTANTIATE_TEST_SUITE_P(Shell, ShellPaging,
                         ::testing::Values(PagingCase{20, false, 0}, PagingCase{21, false, 1},
                                           PagingCase{43, false, 1}, PagingCase{44, false, 2},
                                           PagingCase{100, true, 0}, PagingCase{101, true, 1}));

// ---- external programs ----

class ShellProgram : public ShellTest {
 protected:
  // PATH holds nothing but this bin directory, so no program of the host machine can answer to a
  // name used in a test. `dir` belongs to the base class and is therefore ready when `path_` is
  // initialised from it.
  ShellProgram() : path_("PATH", (dir.path() / "bin").c_str()) { fs::create_directory("bin"); }

  // A stand-in program that writes the path it was started by and each argument it got,
  // one to a line, into args.txt; a shell script after `firstLine`.
  void makeRecorder(const std::string& name, const std::string& firstLine = "#!/bin/sh\n") const {
    // The quotes around "$@" keep each argument whole, so args.txt shows how the words were split
    // before the script got them. The output path is absolute, so it does not depend on where the
    // script lives.
    const std::string script = firstLine + "printf '%s\\n' \"$0\" \"$@\" > '" +
                               (dir.path() / "args.txt").string() + "'\n";
    dir.write(name, script);
    // A file just written has no execute permission, and the shell would refuse it as not
    // executable.
    fs::permissions(dir.path() / name, fs::perms::owner_all);
  }
  std::vector<std::string> recorded() const {
    std::vector<std::string> lines;
    const std::string text = dir.read("args.txt");
    // Relies on every line ending in a newline, which the recorder's printf writes after each
    // item.
    for (std::size_t start = 0; start < text.size();) {
      std::size_t end = text.find('\n', start);
      lines.push_back(text.substr(start, end - start));
      start = end + 1;
    }
    return lines;
  }
  using Args = std::vector<std::string>;

 private:
  test::ScopedVariable path_;
};

TEST_F(ShellProgram, FoundInTheCurrentDirectoryWithoutRegardToCase) {
  makeRecorder("Recorder");
  struct Case {
    const char* line;
    Args argv;
  };
  // A "/" starts a new word even without a blank before it, and a run of blanks separates only
  // once. The last case is full of characters a shell would act on; each must arrive as an
  // ordinary argument, with no substitution, pipe or redirection done.
  const Case cases[] = {
      {"RECORDER a b", {"RECORDER", "a", "b"}},
      {"   recorder", {"recorder"}},
      {"Recorder/x  y", {"Recorder", "/x", "y"}},
      {"recorder  $(touch pwned) ; `touch pwned` | x > out &",
       {"recorder", "$(touch", "pwned)", ";", "`touch", "pwned`", "|", "x", ">", "out", "&"}},
  };
  for (const Case& c : cases) {
    // A file left by the case before could otherwise pass for the output of a program that never
    // ran.
    fs::remove("args.txt");
    const std::size_t before = run.terminal.programsRun().size();
    command(c.line);
    ASSERT_EQ(run.terminal.programsRun().size(), before + 1) << c.line;
    EXPECT_EQ(run.terminal.programsRun().back(), c.argv) << c.line;
    Args arrived(c.argv.begin() + 1, c.argv.end());
    // The two views differ in the first word: the terminal is given the name as typed, while the
    // script sees the path by which the file was found, with its case on disk.
    arrived.insert(arrived.begin(), "./Recorder");
    EXPECT_EQ(recorded(), arrived) << c.line;
  }
  EXPECT_FALSE(dir.exists("pwned"));
  EXPECT_FALSE(dir.exists("out"));
  EXPECT_EQ(rows()[0], "") << "a program found prints nothing of its own";
}

TEST_F(ShellProgram, FoundOnPathByExactNameAfterTheCurrentDirectory) {
  makeRecorder("bin/tool");
  command("tool 1 2");
  EXPECT_EQ(recorded(), (Args{(dir.path() / "bin/tool").string(), "1", "2"}));

  // TOOL differs from the typed name in case and bin/tool does not, yet TOOL runs: the current
  // directory is searched fully, loose matches included, before PATH is looked at.
  makeRecorder("TOOL");  // the current directory comes first
  command("tool 3");
  EXPECT_EQ(recorded(), (Args{"./TOOL", "3"}));
}

// Both files fit when case is ignored, so the exact spelling has to settle it. Without such a
// match the choice would be ambiguous, and the command is then refused, as "twin" is in the next
// test.
TEST_F(ShellProgram, ExactNameWinsOverOtherCaseMatches) {
  makeRecorder("prog");
  makeRecorder("PROG");
  command("PROG");
  EXPECT_EQ(recorded(), (Args{"./PROG"}));
}

TEST_F(ShellProgram, CommandNotFoundOrNotExecutablePrintsTheMessageAndReturns) {
  makeRecorder("bin/onpath");
  makeFile("notexec");  // a plain file, no execute permission
  makeRecorder("Twin");
  makeRecorder("TWIN");
  fs::create_directory("subdir");
  // Each line fails for its own reason: no such file, no execute permission, a PATH entry that
  // differs in case, two files that match equally well, two directories, and a switch with no
  // command name before it. None of them gets as far as an attempt to run, which the empty list at
  // the end confirms.
  for (const char* line : {"nosuch x", "NOTEXEC", "ONPATH", "twin", "subdir", "bin", "/W"}) {
    run.console.clearScreen();
    EXPECT_NO_THROW(command(line)) << line;
    EXPECT_EQ(rows()[0], kBadCommand) << line;
    EXPECT_EQ(run.screen().cursorRow(), 2) << line;
  }
  EXPECT_TRUE(run.terminal.programsRun().empty());
}

TEST_F(ShellProgram, AProgramThatCannotBeExecutedPrintsTheMessageAfterTheAttempt) {
  // The length is given as 25, the mark byte and 24 characters of text. The literal is split after
  // \x7f because the "E" would otherwise count as a further hex digit.
  dir.write("BROKEN", std::string("\x7f" "ELF not really a program", 25));
  fs::permissions(dir.path() / "BROKEN", fs::perms::owner_all);
  EXPECT_NO_THROW(command("BROKEN"));
  EXPECT_EQ(rows()[0], kBadCommand);
  // The file was found and has execute permission, so one attempt is recorded; the failure came
  // from the start itself. The user sees the same message as for a name not found.
  EXPECT_EQ(run.terminal.programsRun().size(), 1u);
}

// The message of a command that cannot be started stays on the screen for a 2-second
// pause, since the next screen would otherwise cover it at once. A key ends the pause and is
// lost; keys typed before it began neither end it nor are lost.
TEST_F(ShellProgram, TheMessageStaysForAPauseThatAKeyEndsAndIsDropped) {
  using std::chrono::milliseconds;
  struct Case {
    const char* label;
    std::vector<std::pair<char, milliseconds>> keys;  // a key and when it comes
    // The range includes the lower bound and excludes the upper one. Where a key ends the pause,
    // the range is 1 ms wide, so the command must go on as soon as the key comes.
    milliseconds pausedAtLeast, pausedBelow;
    KeyName left;  // what waits after the command
  };
  const Case cases[] = {
      {"no key", {}, milliseconds(1900), milliseconds(2000), {}},
      {"a key after 1 second", {{'x', milliseconds(1000)}}, milliseconds(1000), milliseconds(1001), {}},
      {"a key typed before", {{'y', milliseconds(0)}}, milliseconds(1900), milliseconds(2000), "y"},
      {"a key typed before and one during",
       {{'y', milliseconds(0)}, {'x', milliseconds(500)}}, milliseconds(500), milliseconds(501), "y"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    ScriptRun shell;
    for (auto [key, delay] : c.keys) shell.terminal.feed(characterKey(key), delay);
    // Row 11 is index 10 of the rows. Starting there shows that the message goes to the cursor and
    // not to the top of the screen.
    shell.console.moveCursor(11, 1);
    const int shownBefore = shell.terminal.showCount();
    shell.console.runCommand("NOSUCH");
    EXPECT_EQ(screenRowBytes(shell.screen())[10], kBadCommand) << "at the cursor";
    EXPECT_EQ(shell.screen().cursorRow(), 12);
    // The screen must have been shown at least twice since the count was taken, so that the
    // message is visible while the pause lasts.
    EXPECT_GT(shell.terminal.showCount(), shownBefore + 1) << "shown with the message";
    EXPECT_GE(shell.terminal.elapsed(), c.pausedAtLeast);
    EXPECT_LT(shell.terminal.elapsed(), c.pausedBelow);
    // The first poll gives back the key typed before the command, if there was one. The second
    // must find nothing, which proves that the key that ended the pause was dropped and not queued
    // behind it.
    EXPECT_EQ(shell.console.pollKey(), c.left);
    EXPECT_EQ(shell.console.pollKey(), KeyName{});
  }
}

// A program file without a "#!" line is a script for /bin/sh, as for every shell; only text
// goes to it, and the words of the command line reach the script as its arguments, never as
// shell text.
TEST_F(ShellProgram, AScriptWithoutAnInterpreterLineIsRunByTheShell) {
  // With an empty first line the file begins directly with printf. The other script begins with
  // "#" but not with "#!", which must still count as having no interpreter line.
  makeRecorder("NOLINE", "");
  makeRecorder("bin/plain", "# no interpreter line\n");

  command("noline a $(touch pwned) `touch pwned` ; b");
  EXPECT_EQ(recorded(), (Args{"./NOLINE", "a", "$(touch", "pwned)", "`touch", "pwned`", ";", "b"}));
  command("plain");
  EXPECT_EQ(recorded(), (Args{(dir.path() / "bin/plain").string()}));
  EXPECT_FALSE(dir.exists("pwned"));
  EXPECT_EQ(rows()[0], "");
}

TEST_F(ShellProgram, OnlyTextIsHandedToTheShell) {
  using namespace std::string_literals;
  const std::string script = "echo > ran.txt\n";
  // The script, then a comment whose NUL byte stands at offset `at` of the file.
  auto nulAt = [&](std::size_t at) {
    // The suffix `s` is needed, as a plain literal would end at its NUL byte. For `at` = 512 the
    // script takes 15 bytes, "#" one and the filling 512 - 15 - 1 = 496, so the NUL is at offset
    // 512, counted from 0.
    return script + "#" + std::string(at - script.size() - 1, 'x') + "\0\n"s;
  };
  struct Case {
    const char* label;
    std::string bytes;
    bool runs;
  };
  // Only the first 512 bytes, offsets 0 to 511, decide whether the file is text, so a NUL at 512
  // passes and one at 511 does not. The last case contains no NUL at all and is refused for its
  // mark alone; handed to the shell, its second line would create ran.txt.
  const Case cases[] = {
      {"text", script, true},
      {"a NUL byte just after the first block", nulAt(512), true},
      {"a NUL byte at the end of the first block", nulAt(511), false},
      {"the mark of another machine's program", "\x7f" "ELF\n" + script, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    run.console.clearScreen();
    // Whether ran.txt exists is the evidence that the script ran, so it has to be gone before each
    // case.
    fs::remove("ran.txt");
    dir.write("HOST", c.bytes);
    fs::permissions(dir.path() / "HOST", fs::perms::owner_all);
    command("HOST");
    EXPECT_EQ(dir.exists("ran.txt"), c.runs);
    EXPECT_EQ(rows()[0], c.runs ? "" : kBadCommand);
  }
}

// A program that is there but cannot be started now (here for want of descriptors) is not
// a file that is no program: the run says why, for the report.
TEST_F(ShellProgram, AProgramThatCannotStartNowIsToldFromOneThatIsNoProgram) {
  makeRecorder("prog");
  dir.write("NOTPROG", "\x7f" "ELF\n");
  fs::permissions(dir.path() / "NOTPROG", fs::perms::owner_all);
  EXPECT_EQ(spawnAndWait("./prog", {"prog"}).outcome, ProgramRun::Ran);
  EXPECT_EQ(spawnAndWait("./NOTPROG", {"NOTPROG"}).outcome, ProgramRun::NotExecutable);
  EXPECT_TRUE(test::inChild([] {
    const rlimit noDescriptors{0, 0};
    if (setrlimit(RLIMIT_NOFILE, &noDescriptors) != 0) return false;
    const ProgramRun run = spawnAndWait("./prog", {"prog"});
    return run.outcome == ProgramRun::NotStarted && run.error == EMFILE;
  }));
}

// A terminal that cannot create a process at all.
class NoProcessTerminal : public ScriptTerminal {
 public:
  ProgramRun runProgram(const std::string&, const std::vector<std::string>&) override {
    return {ProgramRun::NotStarted, EAGAIN};
  }
};

TEST_F(ShellProgram, NoProcessCreatedFails) {
  makeRecorder("prog");
  NoProcessTerminal terminal;
  Console console(terminal, "");
  // The program exists and is executable, so the search succeeds and the failure can come only
  // from the terminal. Being unable to create any process is an error of the system and not a bad
  // command, so it is thrown instead of being printed as a message.
  EXPECT_THROW(runShellCommand(console, "prog"), Failure);
}

}  // namespace
}  // namespace modemenu
