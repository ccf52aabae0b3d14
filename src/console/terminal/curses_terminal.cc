#include "console/terminal/curses_terminal.h"

#ifndef NCURSES_WIDECHAR
#define NCURSES_WIDECHAR 1
#endif
#include <ncursesw/curses.h>
#include <ncursesw/term.h>

#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "console/cp437.h"
#include "console/process.h"

namespace modemenu {
namespace {

constexpr int kEscapeDelayMs = 25;
constexpr std::string_view kSizeNotice = "Please make the terminal at least 80 x 25.";
constexpr int kEndingSignals[] = {SIGTERM, SIGHUP, SIGINT};

// Everything the signal handlers touch. It is filled in before they are installed: a
// handler only writes bytes worked out beforehand and calls async-signal-safe functions.
struct SignalState {
  int terminalFd = -1;
  int outputFd = -1;
  bool haveTermios = false;
  termios found{};
  // Mouse reporting and attributes off, cursor shown, keypad and alternate screen left.
  std::array<char, 512> leaveCurses{};
  std::size_t leaveCursesLength = 0;
  std::array<char, 64> resetCursorStyle{};
  std::size_t resetCursorStyleLength = 0;
  volatile sig_atomic_t inCursesMode = 0;
  volatile sig_atomic_t cursorStyled = 0;
  int wakeRead = -1;
  int wakeWrite = -1;
};
SignalState signalState;
struct sigaction previousEnding[std::size(kEndingSignals)];
struct sigaction previousResize;

void writeAll(int fd, const char* bytes, std::size_t length) {
  while (length > 0) {
    ssize_t n = write(fd, bytes, length);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    bytes += n;
    length -= static_cast<std::size_t>(n);
  }
}

// SIGTERM, SIGHUP or SIGINT from outside: give the terminal back, then die of the signal.
void giveBackAndDie(int sig) {
  SignalState& s = signalState;
  if (s.inCursesMode) {
    if (s.cursorStyled) writeAll(s.outputFd, s.resetCursorStyle.data(), s.resetCursorStyleLength);
    writeAll(s.outputFd, s.leaveCurses.data(), s.leaveCursesLength);
  }
  if (s.haveTermios) tcsetattr(s.terminalFd, TCSANOW, &s.found);
  signal(sig, SIG_DFL);
  raise(sig);
}

// SIGWINCH: wake the wait, which then follows the new size.
void noteResize(int) {
  int savedErrno = errno;
  char byte = 'w';
  if (write(signalState.wakeWrite, &byte, 1) < 0) {
    // The pipe is full: a wake-up is already waiting.
  }
  errno = savedErrno;
}

// A terminfo string as the bytes to send, delays ("$<5>") left out; empty when absent.
std::string capability(const char* name) {
  const char* value = tigetstr(name);
  if (value == nullptr || value == reinterpret_cast<const char*>(-1)) return {};
  std::string bytes;
  for (const char* p = value; *p; ++p) {
    if (p[0] == '$' && p[1] == '<') {
      const char* close = std::strchr(p, '>');
      if (close) {
        p = close;
        continue;
      }
    }
    bytes.push_back(*p);
  }
  return bytes;
}

// Only a press of the left button is asked for, and it is reported at once.
constexpr mmask_t kMouseEvents = BUTTON1_PRESSED;

// The bytes that turn the terminal's mouse reporting on or off, from the description's
// own string, else the one curses uses for an xterm.
std::string mouseReporting(bool on) {
  std::string sequence = capability("XM");
  if (sequence.empty()) sequence = "\033[?1000%?%p1%{1}%=%th%el%;";
  const char* bytes = tiparm(sequence.c_str(), on ? 1 : 0);
  return bytes ? bytes : "";
}

template <std::size_t N>
std::size_t storeBytes(std::array<char, N>& into, const std::string& bytes) {
  std::size_t length = std::min(bytes.size(), N);
  std::memcpy(into.data(), bytes.data(), length);
  return length;
}

void installHandler(int sig, void (*handler)(int), struct sigaction* previous) {
  struct sigaction action{};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(sig, &action, previous);
}

// Curses colour numbers of the PC palette 0..7 (PC 1 is blue where curses 1 is red).
constexpr short kCursesColour[8] = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN,  COLOR_CYAN,
                                    COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

// Where the locale cannot show Unicode: ASCII as itself, the frame's double lines through
// the terminal's line drawing, anything else as '?'.
const cchar_t* lineDrawing(std::uint8_t byte) {
  switch (byte) {
    case 201: return WACS_D_ULCORNER;
    case 187: return WACS_D_URCORNER;
    case 200: return WACS_D_LLCORNER;
    case 188: return WACS_D_LRCORNER;
    case 205: return WACS_D_HLINE;
    case 186: return WACS_D_VLINE;
    case 204: return WACS_D_LTEE;
    case 185: return WACS_D_RTEE;
    default: return nullptr;
  }
}

// The glyph of a code page 437 byte as the terminal is sent it. `lineSet` is the
// terminal's line-drawing set as its description gives it: pairs of a VT100 letter and the
// byte that draws it.
void setGlyph(Look& look, std::uint8_t byte, bool utf8, const std::string& lineSet) {
  if (utf8) {
    look.glyph = cp437ToUnicode(byte);
    return;
  }
  const cchar_t* line = lineDrawing(byte);
  if (line == nullptr) {
    look.glyph = (byte >= 32 && byte < 127) ? byte : U'?';
    return;
  }
  wchar_t text[CCHARW_MAX + 1] = {};
  attr_t attrs;
  short pair;
  getcchar(line, text, &attrs, &pair, nullptr);
  if (!(attrs & A_ALTCHARSET)) {
    look.glyph = static_cast<char32_t>(text[0]) < 127 ? static_cast<char32_t>(text[0]) : U'?';
    return;
  }
  // Curses names the line by its letter; a terminal whose set lacks it gets ASCII.
  for (std::size_t i = 0; i + 1 < lineSet.size(); i += 2) {
    if (lineSet[i] == static_cast<char>(text[0])) {
      look.glyph = static_cast<unsigned char>(lineSet[i + 1]);
      look.lineDrawing = true;
      return;
    }
  }
  look.glyph = byte == 205 ? U'-' : byte == 186 ? U'|' : U'+';
}

// The painter's strings from the terminal's description.
TerminalStrings terminalStrings(bool utf8) {
  TerminalStrings t;
  t.cursorAddress = capability("cup");
  t.cursorHome = capability("home");
  t.columnAddress = capability("hpa");
  t.cursorRight = capability("cuf");
  t.carriageReturn = capability("cr");
  t.clearScreen = capability("clear");
  t.eraseCharacters = capability("ech");
  t.attributesOff = capability("sgr0");
  t.bold = capability("bold");
  t.blink = capability("blink");
  t.reverse = capability("rev");
  t.foreground = capability("setaf");
  t.background = capability("setab");
  if (t.foreground.empty() || t.background.empty()) {
    t.foreground = capability("setf");
    t.background = capability("setb");
    t.swappedColours = true;
  }
  t.lineDrawingOn = capability("smacs");
  t.lineDrawingOff = capability("rmacs");
  t.wrapOff = capability("rmam");
  t.wrapOn = capability("smam");
  t.autoWrap = tigetflag("am") > 0;
  t.deferredWrap = tigetflag("xenl") > 0;
  t.erasesInColour = tigetflag("bce") > 0;
  t.utf8 = utf8;
  return t;
}

// Alt with a letter or a digit, which terminals send as ESC and the character.
std::optional<KeyName> altKey(unsigned value) {
  if (value >= '1' && value <= '9') {
    return extendedKey(static_cast<std::uint8_t>(scan::Alt1 + value - '1'));
  }
  if (value == '0') return extendedKey(static_cast<std::uint8_t>(scan::Alt1 + 9));
  if (value < 128) {
    if (std::uint8_t code = scan::altLetter(static_cast<char>(value))) return extendedKey(code);
  }
  return std::nullopt;
}

// Whether poll's answer for the input means it can never give a key again: hung up, or
// "readable" with nothing to read (its end).
bool inputEnded(short revents) {
  if (revents & (POLLHUP | POLLERR | POLLNVAL)) return true;
  if (!(revents & POLLIN)) return false;
  int pending = 0;
  return ioctl(STDIN_FILENO, FIONREAD, &pending) != 0 || pending == 0;
}

}  // namespace

CursesTerminal::CursesTerminal() {
  // The character set is all the program takes from the locale.
  std::setlocale(LC_CTYPE, "");
  utf8_ = std::string_view(nl_langinfo(CODESET)) == "UTF-8";

  SignalState& s = signalState;
  s.outputFd = STDOUT_FILENO;
  s.terminalFd = isatty(STDIN_FILENO) ? STDIN_FILENO : STDOUT_FILENO;
  s.haveTermios = tcgetattr(s.terminalFd, &s.found) == 0;

  screen_ = newterm(nullptr, stdout, stdin);
  if (screen_ == nullptr) {
    const char* term = std::getenv("TERM");
    std::fprintf(stderr, "modemenu: cannot use the terminal type \"%s\".\n", term ? term : "");
    std::exit(1);
  }
  set_escdelay(kEscapeDelayMs);
  raw();
  noecho();
  nonl();
  intrflush(stdscr, FALSE);
  keypad(stdscr, TRUE);
  nodelay(stdscr, TRUE);
  if (has_colors()) colours_ = tigetnum("colors") >= 16 ? 16 : 8;
  curs_set(0);
  cursorShown_ = CursorShape::Hidden;
  buildKeyMap();
  mouseinterval(0);  // a press is reported as it comes, not held back to make a click of it
  if (mousemask(kMouseEvents, nullptr) != 0 && has_mouse()) mouseOff_ = mouseReporting(false);
  canHideCursor_ = !capability("civis").empty();
  lineDrawingSet_ = capability("acsc");
  painter_ = Painter(terminalStrings(utf8_));
  // From here on the painter draws the screen: curses sends what it has set up so far and
  // never draws itself.
  clearok(newscr, FALSE);
  clearok(stdscr, FALSE);
  leaveok(stdscr, TRUE);
  wnoutrefresh(stdscr);
  doupdate();

  cursorStyle_ = capability("Ss");
  s.resetCursorStyleLength = storeBytes(s.resetCursorStyle, capability("Se"));
  s.leaveCursesLength =
      storeBytes(s.leaveCurses, mouseOff_ + capability("sgr0") + capability("cnorm") +
                                    capability("rmkx") + capability("rmcup"));
  s.inCursesMode = 1;

  int wake[2];
  if (pipe2(wake, O_CLOEXEC | O_NONBLOCK) == 0) {
    s.wakeRead = wake[0];
    s.wakeWrite = wake[1];
    installHandler(SIGWINCH, noteResize, &previousResize);
  }
  for (std::size_t i = 0; i < std::size(kEndingSignals); ++i) {
    installHandler(kEndingSignals[i], giveBackAndDie, &previousEnding[i]);
  }
}

CursesTerminal::~CursesTerminal() {
  SignalState& s = signalState;
  if (s.cursorStyled) writeAll(s.outputFd, s.resetCursorStyle.data(), s.resetCursorStyleLength);
  s.cursorStyled = 0;
  if (!mouseOff_.empty()) {
    mousemask(0, nullptr);
    writeAll(s.outputFd, mouseOff_.data(), mouseOff_.size());
  }
  const std::string attributesOff = capability("sgr0");  // curses never set any itself
  writeAll(s.outputFd, attributesOff.data(), attributesOff.size());
  curs_set(1);
  s.inCursesMode = 0;
  endwin();
  delscreen(screen_);
  if (s.haveTermios) tcsetattr(s.terminalFd, TCSADRAIN, &s.found);
  for (std::size_t i = 0; i < std::size(kEndingSignals); ++i) {
    sigaction(kEndingSignals[i], &previousEnding[i], nullptr);
  }
  if (s.wakeRead >= 0) {
    sigaction(SIGWINCH, &previousResize, nullptr);
    close(s.wakeRead);
    close(s.wakeWrite);
    s.wakeRead = s.wakeWrite = -1;
  }
}

void CursesTerminal::buildKeyMap() {
  auto put = [this](int code, KeyName key) {
    if (code > 0) keyMap_[static_cast<unsigned>(code)] = std::move(key);
  };
  auto scanKey = [](int code) { return extendedKey(static_cast<std::uint8_t>(code)); };
  // xterm and its kin report Shift-F1 as F13, Ctrl-F1 as F25 and Alt-F1 as F49.
  for (int n = 1; n <= 10; ++n) {
    put(KEY_F(n), functionKey(n));
    put(KEY_F(12 + n), scanKey(scan::ShiftF1 + n - 1));
    put(KEY_F(24 + n), scanKey(scan::CtrlF1 + n - 1));
    put(KEY_F(48 + n), scanKey(scan::AltF1 + n - 1));
  }
  const std::pair<int, std::uint8_t> table[] = {
      {KEY_F(11), scan::F11},       {KEY_F(12), scan::F12},       {KEY_F(23), scan::ShiftF11},
      {KEY_F(24), scan::ShiftF12},  {KEY_F(35), scan::CtrlF11},   {KEY_F(36), scan::CtrlF12},
      {KEY_F(59), scan::AltF11},    {KEY_F(60), scan::AltF12},    {KEY_UP, scan::Up},
      {KEY_DOWN, scan::Down},       {KEY_LEFT, scan::Left},       {KEY_RIGHT, scan::Right},
      {KEY_HOME, scan::Home},       {KEY_END, scan::End},         {KEY_PPAGE, scan::PgUp},
      {KEY_NPAGE, scan::PgDn},      {KEY_IC, scan::Ins},          {KEY_DC, scan::Del},
      {KEY_BTAB, scan::ShiftTab},   {KEY_A1, scan::Home},         {KEY_A3, scan::PgUp},
      {KEY_C1, scan::End},          {KEY_C3, scan::PgDn},         {KEY_SR, scan::Up},
      {KEY_SF, scan::Down},         {KEY_SLEFT, scan::Left},      {KEY_SRIGHT, scan::Right},
      {KEY_SHOME, scan::Home},      {KEY_SEND, scan::End},        {KEY_SPREVIOUS, scan::PgUp},
      {KEY_SNEXT, scan::PgDn}};
  for (const auto& [code, scanCode] : table) put(code, scanKey(scanCode));
  put(KEY_ENTER, characterKey(key::Enter));
  put(KEY_BACKSPACE, characterKey(key::Backspace));

  // Ctrl with the cursor keys comes as extended terminfo keys ("5" is the Ctrl modifier).
  const std::pair<const char*, std::uint8_t> ctrlKeys[] = {
      {"kLFT5", scan::CtrlLeft}, {"kRIT5", scan::CtrlRight}, {"kHOM5", scan::CtrlHome},
      {"kEND5", scan::CtrlEnd},  {"kPRV5", scan::CtrlPgUp},  {"kNXT5", scan::CtrlPgDn}};
  for (const auto& [name, scanCode] : ctrlKeys) {
    const char* sequence = tigetstr(name);
    if (sequence == nullptr || sequence == reinterpret_cast<const char*>(-1)) continue;
    put(key_defined(sequence), scanKey(scanCode));
  }
}

void CursesTerminal::show(const ScreenModel& screen, CursorShape cursor) {
  for (int row = 1; row <= kRows; ++row) {
    for (int column = 1; column <= kColumns; ++column) {
      picture_.cells[(row - 1) * kColumns + column - 1] = screen.cell(row, column);
    }
  }
  picture_.cursorRow = screen.cursorRow();
  picture_.cursorColumn = screen.cursorColumn();
  picture_.cursor = cursor;
  havePicture_ = true;
  paint();
}

void CursesTerminal::paint() {
  if (LINES < kRows || COLS < kColumns) {
    paintSizeNotice();
  } else {
    paintPicture();
  }
  // The cursor goes away before the update and comes back after it, never seen wandering.
  const CursorShape cursor = noticeShown_ ? CursorShape::Hidden : picture_.cursor;
  if (cursor == CursorShape::Hidden) setCursor(cursor);
  // A hidden cursor may stay wherever the drawing left it.
  std::optional<std::pair<int, int>> place;
  if (cursor != CursorShape::Hidden || !canHideCursor_) place = cursorPlace_;
  const std::string update = painter_.paint(wanted_, LINES, COLS, place);
  writeAll(signalState.outputFd, update.data(), update.size());
  if (cursor != CursorShape::Hidden) setCursor(cursor);
}

void CursesTerminal::paintPicture() {
  painted_ = Layout{LINES, COLS};
  noticeShown_ = false;

  // The picture stands in the middle of a larger terminal.
  const int top = (LINES - kRows) / 2;
  const int left = (COLS - kColumns) / 2;
  wanted_.assign(static_cast<std::size_t>(LINES * COLS), blankLook());
  for (int row = 0; row < kRows; ++row) {
    for (int column = 0; column < kColumns; ++column) {
      wanted_[(top + row) * COLS + left + column] = lookOf(picture_.cells[row * kColumns + column]);
    }
  }
  cursorPlace_ = {top + picture_.cursorRow - 1, left + picture_.cursorColumn - 1};
}

void CursesTerminal::paintSizeNotice() {
  painted_ = Layout{LINES, COLS};
  noticeShown_ = true;
  const int cells = LINES * COLS;
  wanted_.assign(static_cast<std::size_t>(cells), blankLook());
  const int length = static_cast<int>(kSizeNotice.size());
  // Too narrow a terminal gets the notice from its first cell on, run over several rows.
  const int start = COLS > length ? LINES / 2 * COLS + (COLS - length) / 2 : 0;
  for (int i = 0; i < length && start + i < cells; ++i) {
    wanted_[start + i].glyph = static_cast<char32_t>(kSizeNotice[i]);
  }
  const int end = std::min(start + length, cells - 1);
  cursorPlace_ = {end / COLS, end % COLS};
}

void CursesTerminal::setCursor(CursorShape shape) {
  if (cursorShown_ == shape) return;
  cursorShown_ = shape;
  if (shape == CursorShape::Hidden) {
    curs_set(0);
    return;
  }
  if (!cursorStyle_.empty()) {
    // Blinking block or blinking underline, like the PC's cursor. Curses has no buffer of
    // its own for this, so it goes out at once.
    const char* style = tiparm(cursorStyle_.c_str(), shape == CursorShape::Block ? 1 : 3);
    if (style) writeAll(signalState.outputFd, style, std::strlen(style));
    signalState.cursorStyled = 1;
    curs_set(1);
  } else if (shape == CursorShape::Underline || curs_set(2) == ERR) {
    curs_set(1);
  }
}

Look CursesTerminal::lookOf(const Cell& cell) const {
  Look look;
  look.rendition = renditionOf(cell);
  setGlyph(look, cell.ch, utf8_, lineDrawingSet_);
  return look;
}

Rendition CursesTerminal::renditionOf(const Cell& cell) const {
  const int fg = cell.fg & 15;
  const int bg = cell.bg & 7;
  Rendition rendition;
  rendition.blink = cell.fg >= 16;
  if (colours_ == 0) {
    rendition.reverse = bg != 0;  // a light background is shown reversed
    return rendition;
  }
  rendition.fg = static_cast<std::int8_t>(kCursesColour[fg & 7]);
  if (fg >= 8) {
    if (colours_ == 16) {
      rendition.fg = static_cast<std::int8_t>(rendition.fg + 8);
    } else {
      rendition.bold = true;
    }
  }
  rendition.bg = static_cast<std::int8_t>(kCursesColour[bg]);
  return rendition;
}

// Around the picture and under the size notice: grey on black where there is colour.
Look CursesTerminal::blankLook() const {
  Look look;
  if (colours_ != 0) look.rendition = Rendition{COLOR_WHITE, COLOR_BLACK};
  return look;
}

void CursesTerminal::takeKeys(std::deque<KeyName>& keys) {
  std::vector<Input> inputs;
  wint_t value;
  for (int got; (got = wget_wch(stdscr, &value)) != ERR;) {
    Input in{got == KEY_CODE_YES, static_cast<unsigned>(value)};
    if (in.isKeyCode && in.value == KEY_MOUSE) in.click = readClick();
    inputs.push_back(in);
  }
  decode(inputs, keys);
}

// The mouse report curses has just decoded, as a click on a cell of the picture where the
// terminal shows it; none for other buttons, for clicks beside the picture or on the size
// notice, and while the console wants no clicks.
std::optional<Click> CursesTerminal::readClick() {
  MEVENT event{};
  if (getmouse(&event) != OK || !(event.bstate & BUTTON1_PRESSED)) return std::nullopt;
  if (!clicksWanted() || !havePicture_ || noticeShown_) return std::nullopt;
  const auto [height, width] = painted_;  // the picture stands in the middle, as painted
  const Click at{event.y - (height - kRows) / 2 + 1, event.x - (width - kColumns) / 2 + 1};
  if (at.row < 1 || at.row > kRows || at.column < 1 || at.column > kColumns) return std::nullopt;
  return at;
}

void CursesTerminal::decode(const std::vector<Input>& inputs, std::deque<KeyName>& keys) {
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    const Input& in = inputs[i];
    if (in.click) {
      keys.push_back(clickInput(*in.click));
      continue;
    }
    if (in.isKeyCode) {
      decodeKeyCode(in.value, keys);
      continue;
    }
    const bool followed = i + 1 < inputs.size() && !inputs[i + 1].isKeyCode;
    if (in.value == key::Escape && followed) {
      const unsigned next = inputs[i + 1].value;
      if (std::optional<KeyName> alt = altKey(next)) {
        keys.push_back(*alt);
        ++i;
        continue;
      }
      if (next == '[' || next == 'O') {
        i = skipUnknownSequence(inputs, i + 1);
        continue;
      }
    }
    decodeCharacter(in.value, keys);
  }
}

