#include "console/terminal/terminal_owner.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "console/terminal/terminfo.h"
#include "console/write_all.h"

namespace modemenu {
namespace {

// Everything the signal handlers touch, filled in before they are installed.
struct Prepared {
  int input = STDIN_FILENO;
  int output = STDOUT_FILENO;
  termios found{};
  int inputFlags = 0;
  int outputFlags = 0;
  std::array<char, 512> giveBack{};  // mouse and attributes off, cursor shown, screen left
  std::size_t giveBackLength = 0;
  std::array<char, 64> resetCursorStyle{};
  std::size_t resetCursorStyleLength = 0;
  volatile sig_atomic_t holding = 0;  // the terminal is taken over or lent: an end gives it back
  volatile sig_atomic_t lent = 0;  // a command has it, and may have changed the descriptor flags
  volatile sig_atomic_t cursorStyled = 0;
  volatile sig_atomic_t stopAsked = 0;
  volatile sig_atomic_t continued = 0;
  volatile sig_atomic_t resized = 0;
  int wakeUp = -1;  // an eventfd: one descriptor, where a pipe needs two
};
Prepared prepared;
// The program's own handling of Ctrl-C and Ctrl-\ while a command has them.
struct sigaction ownInterrupt, ownQuit;

// Room for the fatal-signal handler when the stack itself has overflowed.
alignas(16) char alternateStack[64 * 1024];

// The signals whose default action ends the process; SIGXFSZ is left ignored and SIGKILL
// cannot be caught. The real-time signals are added at run time.
constexpr int kFatalSignals[] = {SIGHUP,  SIGINT,  SIGQUIT,   SIGILL,  SIGTRAP, SIGABRT,
                                 SIGBUS,  SIGFPE,  SIGUSR1,   SIGSEGV, SIGUSR2, SIGPIPE,
                                 SIGALRM, SIGTERM, SIGSTKFLT, SIGXCPU, SIGVTALRM, SIGPROF,
                                 SIGPOLL, SIGPWR,  SIGSYS};

std::vector<int> fatalSignals() {
  std::vector<int> signals(std::begin(kFatalSignals), std::end(kFatalSignals));
  for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) signals.push_back(sig);
  return signals;
}

// Only a command changes the descriptors' flags (O_NONBLOCK): they are put back after one.
void restoreFlags() {
  fcntl(prepared.input, F_SETFL, prepared.inputFlags);
  fcntl(prepared.output, F_SETFL, prepared.outputFlags);
}

// The give-back that every end shares, signal handlers included.
void giveBackPrepared() {
  Prepared& p = prepared;
  if (!p.holding) return;
  if (p.cursorStyled) writeAll(p.output, {p.resetCursorStyle.data(), p.resetCursorStyleLength});
  writeAll(p.output, {p.giveBack.data(), p.giveBackLength});
  tcsetattr(p.input, TCSADRAIN, &p.found);
  if (p.lent) restoreFlags();
  p.cursorStyled = 0;
  p.holding = 0;
}

// Raises `sig` with it unblocked, so that its action is taken at once (async-signal-safe).
void raiseUnblocked(int sig) {
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, sig);
  sigprocmask(SIG_UNBLOCK, &only, nullptr);
  raise(sig);
}

// A signal that ends the process: the terminal first, then the signal's own action.
void giveBackAndDie(int sig) {
  giveBackPrepared();
  window_size::giveBack(prepared.output);
  signal(sig, SIG_DFL);
  raiseUnblocked(sig);
}

// The terminal hung up (or someone said it did): the program cannot go on without it.
void endOnHangUp(int) {
  giveBackPrepared();
  window_size::giveBack(prepared.output);
  using namespace std::string_view_literals;
  for (std::string_view part : {"modemenu: "sv, kTerminalClosed, "\n"sv}) writeAll(STDERR_FILENO, part);
  _exit(1);
}

