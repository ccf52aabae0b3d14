#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "console/terminal.h"
#include "console/terminal/terminal_features.h"
#include "console/terminal/terminfo.h"
#include "console/terminal/window_size.h"

namespace modemenu {

// Why the program ends, with status 1, when its terminal goes away: a hang-up, or a
// keyboard that can give no more keys.
inline constexpr std::string_view kTerminalClosed = "the terminal was closed";

// Whether the locale the environment names for the character set (LC_ALL, else LC_CTYPE,
// else LANG, each where set and not empty) uses UTF-8: its name's part after the dot.
bool utf8Locale(const char* all, const char* ctype, const char* lang);

// The one owner of the terminal's state: the only code that changes its modes. Every
// string it sends is built once from the terminal's terminfo entry; those that a signal
// handler sends are prepared in advance, so that the handler only writes bytes and calls
// async-signal-safe functions.
//
// It takes the terminal over when made, lends it to a command and takes it back, gives it
// back when the user suspends the program and takes it over again on resume, and gives it
// back at every end: when destroyed, on every signal whose default action ends the
// process (before that action), and from a handler on the alternate signal stack for
// SIGSEGV and SIGBUS. The terminal is given back exactly as it was found.
class TerminalOwner {
 public:
  using Size = window_size::Size;
  // What a wake-up of the wait came to.
  enum class Change { None, Resized, Redraw };

  // Throws std::runtime_error, saying why, when there is no terminal to take over: standard
  // input or output is not one, or TERM names no terminal that terminfo knows. Nothing is
  // written to standard output before that.
  TerminalOwner();
  ~TerminalOwner();
  TerminalOwner(const TerminalOwner&) = delete;
  TerminalOwner& operator=(const TerminalOwner&) = delete;

  // The terminal's size, read afresh at every take-over and resize.
  Size size() const { return size_; }
  // The capabilities of the terminal's description, looked up once.
  const terminfo::Capabilities& capabilities() const { return caps_; }
  bool hasAlternateScreen() const { return hasAlternateScreen_; }
  bool utf8() const { return utf8_; }
  // What this terminal does beyond its description, chosen once.
  const TerminalFeatures& features() const { return features_; }

  // Sends bytes to the terminal, whole, after those queued (a take-over's set-up goes with
  // the first picture after it). A suspend is only ever carried out in `attend`, never in
  // the middle of them.
  void write(std::string_view bytes);
  // Bytes for the next write or flush, so that a picture with its cursor and modes goes out
  // in one write.
  void queue(std::string_view bytes) { unsent_ += bytes; }
  void flush();
  // The cursor's shape (queued).
  void setCursor(CursorShape shape);
  // Whether the terminal is to report mouse clicks (queued): only while a screen waits for
  // a function key. Elsewhere the mouse selects text as usual, and a multiplexer that holds a
  // lone ESC back to see whether a mouse report follows (GNU screen) passes Esc at once.
  void setMouseReporting(bool on);
  void beep();

  // Descriptors to wait on: the keyboard, and one that is readable when a signal asks for
  // attention (a resize, a suspend, a resume); `attend` then deals with it.
  int keyboard() const;
  int wakeUp() const;
  Change attend();
  // Whether the terminal is the program's now: taken over and in the foreground. While it
  // is not, nothing is read from it or drawn on it.
  bool owns() const { return ownsTerminal_; }

  // A command gets the terminal with the modes as found, the screen, the cursor and the
  // colours as they stand; while it runs, Ctrl-C and Ctrl-\ reach only the command, and a
  // stop or resume is the command's business. After it, whatever it left is put right.
  void lendToCommand();
  void takeBackFromCommand();

  // The text to leave on the screen the user gets back at the end, with a line end.
  void endWith(std::string_view text) { lastWords_ = text; }

 private:
  std::optional<Size> windowSize() const;
  Size readSize() const;
  bool inForeground() const;
  void reclaimForeground(bool continuedWhileLent);
  void takeOver();
  void giveBack();
  void suspend();
  std::string takeOverBytes() const;
  void askForRoom();

  bool hasAlternateScreen_ = false;
  bool utf8_ = true;
  bool jobControl_ = true;  // the terminal is the controlling one, with a foreground
  bool ownsTerminal_ = false;  // taken over, in the foreground, and not lent
  bool lent_ = false;
  bool foregroundWhenLent_ = false;
  bool givenBack_ = false;  // given back to the user on suspend: read the modes afresh
  bool commandRan_ = false;  // lent since the last take-over: put right what it may leave
  std::string lastWords_;
  terminfo::Capabilities caps_;
  TerminalFeatures features_;
  Size size_;
  std::string unsent_;
  std::string mouseOn_;
  std::string mouseOff_;
  bool mouseWanted_ = false;
  std::optional<CursorShape> cursorShown_;
};

}  // namespace modemenu