// An escape sequence that the terminal's description does not know gives no key; `at` is
// the index of its '[' or 'O'. Returns the index of its last input.
std::size_t CursesTerminal::skipUnknownSequence(const std::vector<Input>& inputs, std::size_t at) {
  auto isCharacterIn = [&](std::size_t i, unsigned low, unsigned high) {
    return i < inputs.size() && !inputs[i].isKeyCode && inputs[i].value >= low &&
           inputs[i].value <= high;
  };
  std::size_t i = at + 1;
  if (inputs[at].value == '[') {
    while (isCharacterIn(i, 0x20, 0x3f)) ++i;  // parameters and intermediates
  }
  return isCharacterIn(i, 0x40, 0x7e) ? i : i - 1;
}

void CursesTerminal::decodeCharacter(unsigned value, std::deque<KeyName>& keys) {
  switch (value) {
    case 0: return;
    case '\r':
    case '\n': keys.push_back(characterKey(key::Enter)); return;
    case 8:
    case 127: keys.push_back(characterKey(key::Backspace)); return;
    default: break;
  }
  if (value < 32) {
    keys.push_back(characterKey(static_cast<char>(value)));
    return;
  }
  // Bytes below 32 would end or split fields in the files, so their glyphs are refused.
  std::optional<std::uint8_t> byte = unicodeToCp437(static_cast<char32_t>(value));
  if (!byte || *byte < 32) {
    beep();
    return;
  }
  keys.push_back(characterKey(static_cast<char>(*byte)));
}

