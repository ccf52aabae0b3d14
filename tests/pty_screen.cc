#include "pty_screen.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utmp.h>

#include <cerrno>
#include <cstring>
#include <sstream>
#include <stdexcept>

#include "console/cp437.h"

extern char** environ;

namespace modemenu::test {
namespace {

using Clock = std::chrono::steady_clock;

std::vector<std::string> childEnvironment(const PtyScreen::Options& options) {
  std::map<std::string, std::optional<std::string>> variables;
  for (char** entry = environ; *entry; ++entry) {
    std::string_view text(*entry);
    auto equals = text.find('=');
    if (equals != std::string_view::npos) {
      variables[std::string(text.substr(0, equals))] = std::string(text.substr(equals + 1));
    }
  }
  // The size comes from the pseudo-terminal alone.
  variables.erase("LINES");
  variables.erase("COLUMNS");
  variables["TERM"] = "xterm-256color";
  variables["LC_ALL"] = "C.UTF-8";
  // A user's NO_COLOR would make every program under test monochrome.
  variables.erase("NO_COLOR");
  for (const auto& [name, value] : options.environment) variables[name] = value;

  std::vector<std::string> result;
  for (const auto& [name, value] : variables) {
    if (value) result.push_back(name + "=" + *value);
  }
  return result;
}

std::vector<char*> pointers(std::vector<std::string>& texts) {
  std::vector<char*> result;
  for (std::string& text : texts) result.push_back(text.data());
  result.push_back(nullptr);
  return result;
}

std::optional<int> paletteIndex(const VTermColor& colour, bool foreground) {
  if (foreground ? VTERM_COLOR_IS_DEFAULT_FG(&colour) : VTERM_COLOR_IS_DEFAULT_BG(&colour)) {
    return std::nullopt;
  }
  return VTERM_COLOR_IS_INDEXED(&colour) ? colour.indexed.idx : -1;  // -1: direct RGB
}

}  // namespace

PtyScreen::PtyScreen(Options options) : rows_(options.rows), columns_(options.columns) {
  std::vector<std::string> argv{options.program};
  argv.insert(argv.end(), options.args.begin(), options.args.end());
  std::vector<std::string> env = childEnvironment(options);
  std::vector<char*> argvPointers = pointers(argv);
  std::vector<char*> envPointers = pointers(env);
  const std::string directory = options.directory.string();

  winsize size{};
  size.ws_row = static_cast<unsigned short>(rows_);
  size.ws_col = static_cast<unsigned short>(columns_);
  int child = -1;
  if (openpty(&master_, &child, nullptr, nullptr, &size) != 0) {
    throw std::runtime_error("openpty failed");
  }
  tcgetattr(child, &initialState_);

  pid_ = fork();
  if (pid_ < 0) throw std::runtime_error("fork failed");
  if (pid_ == 0) {
    close(master_);
    if (login_tty(child) != 0 || chdir(directory.c_str()) != 0) _exit(126);
    for (int sig : {SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGPIPE, SIGCHLD, SIGWINCH}) {
      ::signal(sig, SIG_DFL);
    }
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    execve(argvPointers[0], argvPointers.data(), envPointers.data());
    _exit(127);
  }
  // Holding the terminal's other end open keeps its settings readable after the program ends.
  slave_ = child;
  fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
  fcntl(master_, F_SETFD, FD_CLOEXEC);
  fcntl(slave_, F_SETFD, FD_CLOEXEC);

  vterm_ = vterm_new(rows_, columns_);
  vterm_set_utf8(vterm_, 1);
  vterm_output_set_callback(vterm_, onOutput, this);
  screen_ = vterm_obtain_screen(vterm_);
  callbacks_.settermprop = onProperty;
  callbacks_.bell = onBell;
  vterm_screen_set_callbacks(screen_, &callbacks_, this);
  vterm_screen_enable_altscreen(screen_, 1);
  vterm_screen_reset(screen_, 1);
}

PtyScreen::~PtyScreen() {
  if (!status_ && pid_ > 0) {
    kill(pid_, SIGKILL);
    int ignored;
    waitpid(pid_, &ignored, 0);
  }
  if (vterm_) vterm_free(vterm_);
  if (master_ >= 0) close(master_);
  if (slave_ >= 0) close(slave_);
}

void PtyScreen::onOutput(const char* bytes, size_t length, void* self) {
  auto* pty = static_cast<PtyScreen*>(self);
  if (pty->captured_) {
    pty->captured_->append(bytes, length);
    return;
  }
  pty->sendKeys(std::string_view(bytes, length));
}

int PtyScreen::onProperty(VTermProp prop, VTermValue* value, void* self) {
  auto* pty = static_cast<PtyScreen*>(self);
  if (prop == VTERM_PROP_CURSORVISIBLE) pty->cursorVisible_ = value->boolean;
  if (prop == VTERM_PROP_ALTSCREEN) pty->alternateScreen_ = value->boolean;
  if (prop == VTERM_PROP_CURSORSHAPE) pty->cursorShape_ = value->number;
  if (prop == VTERM_PROP_MOUSE) pty->mouseMode_ = value->number;
  return 1;
}

int PtyScreen::onBell(void* self) {
  ++static_cast<PtyScreen*>(self)->bells_;
  return 1;
}

void PtyScreen::sendKeys(std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = write(master_, bytes.data(), bytes.size());
    if (n < 0 && errno == EAGAIN) {
      pollfd fd{master_, POLLOUT, 0};
      if (poll(&fd, 1, 1000) <= 0) throw std::runtime_error("the program takes no input");
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) throw std::runtime_error("cannot write to the pseudo-terminal");
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

void PtyScreen::sendKey(VTermKey key, VTermModifier modifiers) {
  vterm_keyboard_key(vterm_, key, modifiers);
}

void PtyScreen::sendFunctionKey(int n, VTermModifier modifiers) {
  sendKey(static_cast<VTermKey>(VTERM_KEY_FUNCTION(n)), modifiers);
}

void PtyScreen::sendCharacter(char32_t c, VTermModifier modifiers) {
  vterm_keyboard_unichar(vterm_, c, modifiers);
}

void PtyScreen::sendMouseClick(int row, int column) {
  vterm_mouse_move(vterm_, row - 1, column - 1, VTERM_MOD_NONE);
  vterm_mouse_button(vterm_, 1, true, VTERM_MOD_NONE);
  vterm_mouse_button(vterm_, 1, false, VTERM_MOD_NONE);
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
  std::size_t keep = (tail >= 2 && in.compare(in.size() - 2, 2, "\x1b[") == 0) ? 2
                     : (tail >= 1 && in.back() == '\x1b')                      ? 1
                                                                              : 0;
  out.append(in, at, tail - keep);
  unsplit_ = in.substr(in.size() - keep);
  return out;
}

bool PtyScreen::pump(milliseconds timeout) {
  pollfd fd{master_, POLLIN, 0};
  if (poll(&fd, 1, static_cast<int>(timeout.count())) <= 0) return false;
  bool got = false;
  char buffer[4096];
  for (;;) {
    ssize_t n = read(master_, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    const std::string bytes = splitPrivateModes(std::string_view(buffer, n));
    vterm_input_write(vterm_, bytes.data(), bytes.size());
    got = true;
  }
  vterm_screen_flush_damage(screen_);
  return got;
}

bool PtyScreen::waitUntil(const std::function<bool()>& done, milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  for (;;) {
    if (done()) return true;
    const auto left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now());
    if (left <= milliseconds::zero()) return false;
    const bool got = pump(std::min(left, milliseconds{50}));
    if (!got && !status_) {
      int status;
      if (waitpid(pid_, &status, WNOHANG) == pid_) status_ = status;
    }
    // Once the program has ended and said all it had to say, nothing more will change.
    if (!got && status_ && !pump(milliseconds{100})) return done();
  }
}

bool PtyScreen::waitForText(std::string_view text, milliseconds timeout) {
  return waitUntil([&] { return screenText().find(text) != std::string::npos; }, timeout);
}

void PtyScreen::settle(milliseconds quiet) {
  while (pump(quiet)) {
  }
}

PtyScreen::CellLook PtyScreen::cell(int row, int column) const {
  VTermScreenCell cell{};
  VTermPos pos{row - 1, column - 1};
  vterm_screen_get_cell(screen_, pos, &cell);
  CellLook look;
  for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && cell.chars[i] != 0; ++i) {
    appendUtf8(look.text, cell.chars[i]);
  }
  if (look.text.empty()) look.text = " ";
  look.fg = paletteIndex(cell.fg, true);
  look.bg = paletteIndex(cell.bg, false);
  look.bold = cell.attrs.bold;
  look.blink = cell.attrs.blink;
  look.reverse = cell.attrs.reverse;
  return look;
}

std::string PtyScreen::textAt(int row, int column, int length) const {
  std::string text;
  for (int c = column; c < column + length && c <= columns_; ++c) text += cell(row, c).text;
  return text;
}

std::string PtyScreen::row(int row) const { return textAt(row, 1, columns_); }

std::string PtyScreen::screenText() const {
  std::string text;
  for (int r = 1; r <= rows_; ++r) text += row(r) + "\n";
  return text;
}

void PtyScreen::resize(int rows, int columns) {
  rows_ = rows;
  columns_ = columns;
  vterm_set_size(vterm_, rows, columns);
  winsize size{};
  size.ws_row = static_cast<unsigned short>(rows);
  size.ws_col = static_cast<unsigned short>(columns);
  ioctl(master_, TIOCSWINSZ, &size);  // the program hears of it by SIGWINCH
}

void PtyScreen::signal(int sig) { kill(pid_, sig); }

pid_t PtyScreen::foregroundProcessGroup() const { return tcgetpgrp(master_); }

bool PtyScreen::keypadApplicationMode() {
  captured_.emplace();
  vterm_keyboard_key(vterm_, VTERM_KEY_UP, VTERM_MOD_NONE);
  const bool application = *captured_ == "\x1bOA";
  captured_.reset();
  return application;
}

std::pair<int, int> PtyScreen::cursorPosition() const {
  VTermPos position{};
  vterm_state_get_cursorpos(vterm_obtain_state(vterm_), &position);
  return {position.row + 1, position.col + 1};
}

std::optional<int> PtyScreen::waitForExit(milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  while (!status_) {
    int status;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      status_ = status;
      break;
    }
    if (Clock::now() >= deadline) return std::nullopt;
    pump(milliseconds{20});
  }
  settle(milliseconds{50});
  return status_;
}

