/*
 * Drives a program as a user at a terminal would and answers what the screen shows. Everything
 * rests on pump, which takes output from program_, records it raw and feeds it to the emulator by
 * way of splitPrivateModes. New output reaches the screen only while a wait such as waitUntil,
 * settle or waitForExit is running. A test therefore sends keys, waits for a condition and then
 * reads cells; without the wait it sees the picture of the last pump.
 */
#include "pty_screen.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <sstream>

namespace modemenu::test {

using Clock = std::chrono::steady_clock;

PtyScreen::PtyScreen(Options options)
    : rows_(options.rows), columns_(options.columns), program_(options, callbacks(), this) {}

const VTermScreenCallbacks* PtyScreen::callbacks() {
  // libvterm keeps the pointer to this table, so it must outlive each emulator. One table serves
  // all screens, since the user pointer tells them apart.
  static const VTermScreenCallbacks screenCallbacks = [] {
    VTermScreenCallbacks each{};
    each.settermprop = onProperty;
    each.bell = onBell;
    return each;
  }();
  return &screenCallbacks;
}

int PtyScreen::onProperty(VTermProp prop, VTermValue* value, void* self) {
  auto* pty = static_cast<PtyScreen*>(self);
  if (prop == VTERM_PROP_CURSORVISIBLE) pty->cursorVisible_ = value->boolean;
  if (prop == VTERM_PROP_ALTSCREEN) pty->alternateScreen_ = value->boolean;
  if (prop == VTERM_PROP_REVERSE) pty->reverseScreen_ = value->boolean;
  if (prop == VTERM_PROP_CURSORSHAPE) pty->cursorShape_ = value->number;
  if (prop == VTERM_PROP_MOUSE) pty->mouseMode_ = value->number;
  return 1;
}

int PtyScreen::onBell(void* self) {
  ++static_cast<PtyScreen*>(self)->bells_;
  return 1;
}

void PtyScreen::sendKeys(std::string_view bytes) { program_.sendKeys(bytes); }

void PtyScreen::sendKey(VTermKey key, VTermModifier modifiers) {
  // The emulator encodes the key for the modes now set and passes the bytes to the program through
  // its output callback, so output that sets a mode must have been pumped first.
  vterm_keyboard_key(program_.vterm(), key, modifiers);
}

void PtyScreen::sendFunctionKey(int n, VTermModifier modifiers) {
  sendKey(static_cast<VTermKey>(VTERM_KEY_FUNCTION(n)), modifiers);
}

void PtyScreen::sendCharacter(char32_t c, VTermModifier modifiers) {
  vterm_keyboard_unichar(program_.vterm(), c, modifiers);
}

void PtyScreen::sendMouseClick(int row, int column) {
  // The move comes first because the button reports carry the position the emulator last saw.
  // libvterm counts cells from 0.
  vterm_mouse_move(program_.vterm(), row - 1, column - 1, VTERM_MOD_NONE);
  vterm_mouse_button(program_.vterm(), 1, true, VTERM_MOD_NONE);
  vterm_mouse_button(program_.vterm(), 1, false, VTERM_MOD_NONE);
}

// libvterm sets or resets only the first mode of "ESC [ ? 1006 ; 1000 h", where xterm
// takes every one, so such a sequence reaches it as one sequence for each mode. A sequence
// cut by the end of the bytes waits in `unsplit_` for the rest.
std::string PtyScreen::splitPrivateModes(std::string_view bytes) {
  std::string in = unsplit_ + std::string(bytes);
  unsplit_.clear();
  std::string out;
  std::size_t at = 0;
  for (std::size_t start; (start = in.find("\x1b[?", at)) != std::string::npos;) {
    out.append(in, at, start - at);
    // Skips the three bytes ESC [ ? and finds the final byte after the digits. For ESC [ ? 1006 ;
    // 1000 h the modes are "1006;1000" and the final byte is h, giving ESC [ ? 1006 h and ESC [ ?
    // 1000 h. With no final byte yet, the whole start is held back.
    std::size_t end = in.find_first_not_of("0123456789;", start + 3);
    if (end == std::string::npos) {
      unsplit_ = in.substr(start);
      return out;
    }
    const std::string modes = in.substr(start + 3, end - start - 3);
    if ((in[end] == 'h' || in[end] == 'l') && modes.find(';') != std::string::npos) {
      std::istringstream each(modes);
      for (std::string mode; std::getline(each, mode, ';');) out += "\x1b[?" + mode + in[end];
    } else {
      out.append(in, start, end + 1 - start);
    }
    at = end + 1;
  }
  // A lone ESC, or ESC [, at the very end may begin such a sequence.
  std::size_t tail = in.size() - at;
  // The tail checks keep the held bytes behind what was already copied, so nothing goes out twice.
  // For "ab" followed by ESC [ the tail is 4 and keep is 2: "ab" goes out and ESC [ waits.
  std::size_t keep = (tail >= 2 && in.compare(in.size() - 2, 2, "\x1b[") == 0) ? 2
                     : (tail >= 1 && in.back() == '\x1b')                      ? 1
                                                                              : 0;
  out.append(in, at, tail - keep);
  unsplit_ = in.substr(in.size() - keep);
  return out;
}

bool PtyScreen::pump(milliseconds timeout) {
  const std::string bytes = program_.read(timeout);
  if (bytes.empty()) return false;
  received_ += bytes;
  program_.feed(splitPrivateModes(bytes));
  vterm_screen_flush_damage(program_.screen());
  return true;
}

bool PtyScreen::waitUntil(const std::function<bool()>& done, milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  for (;;) {
    // The condition is tested before the time, so one that already holds succeeds without reading
    // anything.
    if (done()) return true;
    const auto left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now());
    if (left <= milliseconds::zero()) return false;
    // Short slices of at most 50 ms let the loop notice the program's end long before a deadline
    // of seconds.
    const bool got = pump(std::min(left, milliseconds{50}));
    // Once the program has ended and said all it had to say, nothing more will change.
    if (!got && program_.exitStatus() && !pump(milliseconds{100})) return done();
  }
}

