#include "console/process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace modemenu {
namespace {

constexpr char kShell[] = "/bin/sh";
// A program of another machine starts with these bytes, and the kernel refuses it as it
// refuses a text without a "#!" line; only the text may go to the shell.
constexpr char kElfMagic[] = {0x7f, 'E', 'L', 'F'};
constexpr std::size_t kFirstBlock = 512;

// argv as exec wants it: pointers into `words`, ended by a null pointer.
std::vector<char*> execArguments(const std::vector<std::string>& words) {
  std::vector<char*> args;
  for (const std::string& word : words) args.push_back(const_cast<char*>(word.c_str()));
  args.push_back(nullptr);
  return args;
}

// What a shell does with a program the kernel cannot load (ENOEXEC): `path` is the shell's
// script, and the shell gets argv[1..] after it.
std::vector<std::string> shellWords(const std::string& path, const std::vector<std::string>& argv) {
  std::vector<std::string> words{kShell, path};
  words.insert(words.end(), argv.begin() + (argv.empty() ? 0 : 1), argv.end());
  return words;
}

// Whether the file looks like text a shell can run: no machine code's mark at its start
// and no NUL byte in its first block. Uses only calls that are safe in a forked child.
bool looksLikeShellText(const char* path) {
  const int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  char block[kFirstBlock];
  ssize_t got;
  while ((got = read(fd, block, sizeof block)) < 0 && errno == EINTR) {
  }
  close(fd);
  if (got < 0) return false;
  const auto length = static_cast<std::size_t>(got);
  if (length >= sizeof kElfMagic && std::memcmp(block, kElfMagic, sizeof kElfMagic) == 0) {
    return false;
  }
  return std::memchr(block, '\0', length) == nullptr;
}

// In the forked child: default signals, then the program.
[[noreturn]] void execInChild(const char* path, char* const* args, char* const* shellArgs,
                              int execReport) {
  for (int sig : {SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGTSTP, SIGPIPE, SIGXFSZ, SIGCHLD, SIGWINCH}) {
    signal(sig, SIG_DFL);
  }
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  execv(path, args);
  int error = errno;
  if (error == ENOEXEC && looksLikeShellText(path)) {
    execv(kShell, shellArgs);
    error = errno;
  }
  (void)!write(execReport, &error, sizeof error);
  _exit(127);
}

}  // namespace

ProgramRun spawnAndWait(const std::string& path, const std::vector<std::string>& argv) {
  // Everything the child needs is made before the fork, so that it allocates nothing.
  std::vector<char*> args = execArguments(argv);
  const std::vector<std::string> shellArgv = shellWords(path, argv);
  std::vector<char*> shellArgs = execArguments(shellArgv);

  // The child reports a failed exec through this pipe; a successful one closes it unwritten.
  int execReport[2];
  if (pipe2(execReport, O_CLOEXEC) != 0) return ProgramRun::NotStarted;
  pid_t child = fork();
  if (child < 0) {
    close(execReport[0]);
    close(execReport[1]);
    return ProgramRun::NotStarted;
  }
  if (child == 0) {
    close(execReport[0]);
    execInChild(path.c_str(), args.data(), shellArgs.data(), execReport[1]);
  }
  close(execReport[1]);
  int error = 0;
  ssize_t got;
  while ((got = read(execReport[0], &error, sizeof error)) < 0 && errno == EINTR) {
  }
  close(execReport[0]);
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  return got == static_cast<ssize_t>(sizeof error) ? ProgramRun::NotExecutable : ProgramRun::Ran;
}

}  // namespace modemenu
