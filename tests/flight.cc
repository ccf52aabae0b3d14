/*
 * Prepares a flight directory and runs a program in it on a pseudo-terminal. The constructor
 * writes the sample menus first; every start then goes through startProgram, which builds the
 * terminal in the directory and puts it in `pty`. A new start replaces the terminal before it, so
 * a reference from an earlier start must not be used afterwards. The shows and ends checks
 * dereference `pty`, so they need a start first.
 */
#include "flight.h"

#include <sys/stat.h>

#include <cstdlib>

namespace modemenu::test {

std::vector<std::string> menuAsNobody(const std::filesystem::path& dir) {
  namespace fs = std::filesystem;
  if (!runningAsRoot()) return {MODEMENU_BINARY};
  fs::permissions(dir, fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec);
  const fs::path copy = dir / "modemenu";
  // copy_file throws if the target exists, so a second call on the same directory reuses the copy
  // already made.
  if (!fs::exists(copy)) fs::copy_file(MODEMENU_BINARY, copy);
  return {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", copy.string()};
}

Flight::Flight(Hosts hosts) {
  writeSampleMenus(dir);
  if (hosts == Hosts::None) return;
  for (const char* host : {"FS3", "FS4"}) {
    dir.write(host, std::string("#!/bin/sh\necho ") + host + " >> flown\n"
                    "while [ -e hold ] && [ ! -e go ]; do sleep 0.02; done\n");
    chmod((dir.path() / host).c_str(), 0755);
  }
}

PtyScreen& Flight::start(std::vector<std::string> args, Environment environment, int rows,
                         int columns) {
  return startProgram(MODEMENU_BINARY, std::move(args), std::move(environment), rows, columns);
}

PtyScreen& Flight::startProgram(std::string program, std::vector<std::string> args,
                                Environment environment, int rows, int columns) {
  PtyScreen::Options options;
  options.program = std::move(program);
  options.args = std::move(args);
  options.directory = dir.path();
  options.rows = rows;
  options.columns = columns;
  options.environment = std::move(environment);
  pty.emplace(std::move(options));
  return *pty;
}

PtyScreen& Flight::startUnderShell() {
  PtyScreen& shell = startProgram("/bin/sh", {"-i"}, {{"PS1", "$ "}, {"ENV", std::nullopt}});
  EXPECT_TRUE(shell.waitForText("$ ")) << shell.screenText();
  shell.sendKeys(std::string(MODEMENU_BINARY) + "\r");
  return shell;
}

PtyScreen& Flight::startWithNoProcessToSpare() {
  std::vector<std::string> command = menuAsNobody(dir.path());
  // Writable to nobody too, for the selection file a launch writes.
  std::filesystem::permissions(dir.path(), std::filesystem::perms::all);
  // Goes in just before the last word, the menu: setpriv changes the user, prlimit then sets the
  // limit and runs the menu. Linux counts processes per user, so the limit has to bind nobody.
  command.insert(command.end() - 1, {"/usr/bin/prlimit", "--nproc=1"});
  // A leak check at the end would need a thread, which the limit refuses too.
  const char* sanitizer = std::getenv("ASAN_OPTIONS");
  // Options already set are kept in front: a=1 becomes a=1:detect_leaks=0.
  const std::string noLeakCheck = std::string(sanitizer ? sanitizer : "") + ":detect_leaks=0";
  return startProgram(command.front(), {command.begin() + 1, command.end()},
                      {{"ASAN_OPTIONS", noLeakCheck}});
}

void Flight::writeHost(const std::string& script) const {
  dir.write("FS4", "#!/bin/sh\n" + script);
  chmod((dir.path() / "FS4").c_str(), 0755);
}

::testing::AssertionResult Flight::shows(int row, int column, const std::string& text) {
  return showsAt(*pty, row, column, text);
}

::testing::AssertionResult Flight::showsMainMenu() {
  return shows(2, 25, "FLIGHT SIMULATOR MODE SELECTOR");
}

::testing::AssertionResult Flight::endsWithStatusZero() { return test::endsWithStatusZero(*pty); }

}  // namespace modemenu::test
