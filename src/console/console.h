#pragma once

// The one header every screen includes: the text screen, the keyboard, line entry, the
// pause, the command shell and the command line.

#include <deque>
#include <optional>
#include <string>
#include <string_view>

#include "console/failure.h"
#include "console/keys.h"
#include "console/screen.h"
#include "console/shell.h"
#include "console/terminal.h"

namespace modemenu {

// The shell runs in the console, through the few operations of ShellHost.
class Console final : public ShellHost {
 public:
  // `commandLine` is the text after the program name, as the platform gave it.
  Console(Terminal& terminal, std::string commandLine);

  // Screen.
  void clearScreen() { screen_.clearScreen(); }
  void setColour(int fg, int bg) { screen_.setColour(fg, bg); }
  void moveCursor(int row, int column) { screen_.moveCursor(row, column); }
  void printText(std::string_view text) override { screen_.printText(text); }
  void printLine(std::string_view text) override { screen_.printLine(text); }
  // A function-key label of the screen's own layout, printed as printText or printLine
  // does; a left click on any of its cells presses key `key` (1..10) in waitMenuKey.
  void printKeyLabel(int key, std::string_view text);
  void printKeyLabelLine(int key, std::string_view text);
  const ScreenModel& screen() const { return screen_; }

  // Keyboard. pollKey never waits; waitKey shows the screen and waits for the next key,
  // which is what a screen's "poll until a key arrives" loop comes to.
  KeyName pollKey();
  KeyName waitKey();
  KeyName waitKey(CursorShape cursor) override { return *nextKey(std::nullopt, cursor); }
  // waitKey for the screens driven by F1..F10, with the other ways today's terminals offer
  // to press them: a left click on a label gives its key, and so do Alt with 1..9 or 0 and
  // Esc followed within a second by such a digit (F1..F9, F10). An Esc is taken as the
  // start of such a pair; a digit that comes later is an ordinary key.
  KeyName waitMenuKey();
  std::string readLine();
  void pause(int seconds);
  // pause, and the key that ends it early is dropped rather than left waiting.
  void pauseDroppingKey(int seconds) override;
  void beep() { terminal_.beep(); }
  // A rest until `until` while the program is busy (waiting for a file's lock), the screen
  // shown as it stands and the terminal attended to (a suspend, a resize) meanwhile. Keys that
  // come meanwhile wait for the next screen, or with `dropKeys` are dropped, so that none of
  // them dismisses a report drawn after the wait. With `hideCursor`, the cursor is hidden.
  void restWhileBusy(Terminal::Clock::time_point until, bool dropKeys, bool hideCursor);
  Terminal::Clock::time_point now() { return terminal_.now(); }

  // Shell and command line.
  void runCommand(std::string_view commandLine);
  std::string commandTail() const;
  // Ends the program with `status` (throws ProgramEnd); `report`, when given, is the line
  // that standard error gets once the terminal is given back.
  [[noreturn]] void endProgram(int status = 0, std::string report = {});

  // The model itself, for a test that changes it behind the screens' back.
  ScreenModel& screenModel() { return screen_; }
  ProgramRun runProgram(const std::string& path, const std::vector<std::string>& argv) override {
    return terminal_.runProgram(path, argv);
  }
  // Shows the screen as it stands, the cursor as asked.
  void show(CursorShape cursor = CursorShape::Hidden) { terminal_.show(screen_, cursor); }

 private:
  // While it lives, one of the terminal's flags about the wait in progress is set.
  class WaitFlag {
   public:
    WaitFlag(Terminal& terminal, void (Terminal::*set)(bool)) : terminal_(terminal), set_(set) {
      (terminal_.*set_)(true);
    }
    ~WaitFlag() { (terminal_.*set_)(false); }
    WaitFlag(const WaitFlag&) = delete;
    WaitFlag& operator=(const WaitFlag&) = delete;

   private:
    Terminal& terminal_;
    void (Terminal::*set_)(bool);
  };

  // The next input, the screen shown first (the cursor as asked) if none is waiting; none
  // once `deadline` passes.
  std::optional<KeyOrClick> nextInput(std::optional<Terminal::Clock::time_point> deadline,
                                 CursorShape cursor = CursorShape::Hidden);
  // Whether an input waits, the queue's own or the next one the terminal has (taken then).
  bool takeArrivedInput();
  // nextInput, passing over clicks.
  std::optional<KeyName> nextKey(std::optional<Terminal::Clock::time_point> deadline,
                                 CursorShape cursor = CursorShape::Hidden);
  KeyName nextMenuKey();

  ScreenModel screen_;
  Terminal& terminal_;
  InputQueue keys_;
  std::string commandLine_;
};

}  // namespace modemenu
