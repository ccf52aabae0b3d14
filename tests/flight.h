#pragma once

// A flight directory with the seven sample areas (and stand-in hosts if asked), and the menu
// (or another program) started in it on a pseudo-terminal.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "pty_screen.h"
#include "test_support.h"

namespace modemenu::test {

using Environment = std::map<std::string, std::optional<std::string>>;

// The command that runs the menu as the ordinary user nobody, whom permissions bind: where
// the tests run as root, a copy of the menu in `dir` (made readable to all, so that the copy
// can be reached wherever the build lies) behind setpriv; elsewhere the menu itself.
std::vector<std::string> menuAsNobody(const std::filesystem::path& dir);

class Flight {
 public:
  // StandIns: each host, FS3 and FS4, notes its version in "flown"; while "hold" exists it
  // stays until "go" does. None: no host, until writeHost.
  enum class Hosts { None, StandIns };

  explicit Flight(Hosts hosts = Hosts::None);

  // The menu with `args`, or `program`, in the flight directory on a terminal of `rows` x
  // `columns`; the flight keeps it as `pty` until the next start.
  PtyScreen& start(std::vector<std::string> args = {}, Environment environment = {},
                   int rows = 25, int columns = 80);
  PtyScreen& startProgram(std::string program, std::vector<std::string> args,
                          Environment environment, int rows = 25, int columns = 80);
  // The menu started from an interactive shell with job control, as a user starts it: the
  // shell runs it as a job of its own that it can stop and resume.
  PtyScreen& startUnderShell();
  // The menu as nobody, who may run one process only (the menu itself), so that no host can
  // be started; only root can start it so.
  PtyScreen& startWithNoProcessToSpare();

  // FS4, the host that F8 starts, as a shell script.
  void writeHost(const std::string& script) const;

  ::testing::AssertionResult shows(int row, int column, const std::string& text);
  ::testing::AssertionResult showsMainMenu();
  ::testing::AssertionResult endsWithStatusZero();

  TempDir dir;
  std::optional<PtyScreen> pty;
};

}  // namespace modemenu::test
