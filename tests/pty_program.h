#pragma once

// A program started on a pseudo-terminal of its own, whose output a real terminal emulator
// (libvterm) reads: the set-up that the end-to-end tests and the terminal bench share.

#include <sys/types.h>
#include <termios.h>
#include <vterm.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace modemenu::test {

class PtyProgram {
 public:
  struct Options {
    std::string program;
    std::vector<std::string> args;  // after the program name
    std::filesystem::path directory = std::filesystem::current_path();
    int rows = 25;
    int columns = 80;
    // Set on top of the inherited environment (TERM=xterm-256color, LC_ALL=C.UTF-8 and no
    // NO_COLOR unless given here); a value of nullopt removes the variable.
    std::map<std::string, std::optional<std::string>> environment;
    // Whether the emulator keeps an alternate screen, or ignores the switch as GNU screen
    // does with its altscreen off.
    bool alternateScreen = true;
    // Run in the child just before the program starts, the terminal already its own.
    std::function<void()> inChild;
  };

  // One cell as the emulator holds it. Colours are palette indexes as the program chose
  // them (ANSI order: 1 red, 4 blue, 8..15 bright), nullopt for the terminal's default.
  struct CellLook {
    std::string text;  // UTF-8
    std::optional<int> fg;
    std::optional<int> bg;
    bool bold = false;
    bool blink = false;
    bool reverse = false;
  };

  // Starts the program; the emulator reports to `callbacks` with `user`, and what it sends
  // back (the keys it encodes) goes to the program.
  PtyProgram(const Options& options, const VTermScreenCallbacks* callbacks, void* user);
  ~PtyProgram();
  PtyProgram(const PtyProgram&) = delete;
  PtyProgram& operator=(const PtyProgram&) = delete;

  // Bytes for the program to read, as typed.
  void sendKeys(std::string_view bytes);
  // What the program has written, waiting at most `timeout` for the first bytes; empty when
  // nothing came.
  std::string read(std::chrono::milliseconds timeout);
  // Hands output to the emulator.
  void feed(std::string_view bytes);
  // While set, what the emulator sends goes here rather than to the program.
  std::optional<std::string> captured;

  // Rows and columns count from 1.
  CellLook cell(int row, int column) const;
  void resize(int rows, int columns);
  void resizeProgramOnly(int rows, int columns);
  // Closes the terminal's master, as an emulator whose window is closed does: the program's
  // end hangs up. Nothing is read or sent after it.
  void closeMaster();

  // The waitpid status once the program has ended; checks without waiting.
  std::optional<int> exitStatus();
  // The status as the last check found it.
  const std::optional<int>& statusSeen() const { return status_; }
  pid_t pid() const { return pid_; }
  int master() const { return master_; }
  // The program's end of the terminal, held open so its settings stay readable.
  int slave() const { return slave_; }
  const termios& initialTerminalState() const { return initialState_; }
  VTerm* vterm() const { return vterm_; }
  VTermScreen* screen() const { return screen_; }

 private:
  static void onOutput(const char* bytes, size_t length, void* self);

  int master_ = -1;
  int slave_ = -1;
  pid_t pid_ = -1;
  std::optional<int> status_;
  termios initialState_{};
  VTerm* vterm_ = nullptr;
  VTermScreen* screen_ = nullptr;
};

}  // namespace modemenu::test
