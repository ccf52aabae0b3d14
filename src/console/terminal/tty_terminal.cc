#include "console/terminal/tty_terminal.h"

#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <string_view>

#include "console/cp437.h"
#include "console/process.h"
#include "console/terminal/terminfo.h"

namespace modemenu {
namespace {

// How long the rest of an escape sequence may take to come before a lone ESC is the Esc key.
constexpr int kEscapeDelayMs = 25;
// How often a program in the background looks whether it is in the foreground again.
constexpr int kForegroundCheckMs = 100;

// A terminal's size as the user reads it: columns first, as in "80 x 25".
std::string sizeText(TerminalOwner::Size size) {
  return std::to_string(size.columns) + " x " + std::to_string(size.lines);
}

// The notice on a terminal too small for the picture, and what an end on it leaves.
std::string sizeNotice(TerminalOwner::Size size) {
  return "Please make the terminal at least 80 x 25 (it is " + sizeText(size) +
         ").  Ctrl-C quits.";
}
std::runtime_error tooSmall(TerminalOwner::Size size) {
  return std::runtime_error("the terminal is " + sizeText(size) + "; the menu needs 80 x 25");
}
constexpr std::string_view kCtrlC = "\x03";

// The terminal's colour numbers of the PC palette 0..7 (PC 1 is blue where ANSI 1 is red).
constexpr std::int8_t kTerminalColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// The VT100 line-drawing letter of a frame glyph, 0 for any other byte.
char lineLetter(std::uint8_t byte) {
  switch (byte) {
    case 201: return 'l';
    case 187: return 'k';
    case 200: return 'm';
    case 188: return 'j';
    case 205: return 'q';
    case 186: return 'x';
    case 204: return 't';
    case 185: return 'u';
    default: return 0;
  }
}

// The glyph of a code page 437 byte as the terminal is sent it. Where the locale cannot
// show Unicode: ASCII as itself, the frame's double lines through the terminal's
// line-drawing set (`lineSet`: pairs of a VT100 letter and the byte that draws it), else
// in ASCII, anything else as '?'.
void setGlyph(TerminalCell& look, std::uint8_t byte, bool utf8, const std::string& lineSet) {
  if (utf8) {
    look.glyph = cp437ToUnicode(byte);
    return;
  }
  const char letter = lineLetter(byte);
  if (letter == 0) {
    look.glyph = (byte >= 32 && byte < 127) ? byte : U'?';
    return;
  }
  for (std::size_t i = 0; i + 1 < lineSet.size(); i += 2) {
    if (lineSet[i] == letter) {
      look.glyph = static_cast<unsigned char>(lineSet[i + 1]);
      look.lineDrawing = true;
      return;
    }
  }
  look.glyph = byte == 205 ? U'-' : byte == 186 ? U'|' : U'+';
}

// The painter's strings from the terminal's description; for bright colours beyond the
// entry's, SGR 30-37 and 90-97, 40-47 and 100-107.
TerminalStrings terminalStrings(const terminfo::Capabilities& c, const TerminalFeatures& f,
                                bool utf8) {
  TerminalStrings t;
  t.cursorAddress = c.cup;
  t.cursorHome = c.home;
  t.columnAddress = c.hpa;
  t.cursorRight = c.cuf;
  t.cursorLeft = c.cub;
  t.cursorDown = c.cud;
  t.cursorUp = c.cuu;
  t.cursorLeftOne = c.cub1;
  t.cursorRightOne = c.cuf1;
  t.cursorUpOne = c.cuu1;
  t.carriageReturn = c.cr;
  t.lineFeed = c.cud1;
  // The owner turns off the carriage return the output adds to a line feed.
  t.lineFeedKeepsColumn = t.lineFeed == "\n";
  t.clearScreen = c.clear;
  t.eraseCharacters = c.ech;
  t.eraseLine = c.el;
  t.tab = c.ht;
  t.tabStops = std::max(c.tabStops, 0);
  if (f.repeatWorks) t.repeat = c.rep;
  t.attributesOff = c.sgr0;
  t.bold = c.bold;
  t.blink = c.blink;
  t.reverse = c.rev;
  t.foreground = c.setaf;
  t.background = c.setab;
  if (t.foreground.empty() || t.background.empty()) {
    t.foreground = c.setf;
    t.background = c.setb;
    t.swappedColours = true;
  }
  if (f.brightBySgr) {
    t.foreground = "\x1b[%?%p1%{8}%<%t3%p1%d%e9%p1%{8}%-%d%;m";
    t.background = "\x1b[%?%p1%{8}%<%t4%p1%d%e10%p1%{8}%-%d%;m";
    t.swappedColours = false;
  }
  t.lineDrawingOn = c.smacs;
  t.lineDrawingOff = c.rmacs;
  t.wrapOff = c.rmam;
  t.wrapOn = c.smam;
  t.autoWrap = c.am;
  t.deferredWrap = c.xenl;
  t.erasesInColour = f.erasesInColour;
  t.utf8 = utf8;
  return t;
}

constexpr int kLookFailed = -1;

// The terminal went away: the program ends (main reports it once the terminal is given back).
[[noreturn]] void terminalClosed() { throw std::runtime_error(std::string(kTerminalClosed)); }

// The bytes the keyboard has waiting, after poll's answer `revents` for it. A keyboard that
// can never give a key again (hung up, or "readable" with nothing to read: its end) ends the
// program.
int waitingBytes(int fd, short revents) {
  if (revents & (POLLHUP | POLLERR | POLLNVAL)) terminalClosed();
  if (!(revents & POLLIN)) return 0;
  int pending = 0;
  if (ioctl(fd, FIONREAD, &pending) != 0 || pending <= 0) terminalClosed();
  return pending;
}

int bytesWithin(int fd, int timeoutMs) {
  pollfd poller{fd, POLLIN, 0};
  if (poll(&poller, 1, timeoutMs) <= 0) return 0;
  return waitingBytes(fd, poller.revents);
}

}  // namespace

TtyTerminal::TtyTerminal()
    : decoder_(terminfoKeys(), owner_.utf8()),
      painter_(terminalStrings(owner_.capabilities(), owner_.features(), owner_.utf8())),
      canHideCursor_(!owner_.capabilities().civis.empty()) {
  const std::string& lineDrawingSet = owner_.capabilities().acsc;
  for (int byte = 0; byte < 256; ++byte) {
    setGlyph(glyphs_[byte], static_cast<std::uint8_t>(byte), owner_.utf8(), lineDrawingSet);
  }
  for (int index = 0; index < 256; ++index) {
    renditions_[index] = renditionOf(
        Cell{' ', static_cast<std::uint8_t>(index >> 3), static_cast<std::uint8_t>(index & 7)});
  }
}

TtyTerminal::~TtyTerminal() {
  // Without an alternate screen the last picture stays, as the program's last screen left
  // it, with the cursor where that screen left it for the shell's prompt.
  if (!owner_.hasAlternateScreen() && havePicture_) {
    picture_.cursor = CursorShape::Underline;
    paint();
  }
}

void TtyTerminal::show(const ScreenModel& screen, CursorShape cursor) {
  keep(screen, cursor);
  paint();
}

void TtyTerminal::keep(const ScreenModel& screen, CursorShape cursor) {
  for (int row = 1; row <= kRows; ++row) {
    const auto& cells = screen.rowCells(row);
    std::copy(cells.begin(), cells.end(), picture_.cells.begin() + (row - 1) * kColumns);
  }
  picture_.colourPair = Cell{' ', static_cast<std::uint8_t>(screen.foreground()),
                             static_cast<std::uint8_t>(screen.background())};
  picture_.cursorRow = screen.cursorRow();
  picture_.cursorColumn = screen.cursorColumn();
  picture_.cursor = cursor;
  havePicture_ = true;
}

void TtyTerminal::paint() {
  if (!owner_.owns()) return;  // drawn whole once the terminal is the program's again
  const TerminalOwner::Size size = owner_.size();
  if (size.lines < kRows || size.columns < kColumns) {
    layOutSizeNotice();
  } else {
    layOutPicture();
  }
  // The cursor goes away before the update and comes back after it, never seen wandering.
  const CursorShape cursor = noticeShown_ ? CursorShape::Hidden : picture_.cursor;
  if (cursor == CursorShape::Hidden) owner_.setCursor(cursor);
  // Hidden or not, the cursor rests where the screen put it, for the screen readers that
  // follow it; only over the size notice may it stay wherever the drawing left it.
  std::optional<std::pair<int, int>> place;
  if (!noticeShown_ || !canHideCursor_) place = cursorPlace_;
  // Mouse reporting as the wait that follows wants it; all of it in one write.
  owner_.setMouseReporting(menuKeyWait());
  owner_.queue(painter_.paint(wanted_, placement_, place));
  if (cursor != CursorShape::Hidden) owner_.setCursor(cursor);
  owner_.flush();
}

void TtyTerminal::layOutPicture() {
  noticeShown_ = false;
  const auto [lines, columns] = owner_.size();
  // The picture stands in the middle of a larger terminal.
  placement_ = {lines, columns, (lines - kRows) / 2, (columns - kColumns) / 2, kRows, kColumns};
  wanted_.resize(static_cast<std::size_t>(kRows * kColumns));
  for (std::size_t i = 0; i < wanted_.size(); ++i) wanted_[i] = lookOf(picture_.cells[i]);
  cursorPlace_ = {placement_.top + picture_.cursorRow - 1,
                  placement_.left + picture_.cursorColumn - 1};
}

void TtyTerminal::layOutSizeNotice() {
  noticeShown_ = true;
  const TerminalOwner::Size size = owner_.size();
  const auto [lines, columns] = size;
  const std::string notice = sizeNotice(size);
  const int length = static_cast<int>(notice.size());
  // The notice stands on the middle row; too narrow a terminal gets it from its first cell
  // on, run over several rows.
  if (columns > length) {
    placement_ = {lines, columns, lines / 2, (columns - length) / 2, 1, length};
  } else {
    placement_ = {lines, columns, 0, 0, std::min(lines, (length + columns - 1) / columns), columns};
  }
  const int cells = placement_.height * placement_.width;
  wanted_.assign(static_cast<std::size_t>(cells), blankLook());
  for (int i = 0; i < length && i < cells; ++i) {
    wanted_[i].glyph = static_cast<char32_t>(notice[i]);
  }
  // The cursor, where it cannot be hidden, stands after the notice.
  const int end = std::min(length, lines * columns - 1);
  cursorPlace_ = {placement_.top + end / columns, placement_.left + end % columns};
}

// From tables made once: the glyph of each byte and the rendition of each colour pair.
TerminalCell TtyTerminal::lookOf(const Cell& cell) const {
  TerminalCell look = glyphs_[cell.ch];
  look.rendition = renditions_[((cell.fg & 31) << 3) | (cell.bg & 7)];
  return look;
}

Rendition TtyTerminal::renditionOf(const Cell& cell) const {
  const int fg = cell.fg & 15;
  const int bg = cell.bg & 7;
  Rendition rendition;
  rendition.blink = cell.fg >= 16;
  if (owner_.features().colours == 0) {
    rendition.reverse = bg != 0;  // a light background is shown reversed
    return rendition;
  }
  rendition.fg = kTerminalColour[fg & 7];
  if (fg >= 8) {
    if (owner_.features().colours == 16) {
      rendition.fg = static_cast<std::int8_t>(rendition.fg + 8);
    } else {
      rendition.bold = true;
    }
  }
  rendition.bg = kTerminalColour[bg];
  return rendition;
}

// Around the picture and under the size notice: grey on black where there is colour.
TerminalCell TtyTerminal::blankLook() const {
  TerminalCell look;
  if (owner_.features().colours != 0) look.rendition = Rendition{kTerminalColour[7], kTerminalColour[0]};
  return look;
}

// A signal asked for attention: a resize, a suspend or a resume.
void TtyTerminal::attend() {
  const TerminalOwner::Change change = owner_.attend();
  if (change == TerminalOwner::Change::None) return;
  if (change == TerminalOwner::Change::Redraw) painter_.forget();
  if (havePicture_) paint();
}

// One look, waiting up to `timeoutMs`, at the keyboard and at the wake-up, which is dealt
// with; in the background the keyboard is only watched for a hang-up, and the look tells
// whether the program is in the foreground again. The bytes the keyboard has waiting, or
// kLookFailed.
int TtyTerminal::look(int timeoutMs) {
  const bool owned = owner_.owns();
  pollfd fds[] = {{owner_.keyboard(), static_cast<short>(owned ? POLLIN : 0), 0},
                  {owner_.wakeUp(), POLLIN, 0}};
  const int ready = poll(fds, 2, timeoutMs);
  if (ready < 0 && errno != EINTR) return kLookFailed;
  const int pending = ready > 0 ? waitingBytes(owner_.keyboard(), fds[0].revents) : 0;
  if (!owned || (ready > 0 && (fds[1].revents & POLLIN))) attend();
  if (!owned || !owner_.owns()) return 0;
  return pending;
}

bool TtyTerminal::takeKey(InputQueue& inputs) {
  int pending = look(0);
  if (pending < 0 || (pending == 0 && !decoder_.holding())) return false;
  DecodedInput decoded;
  if (!readKey(decoded, pending)) return false;
  accept(decoded, inputs);
  return true;
}

// Reads the bytes of one key or click a byte at a time, and stops at its last: a read of
// more would take keys typed ahead for a command away from it. Only a sequence broken off
// by the start of the next key (an ESC, say) has read that byte too. `pending` bytes are
// known to be waiting, so they are read without looking first; the program is the one
// reader of its terminal while it is in the foreground.
bool TtyTerminal::readKey(DecodedInput& decoded, int& pending) {
  const int keyboard = owner_.keyboard();
  auto nothingYet = [&] { return decoded.inputs.empty() && decoded.refused == 0; };
  bool readSome = false;
  while (nothingYet()) {
    // The rest of a sequence the terminal has begun follows at once, or never.
    if (pending <= 0 && (!decoder_.holding() ||
                         (pending = bytesWithin(keyboard, kEscapeDelayMs)) <= 0)) {
      break;
    }
    char byte;
    const ssize_t n = read(keyboard, &byte, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n == 0 || (n < 0 && errno == EIO)) terminalClosed();
    if (n < 0) break;
    --pending;
    readSome = true;
    decoder_.decode(std::string_view(&byte, 1), decoded);
  }
  if (nothingYet()) decoder_.flush(decoded);
  return readSome || !nothingYet();
}

void TtyTerminal::accept(DecodedInput& decoded, InputQueue& inputs) {
  for (int i = 0; i < decoded.refused; ++i) beep();
  for (KeyOrClick& input : decoded.inputs) {
    if (const Click* click = std::get_if<Click>(&input)) {
      if (std::optional<Click> at = onPicture(*click)) inputs.emplace_back(*at);
    } else if (noticeShown_) {
      // The screens cannot be seen, so no key may act on them; Ctrl-C gets out.
      if (std::get<KeyName>(input) == kCtrlC) throw tooSmall(owner_.size());
      beep();
    } else {
      inputs.push_back(std::move(input));
    }
  }
}

// A click at a terminal cell as a click on the picture, where it shows and clicks are
// wanted; none for clicks beside the picture or on the size notice.
std::optional<Click> TtyTerminal::onPicture(Click at) const {
  if (!menuKeyWait() || !havePicture_ || noticeShown_) return std::nullopt;
  const TerminalOwner::Size size = owner_.size();
  const Click cell{at.row - (size.lines - kRows) / 2, at.column - (size.columns - kColumns) / 2};
  if (cell.row < 1 || cell.row > kRows || cell.column < 1 || cell.column > kColumns) {
    return std::nullopt;
  }
  return cell;
}

void TtyTerminal::waitForKeys(InputQueue& inputs, std::optional<Clock::time_point> deadline) {
  owner_.setMouseReporting(menuKeyWait());
  owner_.flush();
  // Inputs already waiting do not end the wait; only one that arrives now does.
  const std::size_t waiting = inputs.size();
  while (inputs.size() == waiting) {
    int timeoutMs = -1;
    if (deadline) {
      const auto left = std::max(*deadline - Clock::now(), Clock::duration::zero());
      timeoutMs = static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(left).count());
    }
    // In the background the keyboard is not read: that would stop the program. A shell's
    // `fg` of a running job sends no signal, so the wait looks again now and then.
    if (!owner_.owns() && (timeoutMs < 0 || timeoutMs > kForegroundCheckMs)) {
      timeoutMs = kForegroundCheckMs;
    }
    const int pending = look(timeoutMs);
    if (pending == kLookFailed) return;
    takeOneMore(inputs, waiting, pending);
    if (deadline && inputs.size() == waiting && Clock::now() >= *deadline) return;
  }
}