void CursesTerminal::decodeKeyCode(unsigned code, std::deque<KeyName>& keys) {
  if (code == KEY_RESIZE) {
    followTerminalSize();
    return;
  }
  auto it = keyMap_.find(code);
  if (it != keyMap_.end()) keys.push_back(it->second);
}

void CursesTerminal::followTerminalSize() {
  winsize size{};
  if (ioctl(signalState.outputFd, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0 &&
      (size.ws_row != LINES || size.ws_col != COLS)) {
    resizeterm(size.ws_row, size.ws_col);
    wnoutrefresh(stdscr);  // left untouched, so that no key read redraws it
  }
  if (havePicture_ && painted_ != Layout{LINES, COLS}) {
    painter_.forget();
    paint();
  }
}

void CursesTerminal::waitForKeys(std::deque<KeyName>& keys,
                                 std::optional<Clock::time_point> deadline) {
  // Keys already waiting in `keys` do not end the wait; only one that arrives now does.
  const std::size_t waiting = keys.size();
  takeKeys(keys);
  while (keys.size() == waiting) {
    int timeoutMs = -1;
    if (deadline) {
      const auto left = *deadline - Clock::now();
      if (left <= Clock::duration::zero()) return;
      timeoutMs = static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(left).count());
    }
    pollfd fds[] = {{STDIN_FILENO, POLLIN, 0}, {signalState.wakeRead, POLLIN, 0}};
    if (poll(fds, signalState.wakeRead >= 0 ? 2 : 1, timeoutMs) < 0 && errno != EINTR) return;
    if (inputEnded(fds[0].revents)) {
      // The keyboard is gone: end as a hang-up does.
      raise(SIGHUP);
      return;
    }
    if (fds[1].revents & POLLIN) {
      char drain[64];
      while (read(signalState.wakeRead, drain, sizeof drain) > 0) {
      }
      followTerminalSize();
    }
    takeKeys(keys);
  }
}

