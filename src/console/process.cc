#include "console/process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

namespace modemenu {

ProgramRun spawnAndWait(const std::string& path, const std::vector<std::string>& argv,
                        ChildOutput output) {
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);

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
    for (int sig : {SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGTSTP, SIGPIPE, SIGXFSZ, SIGCHLD, SIGWINCH}) {
      signal(sig, SIG_DFL);
    }
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    if (output == ChildOutput::Discard) {
      int null = open("/dev/null", O_RDWR);
      if (null >= 0) {
        dup2(null, STDIN_FILENO);
        dup2(null, STDOUT_FILENO);
        dup2(null, STDERR_FILENO);
      }
    }
    execv(path.c_str(), args.data());
    int error = errno;
    (void)!write(execReport[1], &error, sizeof error);
    _exit(127);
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