bool PtyScreen::waitForText(std::string_view text, milliseconds timeout) {
  return waitUntil([&] { return screenText().find(text) != std::string::npos; }, timeout);
}

void PtyScreen::settle(milliseconds quiet) {
  // There is no overall limit: each arrival starts the quiet period afresh, so the program has to
  // pause for that long at some point.
  while (pump(quiet)) {
  }
}

PtyScreen::CellLook PtyScreen::cell(int row, int column) const {
  return program_.cell(row, column);
}

std::string PtyScreen::textAt(int row, int column, int length) const {
  std::string text;
  // The length counts cells, not bytes: a box glyph is one cell but three bytes of UTF-8. Cells
  // past the right edge are left out, so the result can be shorter than asked.
  for (int c = column; c < column + length && c <= columns_; ++c) text += cell(row, c).text;
  return text;
}

std::string PtyScreen::row(int row) const { return textAt(row, 1, columns_); }

std::string PtyScreen::screenText() const {
  std::string text;
  for (int r = 1; r <= rows_; ++r) text += row(r) + "\n";
  return text;
}

std::string PtyScreen::rowsRunTogether() const {
  std::string text;
  for (int r = 1; r <= rows_; ++r) text += row(r);
  return text;
}

void PtyScreen::resize(int rows, int columns) {
  // Reading follows these two sizes. resizeProgramOnly leaves them alone, so that reads stay
  // within the emulator's unchanged screen.
  rows_ = rows;
  columns_ = columns;
  program_.resize(rows, columns);
}

void PtyScreen::resizeProgramOnly(int rows, int columns) {
  program_.resizeProgramOnly(rows, columns);
}

void PtyScreen::signal(int sig) { kill(program_.pid(), sig); }

