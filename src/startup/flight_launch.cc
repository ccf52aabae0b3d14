#include "startup/flight_launch.h"

#include <csignal>
#include <optional>
#include <string_view>
#include <vector>

#include "console/disk.h"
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
    if (run == ProgramRun::NotExecutable) status_ = kNotExecutable;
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

// The mode file name that `choice` names; none, with the reason in `err`, for an unused entry.
std::optional<std::string> chosenMode(const Disk& disk, const FlightChoice& choice,
                                      std::string& err) {
  if (choice.area == 0) return choice.modeFileName;
  const std::string file = submenuFileName(choice.area);
  const ModeEntry entry = readSubmenu(disk, file).entries[choice.key - 1];
  const std::string place = "modemenu: " + file + ": entry " + std::to_string(choice.key) +
                            " (F" + std::to_string(choice.key) + ")";
  if (entry.modeFileName == DELETED_MARKER) {
    err += place + " is deleted\n";
    return std::nullopt;
  }
  if (entry.modeFileName.empty()) {
    err += place + " names no mode\n";
    return std::nullopt;
  }
  return entry.modeFileName;
}

}  // namespace

int flyFromCommandLine(const FlightChoice& choice, int simulatorVersion, std::string& err) {
  const Disk disk;
  const std::string command = hostCommand(simulatorVersion);
  CommandLineShellHost host(command, err);
  try {
    std::optional<std::string> mode = chosenMode(disk, choice, err);
    if (!mode) return 1;
    prepareFlight(disk, simulatorVersion, *mode);
    runShellCommand(host, command);
  } catch (const Failure& failure) {
    err += "modemenu: " + std::string(failure.what()) + '\n';
    return 1;
  }
  return host.status();
}

}  // namespace modemenu