void wake() {
  const int savedErrno = errno;
  const std::uint64_t one = 1;
  if (::write(prepared.wakeUp, &one, sizeof one) < 0) {
    // The count is at its limit: a wake-up is already waiting.
  }
  errno = savedErrno;
}

void noteStop(int) {
  prepared.stopAsked = 1;
  wake();
}
void noteContinue(int) {
  prepared.continued = 1;
  wake();
}
void noteResize(int) {
  prepared.resized = 1;
  wake();
}

void setDisposition(int sig, void (*disposition)(int), struct sigaction* previous = nullptr) {
  struct sigaction action{};
  action.sa_handler = disposition;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(sig, &action, previous);
}

void install(int sig, void (*handler)(int)) { setDisposition(sig, handler); }

// Every fatal signal that is not ignored (as nohup ignores SIGHUP) gives the terminal back;
// a hang-up then ends the program with status 1, as a terminal that went away does.
// Nothing else runs during the give-back, so it is whole; SIGSEGV and SIGBUS may come from
// an overflowed stack, so every handler runs on the alternate one. Each is set in one call,
// which also tells what was there: an ignored signal gets its SIG_IGN back, and since all
// are blocked meanwhile, one that came in between is dropped as ignored.
void installFatalHandlers() {
  sigset_t all, previous;
  sigfillset(&all);
  sigprocmask(SIG_BLOCK, &all, &previous);
  stack_t stack{};
  stack.ss_sp = alternateStack;
  stack.ss_size = sizeof alternateStack;
  sigaltstack(&stack, nullptr);
  struct sigaction action{};
  sigfillset(&action.sa_mask);
  action.sa_flags = SA_ONSTACK;
  for (int sig : fatalSignals()) {
    action.sa_handler = sig == SIGHUP ? endOnHangUp : giveBackAndDie;
    struct sigaction found{};
    if (sigaction(sig, &action, &found) == 0 && found.sa_handler == SIG_IGN) {
      sigaction(sig, &found, nullptr);
    }
  }
  sigprocmask(SIG_SETMASK, &previous, nullptr);
}

// The fatal handlers stay to the end: once the terminal is given back they only take the
// signal's default action.
void restoreDefaultHandlers() {
  for (int sig : {SIGTSTP, SIGCONT, SIGWINCH}) setDisposition(sig, SIG_DFL);
}

template <std::size_t N>
std::size_t store(std::array<char, N>& into, const std::string& bytes) {
  const std::size_t length = std::min(bytes.size(), N);
  std::memcpy(into.data(), bytes.data(), length);
  return length;
}

}  // namespace

// The locale's own name says its character set, so it is read from the name, without
// loading the locale (its tables, the converters' cache and a dozen system calls).
bool utf8Locale(const char* all, const char* ctype, const char* lang) {
  const char* name = "C";
  for (const char* each : {all, ctype, lang}) {
    if (each && *each) {
      name = each;
      break;
    }
  }
  const char* dot = std::strchr(name, '.');
  if (!dot) return false;
  // As the C library compares character set names: letters and digits, case aside.
  std::string codeset;
  for (const char* p = dot + 1; *p && *p != '@'; ++p) {
    if (std::isalnum(static_cast<unsigned char>(*p))) {
      codeset.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(*p))));
    }
  }
  return codeset == "utf8";
}

