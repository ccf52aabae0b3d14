#pragma once

// A program run in a pseudo-terminal whose output is read back through a real terminal
// emulator (libvterm): what a user at an xterm would see, and the keys such a user sends.

#include <sys/types.h>
#include <termios.h>
#include <gtest/gtest.h>
#include <vterm.h>

#include "pty_program.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace modemenu::test {

using std::chrono::milliseconds;

// The terminal's palette as the program chooses from it: ANSI order, 8 and on the bright ones.
namespace ansi {
inline constexpr int Black = 0, Red = 1, Green = 2, Yellow = 3, Blue = 4, White = 7,
                     BrightYellow = 11, BrightBlue = 12;
}  // namespace ansi

// Long enough for a loaded machine; a passing wait returns as soon as its condition holds.
inline constexpr milliseconds kScreenTimeout{10000};

class PtyScreen {
 public:
  using Options = PtyProgram::Options;
  using CellLook = PtyProgram::CellLook;

  explicit PtyScreen(Options options);
  PtyScreen(const PtyScreen&) = delete;
  PtyScreen& operator=(const PtyScreen&) = delete;

  // Keyboard: raw bytes, or keys encoded as xterm sends them in the modes the program set.
  void sendKeys(std::string_view bytes);
  void sendKey(VTermKey key, VTermModifier modifiers = VTERM_MOD_NONE);
  void sendFunctionKey(int n, VTermModifier modifiers = VTERM_MOD_NONE);
  void sendCharacter(char32_t c, VTermModifier modifiers = VTERM_MOD_NONE);
  // A press and release of the left button on a cell, sent as xterm sends them in the
  // mouse modes the program set (the SGR form once it asked for that); nothing when it
  // asked for no mouse reports.
  void sendMouseClick(int row, int column);

  // Reads output until `done` holds or `timeout` passes; returns whether it holds.
  bool waitUntil(const std::function<bool()>& done, milliseconds timeout = kScreenTimeout);
  // Reads output until `text` shows anywhere on the screen.
  bool waitForText(std::string_view text, milliseconds timeout = kScreenTimeout);
  // Reads output until none has come for `quiet`.
  void settle(milliseconds quiet = milliseconds{200});

  // Rows and columns count from 1, as the menu's own positions do.
  std::string row(int row) const;
  std::string textAt(int row, int column, int length) const;
  std::string screenText() const;  // every row, newline-separated, for failure messages
  // Every row run together, as the terminal wraps a long line over them.
  std::string rowsRunTogether() const;
  CellLook cell(int row, int column) const;
  int rows() const { return rows_; }
  int columns() const { return columns_; }
  bool cursorVisible() const { return cursorVisible_; }
  int cursorShape() const { return cursorShape_; }  // VTERM_PROP_CURSORSHAPE_*
  bool alternateScreen() const { return alternateScreen_; }
  bool reverseScreen() const { return reverseScreen_; }  // DECSCNM, ESC [ ? 5 h
  bool mouseReporting() const { return mouseMode_ != VTERM_PROP_MOUSE_NONE; }
  // Whether the cursor keys are sent in application mode (ESC O A), as a program that turned
  // the keypad on gets them.
  bool keypadApplicationMode();
  // Where the terminal's cursor stands, row and column from 1.
  std::pair<int, int> cursorPosition() const;
  int bells() const { return bells_; }
  // Every byte the program has written so far, as it came.
  const std::string& received() const { return received_; }

  void resize(int rows, int columns);
  // Tells the program of a size that the emulator does not take on, for sizes too large
  // to emulate; the emulator goes on showing its corner.
  void resizeProgramOnly(int rows, int columns);
  void signal(int sig);
  // The terminal's window closed: the program's end of it hangs up.
  void closeTerminal() { program_.closeMaster(); }
  // Waits for the program to end, reading its output meanwhile; the waitpid status.
  std::optional<int> waitForExit(milliseconds timeout = kScreenTimeout);
  bool exited() const { return program_.statusSeen().has_value(); }
  pid_t pid() const { return program_.pid(); }
  // The process group that has the terminal now (a job a shell started, say).
  pid_t foregroundProcessGroup() const;

  // The pseudo-terminal's settings now, and as they were before the program started.
  termios terminalState() const;
  const termios& initialTerminalState() const { return program_.initialTerminalState(); }
  // The file status flags (O_NONBLOCK among them) of the terminal the program was given.
  int descriptorFlags() const;

 private:
  static const VTermScreenCallbacks* callbacks();
  static int onProperty(VTermProp prop, VTermValue* value, void* self);
  static int onBell(void* self);
  // Feeds the emulator what has arrived, waiting at most `timeout` for the first bytes.
  bool pump(milliseconds timeout);
  std::string splitPrivateModes(std::string_view bytes);

  int rows_;
  int columns_;
  bool cursorVisible_ = true;
  int cursorShape_ = VTERM_PROP_CURSORSHAPE_BLOCK;
  bool alternateScreen_ = false;
  bool reverseScreen_ = false;
  int mouseMode_ = VTERM_PROP_MOUSE_NONE;
  std::string unsplit_;  // the start of a mode sequence that the next bytes complete
  int bells_ = 0;
  std::string received_;
  PtyProgram program_;  // last, so that the emulator's first reports find the rest set
};

// Whether two terminal settings agree in every mode flag, control character and speed.
bool sameTerminalState(const termios& a, const termios& b);
// The settings as text, for failure messages.
std::string describeTerminalState(const termios& state);

// Waits until `text` stands at (row, column) and the rest of that picture has come.
::testing::AssertionResult showsAt(PtyScreen& pty, int row, int column, const std::string& text);
// Waits for the program to end and checks that it exited with status `code`, or 0.
::testing::AssertionResult endsWithStatus(PtyScreen& pty, int code);
::testing::AssertionResult endsWithStatusZero(PtyScreen& pty);
// In the open entry editor: F`k`, then `name` and `description` each typed once its prompt
// shows.
void typeEntry(PtyScreen& pty, int k, const std::string& name, const std::string& description);

}  // namespace modemenu::test
