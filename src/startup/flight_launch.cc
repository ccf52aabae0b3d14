#include "startup/flight_launch.h"

#include <cerrno>
#include <csignal>
#include <optional>
#include <string_view>
#include <vector>

#include "console/disk/disk.h"
#include "console/failure.h"
#include "console/shell.h"
#include "menufiles/host.h"
#include "menufiles/mode_file.h"
#include "menufiles/submenu_file.h"

namespace modemenu {
namespace {

constexpr int kNotFound = 127;
constexpr int kNotExecutable = 126;

// The shell's surroundings on the command line: its messages go to standard error as lines
// of ours, there is no key to wait for nor a screen to cover them, and a program keeps the
// terminal as it is.
class CommandLineShellHost final : public ShellHost {
 public:
  CommandLineShellHost(std::string command, std::string& err)
      : command_(std::move(command)), err_(err) {}

  void printText(std::string_view text) override { pending_ += text; }
  void printLine(std::string_view text) override {
    err_ += "modemenu: " + command_ + ": " + pending_ + std::string(text) + '\n';
    pending_.clear();
  }
  KeyName waitKey(CursorShape) override { return {}; }
  void pauseDroppingKey(int) override {}
  ProgramRun runProgram(const std::string& path, const std::vector<std::string>& argv) override {
    // As a shell waiting for a command: Ctrl-C and Ctrl-\ are the program's to act on, so
    // that its status is what we exit with.
    const auto oldInterrupt = std::signal(SIGINT, SIG_IGN);
    const auto oldQuit = std::signal(SIGQUIT, SIG_IGN);
    const ProgramRun run = spawnAndWait(path, argv, &status_);
    std::signal(SIGINT, oldInterrupt);
    std::signal(SIGQUIT, oldQuit);
    if (run.outcome == ProgramRun::NotExecutable) status_ = kNotExecutable;
    return run;
  }
  // The host's status, or the shell's for a command it could not find.
  int status() const { return status_; }

 private:
  std::string command_;
  std::string& err_;
  std::string pending_;
  int status_ = kNotFound;
};

// Where `choice` lies, for the start of a line about it: the area file and the entry, or
// nothing for a mode named by itself.
std::string placeOf(const FlightChoice& choice) {
  if (choice.area == 0) return "";
  const std::string key = std::to_string(choice.key);
  return submenuFileName(choice.area) + ": entry " + key + " (F" + key + ")";
}

// The mode file name that `choice` names; none, with the reason in `err`, for an unused entry.
std::optional<std::string> chosenMode(const Disk& disk, const FlightChoice& choice,
                                      std::string& err) {
  if (choice.area == 0) return choice.modeFileName;
  const ModeEntry entry = readSubmenu(disk, submenuFileName(choice.area)).entries[choice.key - 1];
  if (entry.modeFileName == DELETED_MARKER) {
    err += "modemenu: " + placeOf(choice) + " is deleted\n";
    return std::nullopt;
  }
  if (entry.modeFileName.empty()) {
    err += "modemenu: " + placeOf(choice) + " names no mode\n";
    return std::nullopt;
  }
  return entry.modeFileName;
}

// The line for a mode file that does not open, in the words of --check where it is missing.
std::string modeFileFailure(const FlightChoice& choice, const Failure& failure) {
  const std::string place = placeOf(choice);
  std::string line = "modemenu: " + (place.empty() ? "" : place + ": ");
  if (failure.error() == ENOENT) return line + "the mode file " + failure.file() + " is missing\n";
  return line + failure.what() + '\n';
}

}  // namespace

int flyFromCommandLine(const FlightChoice& choice, int simulatorVersion, std::string& err) {
  const Disk disk;
  const std::string command = hostCommand(simulatorVersion);
  CommandLineShellHost host(command, err);
  bool testingModeFile = false;
  try {
    std::optional<std::string> mode = chosenMode(disk, choice, err);
    if (!mode) return 1;
    testingModeFile = true;
    prepareFlight(disk, simulatorVersion, *mode,
                  {.selectionFileNext = [&testingModeFile] { testingModeFile = false; }});
    runShellCommand(host, command);
  } catch (const Failure& failure) {
    err += testingModeFile ? modeFileFailure(choice, failure)
                           : "modemenu: " + std::string(failure.what()) + '\n';
    return 1;
  }
  return host.status();
}

}  // namespace modemenu