TerminalOwner::TerminalOwner() {
  Prepared& p = prepared;
  // Reading the modes is the test for a terminal.
  if (tcgetattr(p.input, &p.found) != 0) {
    throw std::runtime_error("standard input is not a terminal");
  }
  if (!isatty(p.output)) throw std::runtime_error("standard output is not a terminal");
  const TerminalIdentity identity = TerminalIdentity::fromEnvironment();
  if (identity.term.empty()) throw std::runtime_error("TERM is not set");
  if (!terminfo::load(identity.term)) {
    throw std::runtime_error("unknown terminal type \"" + identity.term + "\"");
  }
  terminfo::lookUp(caps_);
  features_ = featuresOf(identity, caps_);
  // The character set is all the program takes from the locale.
  utf8_ = utf8Locale(std::getenv("LC_ALL"), std::getenv("LC_CTYPE"), std::getenv("LANG"));
  hasAlternateScreen_ = !caps_.smcup.empty();
  mouseOn_ = terminfo::filledIn(features_.mouseReporting, 1);
  mouseOff_ = terminfo::filledIn(features_.mouseReporting, 0);

  // Only on its controlling terminal has the program job control: a foreground to wait
  // for and a suspend key.
  jobControl_ = tcgetsid(p.input) == getsid(0);
  p.inputFlags = fcntl(p.input, F_GETFL);
  p.outputFlags = fcntl(p.output, F_GETFL);
  p.resetCursorStyleLength = store(p.resetCursorStyle, features_.cursorShapeReset);
  std::string giveBack = mouseOff_ + caps_.sgr0;
  // Where the terminal ignores the alternate screen (GNU screen's altscreen off), the shell
  // gets a clear screen in its own colours rather than the menu's black one.
  if (hasAlternateScreen_) giveBack += caps_.clear;
  for (const std::string* each : {&caps_.cnorm, &caps_.rmkx, &caps_.rmcup}) giveBack += *each;
  p.giveBackLength = store(p.giveBack, giveBack);
  p.wakeUp = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  installFatalHandlers();
  install(SIGTSTP, noteStop);
  install(SIGCONT, noteContinue);
  install(SIGWINCH, noteResize);
  if (inForeground()) {
    takeOver();
    askForRoom();
  } else {
    size_ = readSize();
  }
}

TerminalOwner::~TerminalOwner() {
  giveBack();
  window_size::giveBack(prepared.output);
  // Where the picture went away with the alternate screen, the last words come again.
  if (hasAlternateScreen_ && !lastWords_.empty()) write(lastWords_ + "\r\n");
  if (!hasAlternateScreen_ && !lastWords_.empty()) write("\r\n");
  restoreDefaultHandlers();
  if (prepared.wakeUp >= 0) {
    close(prepared.wakeUp);
    prepared.wakeUp = -1;
  }
}