termios PtyScreen::terminalState() const {
  termios state{};
  tcgetattr(slave_, &state);
  return state;
}

int PtyScreen::descriptorFlags() const { return fcntl(slave_, F_GETFL); }

bool sameTerminalState(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0 &&
         cfgetispeed(&a) == cfgetispeed(&b) && cfgetospeed(&a) == cfgetospeed(&b);
}

std::string describeTerminalState(const termios& state) {
  std::ostringstream text;
  text << std::hex << "iflag " << state.c_iflag << " oflag " << state.c_oflag << " cflag "
       << state.c_cflag << " lflag " << state.c_lflag << " cc";
  for (cc_t c : state.c_cc) text << ' ' << static_cast<int>(c);
  return text.str();
}

::testing::AssertionResult showsAt(PtyScreen& pty, int row, int column, const std::string& text) {
  if (pty.waitUntil([&] { return pty.textAt(row, column, text.size()) == text; })) {
    pty.settle();
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure() << "no \"" << text << "\" at " << row << "," << column
                                       << ":\n" << pty.screenText();
}

::testing::AssertionResult endsWithStatusZero(PtyScreen& pty) {
  std::optional<int> status = pty.waitForExit();
  if (!status) return ::testing::AssertionFailure() << "still running";
  if (!WIFEXITED(*status) || WEXITSTATUS(*status) != 0) {
    return ::testing::AssertionFailure() << "wait status " << *status;
  }
  return ::testing::AssertionSuccess();
}

}  // namespace modemenu::test