pid_t PtyScreen::foregroundProcessGroup() const { return tcgetpgrp(program_.master()); }

bool PtyScreen::keypadApplicationMode() {
  // While captured is set, the Up key is encoded but never reaches the program. In normal mode it
  // would be ESC [ A. The reset below must follow, or later keys would be swallowed too.
  program_.captured.emplace();
  vterm_keyboard_key(program_.vterm(), VTERM_KEY_UP, VTERM_MOD_NONE);
  const bool application = *program_.captured == "\x1bOA";
  program_.captured.reset();
  return application;
}

std::pair<int, int> PtyScreen::cursorPosition() const {
  VTermPos position{};
  vterm_state_get_cursorpos(vterm_obtain_state(program_.vterm()), &position);
  return {position.row + 1, position.col + 1};
}

std::optional<int> PtyScreen::waitForExit(milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  while (!program_.exitStatus()) {
    if (Clock::now() >= deadline) return std::nullopt;
    // Output has to be read during the wait, since a program blocked on a full terminal buffer
    // would never end. The settle after the loop collects its last words.
    pump(milliseconds{20});
  }
  settle(milliseconds{50});
  return program_.statusSeen();
}

termios PtyScreen::terminalState() const {
  termios state{};
  tcgetattr(program_.slave(), &state);
  return state;
}

// The program's standard descriptors were duplicated from this one and share its file status
// flags, so an O_NONBLOCK the program sets shows here.
int PtyScreen::descriptorFlags() const { return fcntl(program_.slave(), F_GETFL); }

bool sameTerminalState(const termios& a, const termios& b) {
  // Compares field by field, because padding in the structure could differ between equal settings.
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0 &&
         cfgetispeed(&a) == cfgetispeed(&b) && cfgetospeed(&a) == cfgetospeed(&b);
}

std::string describeTerminalState(const termios& state) {
  std::ostringstream text;
  text << std::hex << "iflag " << state.c_iflag << " oflag " << state.c_oflag << " cflag "
       << state.c_cflag << " lflag " << state.c_lflag << " cc";
  // cc_t is a character type, so without the cast control characters would go out raw instead of
  // as hex numbers.
  for (cc_t c : state.c_cc) text << ' ' << static_cast<int>(c);
  return text.str();
}

::testing::AssertionResult showsAt(PtyScreen& pty, int row, int column, const std::string& text) {
  if (pty.waitUntil([&] { return pty.textAt(row, column, text.size()) == text; })) {
    // The text can appear while the rest of the picture is still on its way, so the remainder is
    // read before the test looks at other cells.
    pty.settle();
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure() << "no \"" << text << "\" at " << row << "," << column
                                       << ":\n" << pty.screenText();
}

::testing::AssertionResult endsWithStatus(PtyScreen& pty, int code) {
  std::optional<int> status = pty.waitForExit();
  if (!status) return ::testing::AssertionFailure() << "still running";
  // An exit code exists only after a normal exit, so a program killed by a signal fails whatever
  // the code. The message shows the raw status, where exit code 1 reads as 256.
  if (!WIFEXITED(*status) || WEXITSTATUS(*status) != code) {
    return ::testing::AssertionFailure() << "wait status " << *status;
  }
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult endsWithStatusZero(PtyScreen& pty) { return endsWithStatus(pty, 0); }

void typeEntry(PtyScreen& pty, int k, const std::string& name, const std::string& description) {
  pty.sendFunctionKey(k);
  // Each answer waits for its own prompt. A failed assertion leaves only this function, so the
  // caller carries on unless it checks for the failure.
  ASSERT_TRUE(showsAt(pty, 23, 6, "ENTER THE F" + std::to_string(k) + " FILENAME"));
  pty.sendKeys(name + "\r");
  ASSERT_TRUE(showsAt(pty, 23, 18, "NEW F" + std::to_string(k) + " DESCRIPTION"));
  pty.sendKeys(description + "\r");
}

}  // namespace modemenu::test