void CursesTerminal::beep() { ::beep(); }

ProgramRun CursesTerminal::runProgram(const std::string& path, const std::vector<std::string>& argv) {
  SignalState& s = signalState;
  // The program gets the terminal as it was found, cursor shape included.
  if (s.cursorStyled) writeAll(s.outputFd, s.resetCursorStyle.data(), s.resetCursorStyleLength);
  s.cursorStyled = 0;
  cursorShown_.reset();
  def_prog_mode();
  s.inCursesMode = 0;
  // The program starts on the picture as it stands (the loading screen), as it did on the
  // old system: the terminal's modes go back to the shell's, but the screen is not switched.
  curs_set(1);
  if (!mouseOff_.empty()) mousemask(0, nullptr);
  const std::string handOver =
      mouseOff_ + capability("sgr0") + capability("cnorm") + capability("rmkx");
  writeAll(s.outputFd, handOver.data(), handOver.size());
  reset_shell_mode();

  struct sigaction ignore{}, previousInterrupt, previousQuit;
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGINT, &ignore, &previousInterrupt);
  sigaction(SIGQUIT, &ignore, &previousQuit);
  const ProgramRun run = spawnAndWait(path, argv, ChildOutput::Inherit);
  sigaction(SIGINT, &previousInterrupt, nullptr);
  sigaction(SIGQUIT, &previousQuit, nullptr);

  // The keyboard is ours again at once; the next show repaints the whole picture.
  reset_prog_mode();
  const std::string takeBack = capability("smkx");
  writeAll(s.outputFd, takeBack.data(), takeBack.size());
  if (!mouseOff_.empty()) mousemask(kMouseEvents, nullptr);
  s.inCursesMode = 1;
  painter_.forget();
  return run;
}

}  // namespace modemenu