// Takes inputs from the `pending` bytes (and what a sequence they begin brings after them)
// until one is added beyond the `waiting` ones.
void TtyTerminal::takeOneMore(InputQueue& inputs, std::size_t waiting, int pending) {
  while (inputs.size() == waiting && (pending > 0 || decoder_.holding())) {
    DecodedInput decoded;
    if (!readKey(decoded, pending)) return;
    accept(decoded, inputs);
  }
}

void TtyTerminal::beep() {
  if (owner_.owns()) owner_.beep();
}

ProgramRun TtyTerminal::runProgram(const std::string& path, const std::vector<std::string>& argv) {
  // The command starts on the picture as it stands (the loading screen), as it did on the
  // old system, with the cursor shown where the screen left it: its first output goes there.
  if (havePicture_) {
    picture_.cursor = CursorShape::Underline;
    paint();
  }
  // Its plain output comes out in the current colour pair, as it did on the old screen.
  if (owner_.owns()) owner_.write(painter_.handOver(renditionOf(picture_.colourPair)));
  owner_.lendToCommand();
  const ProgramRun run = spawnAndWait(path, argv);
  owner_.takeBackFromCommand();
  // Whatever the command drew, the next picture is drawn whole, for the size as it is now.
  painter_.forget();
  return run;
}

}  // namespace modemenu
