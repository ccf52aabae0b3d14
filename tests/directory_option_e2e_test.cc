// -C DIR end to end: the options and the menu work in DIR, wherever the program starts.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "flight.h"

namespace modemenu {
namespace {

namespace fs = std::filesystem;
using test::Captured;
using test::exitedWith;
using test::Flight;
using test::PtyScreen;
using test::runCaptured;
using test::TempDir;

// A flight directory, and the program started from another directory that holds DIR/.
class DirectoryOptionE2e : public ::testing::Test {
 protected:
  Captured run(const std::vector<std::string>& args) {
    return runCaptured(MODEMENU_BINARY, args);  // from `elsewhere`, the current directory
  }

  // Starts the program on a terminal, as the menu needs. The working directory is passed
  // explicitly here, whereas run() relies on the current directory of the test process.
  PtyScreen start(const std::vector<std::string>& args) {
    PtyScreen::Options options;
    options.program = MODEMENU_BINARY;
    options.args = args;
    options.directory = elsewhere.path();
    return PtyScreen(std::move(options));
  }

  // Members are built in this order: `dir` takes its value from `flight`, and `elsewhere` comes
  // after `flight` so that its directory is the current one when a test begins.
  Flight flight{Flight::Hosts::StandIns};
  TempDir elsewhere;
  const std::string dir = flight.dir.path().string();
};

TEST_F(DirectoryOptionE2e, OptionsAnswerForTheDirectoryNamed) {
  const std::string listed = runCaptured(MODEMENU_BINARY, {"--list", dir}).out;
  // Without this check, a listing that came out empty everywhere would make the comparisons below
  // pass.
  ASSERT_FALSE(listed.empty());
  EXPECT_EQ(run({"-C", dir, "--list"}).out, listed);
  EXPECT_EQ(run({"-C" + dir, "--list"}).out, listed);
  EXPECT_EQ(run({"--list", "-C", dir}).out, listed) << "-C anywhere among the options";
  // Each -C from the one before, as git takes them.
  fs::create_directories(elsewhere.path() / "a");
  // "a" exists only under `elsewhere`, so the first -C is entered from there, and the listing must
  // still be that of the directory named last.
  EXPECT_EQ(run({"-C", "a", "-C", dir, "--list"}).out, listed);
  fs::create_directories(flight.dir.path() / "inner");
  // "inner" is a relative name that exists in the flight directory and not in `elsewhere`, so it
  // can be entered only if the first -C has already taken effect.
  EXPECT_EQ(run({"-C", dir, "-C", "inner", "--init"}).status, 0);
  EXPECT_TRUE(flight.dir.exists("inner/SUBMENU1.DAT"));
}

struct RefusalCase {
  const char* name;
  std::vector<std::string> args;
  // The exit status tells the kinds of refusal apart: 2 for a -C with nothing after it, 1 for a
  // directory that cannot be entered or a missing terminal.
  int status;
  std::string err;
};

TEST_F(DirectoryOptionE2e, ADirectoryThatCannotBeEnteredOrIsNotGivenIsRefused) {
  const RefusalCase cases[] = {
      {"missing directory", {"-C", "nowhere", "--list"}, 1,
       "modemenu: cannot enter nowhere: No such file or directory\n"},
      {"no directory after it", {"--list", "-C"}, 2,
       "modemenu: -C takes a directory; see 'modemenu --help'\n"},
      // After "--" it is the start-up word, and the menu then wants a terminal.
      {"start-up word", {"--", "-C"}, 1, "modemenu: standard input is not a terminal\n"},
  };
  for (const RefusalCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The checks on the result are EXPECTs, so one failing case does not keep the others from
    // running.
    const Captured refused = run(c.args);
    EXPECT_TRUE(exitedWith(refused.status, c.status));
    EXPECT_EQ(refused.out, "");
    EXPECT_EQ(refused.err, c.err);
  }
}

TEST_F(DirectoryOptionE2e, TheMenuRunsInTheDirectoryAndTheStartUpWordStillCounts) {
  PtyScreen pty = start({"-C", dir, "3"});
  // The title comes from the flight directory's area file; nothing like it was put in `elsewhere`,
  // so seeing it shows that the menu reads DIR.
  ASSERT_TRUE(test::showsAt(pty, 5, 25, "F1:   " + test::sampleSubmenu(1).title))
      << pty.screenText();
  pty.sendFunctionKey(8);
  ASSERT_TRUE(pty.waitUntil([&] { return flight.dir.exists("flown"); }));
  EXPECT_EQ(flight.dir.read("flown"), "FS3\n") << "the word 3 chose version 3";
  // Waits for the menu to return after the host, so that F10 goes to the menu.
  ASSERT_TRUE(test::showsAt(pty, 23, 25, "F10:  EXIT TO DOS"));
  pty.sendFunctionKey(10);
  EXPECT_TRUE(test::endsWithStatusZero(pty));
}

TEST_F(DirectoryOptionE2e, AMissingAreaFileIsNamedWithTheDirectoryItWasLookedFor) {
  // Removed before the start, so the report comes up in place of the menu.
  fs::remove(flight.dir.path() / "SUBMENU1.DAT");
  PtyScreen pty = start({"-C", dir});
  ASSERT_TRUE(test::showsAt(pty, 17, 25, "HIT ANY KEY TO RETURN TO DOS")) << pty.screenText();
  pty.sendKeys(" ");
  EXPECT_TRUE(test::endsWithStatus(pty, 1));
  // Lets the last output reach the emulator before the screen is searched for the closing message.
  pty.settle();
  // The message is expected to hold the resolved path, so a temporary directory reached through a
  // symbolic link is compared in its canonical form.
  const std::string line = "modemenu: " + fs::canonical(dir).string() +
                           "/SUBMENU1.DAT: missing (modemenu --check tells more)";
  // The line may be longer than a screen row, so the rows are searched joined together.
  EXPECT_NE(pty.rowsRunTogether().find(line), std::string::npos) << pty.screenText();
}

}  // namespace
}  // namespace modemenu
