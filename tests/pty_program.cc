/*
 * Runs a program on a pseudo-terminal and keeps, in libvterm, the screen it would show. The
 * constructor forks the program and sets up the emulator; after that read() only fetches output
 * and feed() only draws it, so the caller has to pass the bytes from one to the other before
 * cell() can show them. Replies the emulator gives to the program's queries come back through
 * onOutput(), which sends them as if typed unless they are being captured.
 */
#include "pty_program.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utmp.h>

#include <cerrno>
#include <stdexcept>

#include "console/cp437.h"

extern char** environ;

namespace modemenu::test {
namespace {

std::vector<std::string> childEnvironment(const PtyProgram::Options& options) {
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
  // Applied last, so that the caller's settings win over the inherited ones and over the defaults
  // above.
  for (const auto& [name, value] : options.environment) variables[name] = value;

  std::vector<std::string> result;
  for (const auto& [name, value] : variables) {
    // nullopt leaves the variable out altogether, whereas an empty string still yields "NAME=".
    if (value) result.push_back(name + "=" + *value);
  }
  return result;
}

// The pointers lead into `texts`, which must stay unchanged and alive until execve has used them;
// execve needs the closing null.
std::vector<char*> pointers(std::vector<std::string>& texts) {
  std::vector<char*> result;
  for (std::string& text : texts) result.push_back(text.data());
  result.push_back(nullptr);
  return result;
}

std::optional<int> paletteIndex(const VTermColor& colour, bool foreground) {
  // Asked first, because a default colour also carries a concrete value that would pass for a
  // chosen one.
  if (foreground ? VTERM_COLOR_IS_DEFAULT_FG(&colour) : VTERM_COLOR_IS_DEFAULT_BG(&colour)) {
    return std::nullopt;
  }
  return VTERM_COLOR_IS_INDEXED(&colour) ? colour.indexed.idx : -1;  // -1: direct RGB
}

winsize sizeOf(int rows, int columns) {
  winsize size{};
  size.ws_row = static_cast<unsigned short>(rows);
  size.ws_col = static_cast<unsigned short>(columns);
  return size;
}

}  // namespace

PtyProgram::PtyProgram(const Options& options, const VTermScreenCallbacks* callbacks,
                       void* user) {
  std::vector<std::string> argv{options.program};
  argv.insert(argv.end(), options.args.begin(), options.args.end());
  std::vector<std::string> env = childEnvironment(options);
  std::vector<char*> argvPointers = pointers(argv);
  std::vector<char*> envPointers = pointers(env);
  const std::string directory = options.directory.string();

  winsize size = sizeOf(options.rows, options.columns);
  int child = -1;
  if (openpty(&master_, &child, nullptr, nullptr, &size) != 0) {
    throw std::runtime_error("openpty failed");
  }
  // Read before the fork, so that the program cannot have changed the state yet.
  tcgetattr(child, &initialState_);

  pid_ = fork();
  if (pid_ < 0) throw std::runtime_error("fork failed");
  if (pid_ == 0) {
    close(master_);
    // Status 126 marks a terminal or directory that could not be set up, 127 below a program that
    // could not be executed.
    if (login_tty(child) != 0 || chdir(directory.c_str()) != 0) _exit(126);
    // Ignored signals and the blocked mask survive execve, so both are put back, or the program
    // would inherit those of the test runner.
    for (int sig : {SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGPIPE, SIGCHLD, SIGWINCH}) {
      ::signal(sig, SIG_DFL);
    }
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    // Runs after the resets, so that signal settings made here reach the program.
    if (options.inChild) options.inChild();
    execve(argvPointers[0], argvPointers.data(), envPointers.data());
    _exit(127);
  }
  slave_ = child;
  // Without O_NONBLOCK the loop in read() would block once the output is drained, and sendKeys()
  // could hang on a full terminal.
  fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
  fcntl(master_, F_SETFD, FD_CLOEXEC);
  fcntl(slave_, F_SETFD, FD_CLOEXEC);

  vterm_ = vterm_new(options.rows, options.columns);
  vterm_set_utf8(vterm_, 1);
  vterm_output_set_callback(vterm_, onOutput, this);
  screen_ = vterm_obtain_screen(vterm_);
  vterm_screen_set_callbacks(screen_, callbacks, user);
  vterm_screen_enable_altscreen(screen_, options.alternateScreen ? 1 : 0);
  vterm_screen_reset(screen_, 1);
}

PtyProgram::~PtyProgram() {
  // Once the status is known the child has been reaped and its number may belong to another
  // process, so it is killed only before that.
  if (!status_ && pid_ > 0) {
    kill(pid_, SIGKILL);
    int ignored;
    waitpid(pid_, &ignored, 0);
  }
  if (vterm_) vterm_free(vterm_);
  if (master_ >= 0) close(master_);
  if (slave_ >= 0) close(slave_);
}

void PtyProgram::onOutput(const char* bytes, size_t length, void* self) {
  auto* program = static_cast<PtyProgram*>(self);
  if (program->captured) {
    program->captured->append(bytes, length);
    return;
  }
  program->sendKeys(std::string_view(bytes, length));
}

void PtyProgram::sendKeys(std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = write(master_, bytes.data(), bytes.size());
    if (n < 0 && errno == EAGAIN) {
      pollfd fd{master_, POLLOUT, 0};
      // A full input queue gets one second to drain at each wait; a partial write goes on from the
      // first byte not taken.
      if (poll(&fd, 1, 1000) <= 0) throw std::runtime_error("the program takes no input");
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) throw std::runtime_error("cannot write to the pseudo-terminal");
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

std::string PtyProgram::read(std::chrono::milliseconds timeout) {
  std::string bytes;
  pollfd fd{master_, POLLIN, 0};
  // The timeout bounds only the wait for the first bytes; then whatever is there is taken until a
  // read would block. An empty result means that nothing came in time.
  if (poll(&fd, 1, static_cast<int>(timeout.count())) <= 0) return bytes;
  char buffer[65536];
  for (;;) {
    ssize_t n = ::read(master_, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    bytes.append(buffer, static_cast<std::size_t>(n));
  }
  return bytes;
}

void PtyProgram::feed(std::string_view bytes) {
  vterm_input_write(vterm_, bytes.data(), bytes.size());
}

PtyProgram::CellLook PtyProgram::cell(int row, int column) const {
  VTermScreenCell cell{};
  // Callers count from 1, libvterm from 0: cell(1, 1) reads position {0, 0}.
  VTermPos pos{row - 1, column - 1};
  vterm_screen_get_cell(screen_, pos, &cell);
  CellLook look;
  // A cell may hold a base character with combining ones; the list ends at a zero or at the
  // array's end.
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

void PtyProgram::resize(int rows, int columns) {
  // The emulator is resized first, so that what the program redraws on hearing of it meets a grid
  // of the same size.
  vterm_set_size(vterm_, rows, columns);
  resizeProgramOnly(rows, columns);
}

void PtyProgram::resizeProgramOnly(int rows, int columns) {
  winsize size = sizeOf(rows, columns);
  ioctl(master_, TIOCSWINSZ, &size);  // the program hears of it by SIGWINCH
}

void PtyProgram::closeMaster() {
  close(master_);
  // Keeps the destructor from closing the descriptor again, when its number may already be in use
  // elsewhere.
  master_ = -1;
}

std::optional<int> PtyProgram::exitStatus() {
  int status;
  // A child can be waited for only once, so its status is kept. It is the raw wait status: exit
  // code 1 reads as 256.
  if (!status_ && waitpid(pid_, &status, WNOHANG) == pid_) status_ = status;
  return status_;
}

}  // namespace modemenu::test