// The size the window says it has; none where it says 0 x 0 (or nothing).
std::optional<TerminalOwner::Size> TerminalOwner::windowSize() const {
  winsize size{};
  if (ioctl(prepared.output, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0) {
    return Size{size.ws_row, size.ws_col};
  }
  return std::nullopt;
}

TerminalOwner::Size TerminalOwner::readSize() const {
  if (const std::optional<Size> size = windowSize()) return *size;
  return {std::max(caps_.defaultLines, 1), std::max(caps_.defaultColumns, 1)};
}

void TerminalOwner::write(std::string_view bytes) {
  if (unsent_.empty()) {
    writeAll(prepared.output, bytes);
    return;
  }
  queue(bytes);
  flush();
}

void TerminalOwner::flush() {
  if (unsent_.empty()) return;
  writeAll(prepared.output, unsent_);
  unsent_.clear();
}

void TerminalOwner::setCursor(CursorShape shape) {
  if (cursorShown_ == shape) return;
  cursorShown_ = shape;
  if (shape == CursorShape::Hidden) {
    queue(caps_.civis);
    return;
  }
  if (!features_.cursorShape.empty()) {
    // Blinking block or blinking underline, like the PC's cursor.
    queue(terminfo::filledIn(features_.cursorShape, shape == CursorShape::Block ? 1 : 3));
    prepared.cursorStyled = 1;
    queue(caps_.cnorm);
    return;
  }
  queue(shape == CursorShape::Block && !caps_.cvvis.empty() ? caps_.cvvis : caps_.cnorm);
}

void TerminalOwner::setMouseReporting(bool on) {
  if (on == mouseWanted_) return;
  mouseWanted_ = on;
  if (ownsTerminal_) queue(on ? mouseOn_ : mouseOff_);
}

void TerminalOwner::beep() { write(caps_.bel); }

int TerminalOwner::keyboard() const { return prepared.input; }
int TerminalOwner::wakeUp() const { return prepared.wakeUp; }

bool TerminalOwner::inForeground() const {
  return !jobControl_ || tcgetpgrp(prepared.input) == getpgrp();
}

TerminalOwner::Change TerminalOwner::attend() {
  Prepared& p = prepared;
  std::uint64_t count;
  if (p.wakeUp >= 0 && read(p.wakeUp, &count, sizeof count) < 0) {
    // Nothing was waiting.
  }
  if (lent_) return Change::None;  // a command's stops and resumes are its own
  Change change = Change::None;
  if (p.resized) {
    p.resized = 0;
    size_ = readSize();
    change = Change::Resized;
  }
  if (p.stopAsked) {
    p.stopAsked = 0;
    suspend();
  }
  if (p.continued) {
    p.continued = 0;
    ownsTerminal_ = false;  // whatever happened meanwhile, the modes are set again
  }
  if (!ownsTerminal_ && inForeground()) {
    takeOver();
    change = Change::Redraw;
  }
  return change;
}

// Gives the terminal back and stops as the shell expects; returns once continued, or at
// once where no stop happens (an orphaned process group has no job control).
void TerminalOwner::suspend() {
  giveBack();
  givenBack_ = true;
  prepared.continued = 0;
  setDisposition(SIGTSTP, SIG_DFL);
  raiseUnblocked(SIGTSTP);
  install(SIGTSTP, noteStop);
}

void TerminalOwner::takeOver() {
  Prepared& p = prepared;
  if (givenBack_) {
    // The user may have changed the modes while the program was stopped.
    tcgetattr(p.input, &p.found);
    givenBack_ = false;
  }
  termios raw = p.found;
  // Keys come one by one and unchanged; the suspend key still stops the program, but Ctrl-C
  // and Ctrl-\ are keys of the screens. A carriage return becomes a line feed as the user's
  // settings say (both are Enter here), so that keys typed ahead for a command that reads
  // lines end their line as if the command had read them itself.
  raw.c_lflag &= ~(ICANON | ECHO | IEXTEN);
  raw.c_lflag |= ISIG;
  raw.c_iflag &= ~(IXON | INLCR | IGNCR | BRKINT | PARMRK | ISTRIP);
  // A line feed written only moves down, keeping the column: the painter's cheapest move
  // down; a tab only moves on, never written as blanks. The rest of the output processing
  // stays as found.
  raw.c_oflag &= ~(ONLCR | TABDLY);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  raw.c_cc[VINTR] = _POSIX_VDISABLE;
  raw.c_cc[VQUIT] = _POSIX_VDISABLE;
  // Ctrl-Z would stop the foreground of another session's terminal.
  if (!jobControl_) raw.c_cc[VSUSP] = _POSIX_VDISABLE;
  tcsetattr(p.input, TCSADRAIN, &raw);
  // Keys typed while a command ran and left unread by it were the command's: none of them
  // may start another on a screen.
  if (commandRan_) tcflush(p.input, TCIFLUSH);
  size_ = readSize();
  // Sent with the first picture, in one write.
  queue(takeOverBytes());
  commandRan_ = false;
  p.holding = 1;
  cursorShown_ = CursorShape::Hidden;
  ownsTerminal_ = true;
}

// Every mode the picture needs, whatever a command or the user's shell left: the alternate
// screen, the default character sets, origin and insert modes off, the whole screen as the
// scroll region, automatic margins, no attributes, bracketed paste off, keypad and mouse
// reporting as wanted, the cursor hidden. No reset string (rs1, rs2) nor `oc` is sent: some
// terminals take them for the start of a string that swallows all later output.
std::string TerminalOwner::takeOverBytes() const {
  const terminfo::Capabilities& c = caps_;
  const bool ecma48 = features_.ecma48Modes;
  std::string bytes;
  for (const std::string* each : {&c.smcup, &c.enacs, &c.rmacs}) bytes += *each;
  if (ecma48) bytes += "\x1b(B\x0f\x1b[?6l";  // G0 the default set and in use, origin mode off
  // Reverse screen and newline mode (a line feed that returns the carriage too), which a
  // command may have left on; the user's own settings are left alone.
  if (ecma48 && commandRan_) bytes += "\x1b[?5l\x1b[20l";
  bytes += c.BD.empty() && ecma48 ? "\x1b[?2004l" : c.BD;
  bytes += terminfo::filledIn(c.csr, 0, size_.lines - 1);
  bytes += c.smam.empty() && ecma48 && c.am ? "\x1b[?7h" : c.smam;  // tmux has no smam
  for (const std::string* each : {&c.rmir, &c.sgr0, &c.smkx}) bytes += *each;
  if (mouseWanted_) bytes += mouseOn_;
  bytes += c.civis;
  return bytes;
}

// A window too small for the picture is asked once for room, where the terminal can do it;
// one that tells no size of its own is not, as the give-back would give it a size it never
// had.
void TerminalOwner::askForRoom() {
  const std::optional<Size> found = windowSize();
  if (!features_.resizesWindow || !found) return;
  const std::optional<Size> asked = window_size::roomFor(*found, {kRows, kColumns});
  if (!asked) return;
  window_size::remember(*found, *asked);
  write(window_size::request(*asked));
}

// A command may move the terminal's foreground to a process group of its own and end
// without giving it back; the program would then wait for ever to be in the foreground.
// The foreground is taken back unless job control moved it (the job was stopped and
// continued meanwhile) and the group that holds it still has a process in it.
void TerminalOwner::reclaimForeground(bool continuedWhileLent) {
  if (!jobControl_) return;
  const pid_t holder = tcgetpgrp(prepared.input);
  if (holder == getpgrp()) return;
  const bool holderGone = holder <= 0 || (kill(-holder, 0) != 0 && errno == ESRCH);
  if (continuedWhileLent && !holderGone) return;
  // A process outside the foreground that changes it is sent SIGTTOU unless it blocks it.
  sigset_t ttou, previous;
  sigemptyset(&ttou);
  sigaddset(&ttou, SIGTTOU);
  sigprocmask(SIG_BLOCK, &ttou, &previous);
  tcsetpgrp(prepared.input, getpgrp());
  sigprocmask(SIG_SETMASK, &previous, nullptr);
}

void TerminalOwner::giveBack() {
  flush();
  giveBackPrepared();
  ownsTerminal_ = false;
  cursorShown_.reset();
}

void TerminalOwner::lendToCommand() {
  foregroundWhenLent_ = inForeground();
  write(mouseOff_ + caps_.rmkx);
  mouseWanted_ = false;
  Prepared& p = prepared;
  tcsetattr(p.input, TCSADRAIN, &p.found);
  p.lent = 1;
  setDisposition(SIGINT, SIG_IGN, &ownInterrupt);
  setDisposition(SIGQUIT, SIG_IGN, &ownQuit);
  setDisposition(SIGTSTP, SIG_DFL);
  lent_ = true;
  commandRan_ = true;
  ownsTerminal_ = false;
}

void TerminalOwner::takeBackFromCommand() {
  sigaction(SIGINT, &ownInterrupt, nullptr);
  sigaction(SIGQUIT, &ownQuit, nullptr);
  install(SIGTSTP, noteStop);
  lent_ = false;
  if (foregroundWhenLent_) reclaimForeground(prepared.continued != 0);
  prepared.stopAsked = 0;
  prepared.continued = 0;
  // The modes as found, whatever the command left in them.
  restoreFlags();
  prepared.lent = 0;
  if (inForeground()) takeOver();
}

}  // namespace modemenu
