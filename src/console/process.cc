#include "console/process.h"

#include <fcntl.h>
#include <link.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <utility>

#include "console/shell.h"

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

// Whether exec's `error` means the program is there but the system could not start it now:
// no memory, no descriptors, too many processes, or a refusal; any other is a file that is
// no program.
bool cannotStartNow(int error) {
  return error == ENOMEM || error == EAGAIN || error == ENFILE || error == EMFILE ||
         error == EPERM;
}

// ---- what the kernel makes of a file ----

constexpr const char* kNotForHere = "it is neither a #! script nor a program for this machine";

// The first `size` bytes of the file at `path` (fewer when it is shorter); none when it
// cannot be read.
std::optional<std::string> firstBytes(const std::string& path, std::size_t size) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::string bytes(size, '\0');
  std::size_t filled = 0;
  while (filled < size) {
    const ssize_t got = read(fd, bytes.data() + filled, size - filled);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    filled += static_cast<std::size_t>(got);
  }
  close(fd);
  bytes.resize(filled);
  return bytes;
}

// The name to give a file in a command the user may type: its path without a leading "./".
std::string typedName(const std::string& path) {
  return path.starts_with("./") ? path.substr(2) : path;
}

// Why env, named by a "#!" line with `argument` (the rest of the line, one word to the
// kernel), finds no program to run; none when it finds one or is told more than a name.
std::optional<std::string> whyEnvFails(std::string_view argument) {
  std::string name(argument);
  if (argument.starts_with("-S")) {
    // env -S splits the rest into words itself; its first word is the program.
    argument.remove_prefix(std::min(argument.find_first_not_of(" \t", 2), argument.size()));
    name = std::string(argument.substr(0, argument.find_first_of(" \t")));
  } else if (argument.starts_with('-')) {
    return std::nullopt;
  }
  if (name.empty()) return std::nullopt;
  // A name with a slash is run as it is, without a search.
  if (name.find('/') != std::string::npos ? isExecutableFile(name) : bool(findProgramOnPath(name))) {
    return std::nullopt;
  }
  std::string why = "its interpreter env finds no program '" + name + "' on PATH";
  // The kernel hands env the rest of the line as one word, blanks and all.
  if (name.find_first_of(" \t") != std::string::npos) why += " (env -S splits it into words)";
  return why;
}

// Why the "#!" line `firstLine` (up to its line feed) of the file at `path` does not start
// a program. The kernel ends the interpreter's name at a blank, a tab or the line feed and
// passes the rest of the line as one word, so a carriage return before the line feed spoils
// the name, the option or env's program, whichever comes last.
std::optional<std::string> whyInterpreterFails(const std::string& path, std::string_view firstLine) {
  if (firstLine.ends_with('\r')) {
    return "its first line ends in CR LF (sed -i 's/\\r$//' " + typedName(path) + ")";
  }
  std::string_view rest = firstLine.substr(2);
  rest.remove_prefix(std::min(rest.find_first_not_of(" \t"), rest.size()));
  const std::size_t nameEnd = std::min(rest.find_first_of(" \t"), rest.size());
  const std::string interpreter(rest.substr(0, nameEnd));
  if (interpreter.empty()) return "its #! line names no interpreter";
  if (isExecutableFile(interpreter)) {
    if (!interpreter.ends_with("/env")) return std::nullopt;
    std::string_view argument = rest.substr(nameEnd);
    argument.remove_prefix(std::min(argument.find_first_not_of(" \t"), argument.size()));
    return whyEnvFails(argument.substr(0, argument.find_last_not_of(" \t") + 1));
  }
  struct stat status {};
  if (stat(interpreter.c_str(), &status) != 0) {
    return "its interpreter " + interpreter + " is missing";
  }
  return "its interpreter " + interpreter + " is not an executable file";
}

// The kinds of machine a program may be made for, by the number its ELF header gives.
struct MachineName {
  int machine;
  const char* name;
  bool withWordSize;  // the number serves both word sizes, which the name then adds
};
constexpr MachineName kMachineNames[] = {
    {EM_386, "32-bit x86", false},       {EM_X86_64, "64-bit x86 (x86-64)", false},
    {EM_ARM, "32-bit ARM", false},       {EM_AARCH64, "64-bit ARM (AArch64)", false},
    {EM_PPC, "32-bit PowerPC", false},   {EM_PPC64, "64-bit PowerPC", false},
    {EM_SPARC, "32-bit SPARC", false},   {EM_SPARCV9, "64-bit SPARC", false},
    {EM_S390, "IBM Z (s390)", false},    {EM_MIPS, "MIPS", true},
    {EM_RISCV, "RISC-V", true},          {EM_LOONGARCH, "LoongArch", true},
    {EM_IA_64, "Itanium", false},        {EM_68K, "Motorola 68000", false},
    {EM_SH, "SuperH", false},            {EM_PARISC, "PA-RISC", true},
    {EM_ALPHA, "Alpha", false},
};
// The header's bytes up to the end of its machine field, which lies at the same place
// whatever the word size.
constexpr std::size_t kMachineFieldEnd = 20;

// The 32-bit kind that a machine of each 64-bit kind may run beside its own.
constexpr std::pair<int, int> kCompanions[] = {
    {EM_X86_64, EM_386}, {EM_AARCH64, EM_ARM}, {EM_PPC64, EM_PPC}, {EM_SPARCV9, EM_SPARC}};

std::string machineName(int machine, unsigned char elfClass) {
  for (const MachineName& known : kMachineNames) {
    if (known.machine != machine) continue;
    if (!known.withWordSize) return known.name;
    return (elfClass == ELFCLASS64 ? "64-bit " : "32-bit ") + std::string(known.name);
  }
  return "machine number " + std::to_string(machine);
}

// The machine field of an ELF header, read in the file's own byte order.
int elfMachine(const std::string& start) {
  const auto first = static_cast<unsigned char>(start[18]);
  const auto second = static_cast<unsigned char>(start[19]);
  return start[EI_DATA] == ELFDATA2MSB ? first << 8 | second : second << 8 | first;
}

bool runsBeside(int ownMachine, int machine) {
  return std::ranges::find(kCompanions, std::pair{ownMachine, machine}) != std::end(kCompanions);
}

// The ELF header of the program that runs now: the machine a program must be made for.
std::optional<ElfW(Ehdr)> ownHeader() {
  const std::optional<std::string> bytes = firstBytes("/proc/self/exe", sizeof(ElfW(Ehdr)));
  if (!bytes || bytes->size() < sizeof(ElfW(Ehdr))) return std::nullopt;
  ElfW(Ehdr) header;
  std::memcpy(&header, bytes->data(), sizeof header);
  return header;
}

// A program for the machine this one runs on, with every program header and every loaded
// segment inside the file, and its loader there. One of the other word size or byte order
// may run beside this one and is not looked into.
std::optional<std::string> whyElfFails(const std::string& path, const std::string& start,
                                       off_t size) {
  const std::optional<ElfW(Ehdr)> own = ownHeader();
  if (!own || start.size() < kMachineFieldEnd) return kNotForHere;
  const int machine = elfMachine(start);
  if (machine != own->e_machine && !runsBeside(own->e_machine, machine)) {
    return "it is a program for another kind of machine: " +
           machineName(machine, static_cast<unsigned char>(start[EI_CLASS]));
  }
  if (start[EI_CLASS] != own->e_ident[EI_CLASS] || start[EI_DATA] != own->e_ident[EI_DATA]) {
    return std::nullopt;
  }
  if (start.size() < sizeof(ElfW(Ehdr))) return kNotForHere;
  ElfW(Ehdr) header;
  std::memcpy(&header, start.data(), sizeof header);
  if ((header.e_type != ET_EXEC && header.e_type != ET_DYN) ||
      header.e_phentsize != sizeof(ElfW(Phdr))) {
    return kNotForHere;
  }
  const std::size_t tableEnd = header.e_phoff + std::size_t{header.e_phnum} * sizeof(ElfW(Phdr));
  if (tableEnd > static_cast<std::size_t>(size)) return "it is a program cut short";
  const std::optional<std::string> table = firstBytes(path, tableEnd);
  if (!table || table->size() < tableEnd) return "it is a program cut short";
  for (int n = 0; n < header.e_phnum; ++n) {
    ElfW(Phdr) part;
    std::memcpy(&part, table->data() + header.e_phoff + n * sizeof part, sizeof part);
    if (part.p_offset + part.p_filesz > static_cast<std::uint64_t>(size)) {
      return "it is a program cut short";
    }
    if (part.p_type != PT_INTERP || part.p_filesz < 2) continue;
    const std::optional<std::string> loader = firstBytes(path, part.p_offset + part.p_filesz);
    if (!loader || loader->size() < part.p_offset + part.p_filesz) {
      return "it is a program cut short";
    }
    const std::string name = loader->substr(part.p_offset, part.p_filesz - 1);
    if (!isExecutableFile(name)) return "its loader " + name + " is missing";
  }
  return std::nullopt;
}

}  // namespace

bool isExecutableFile(const std::string& path) {
  struct stat status {};
  return stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode) &&
         access(path.c_str(), X_OK) == 0;
}

std::optional<std::string> whyProgramCannotStart(const std::string& path) {
  struct stat status {};
  if (stat(path.c_str(), &status) != 0) return "it cannot be found";
  const std::optional<std::string> start = firstBytes(path, kFirstBlock);
  if (!start) return "it cannot be read";
  if (start->starts_with("#!")) {
    return whyInterpreterFails(path, std::string_view(*start).substr(0, start->find('\n')));
  }
  if (start->size() >= sizeof kElfMagic &&
      std::memcmp(start->data(), kElfMagic, sizeof kElfMagic) == 0) {
    return whyElfFails(path, *start, status.st_size);
  }
  // The shell gets any file without a NUL byte in its first block; one that holds other
  // control bytes too is no script anyone wrote, and the shell would only fail on it. The
  // block read above answers both.
  const bool text = std::ranges::none_of(*start, [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte < 32 && std::string_view("\t\n\v\f\r\x1b").find(c) == std::string_view::npos;
  });
  if (text) return std::nullopt;
  return kNotForHere;
}

ProgramRun spawnAndWait(const std::string& path, const std::vector<std::string>& argv,
                        int* exitStatus) {
  // Everything the child needs is made before the fork, so that it allocates nothing.
  std::vector<char*> args = execArguments(argv);
  const std::vector<std::string> shellArgv = shellWords(path, argv);
  std::vector<char*> shellArgs = execArguments(shellArgv);

  // The child reports a failed exec through this pipe; a successful one closes it unwritten.
  int execReport[2];
  if (pipe2(execReport, O_CLOEXEC) != 0) return {ProgramRun::NotStarted, errno};
  pid_t child = fork();
  if (child < 0) {
    const int error = errno;
    close(execReport[0]);
    close(execReport[1]);
    return {ProgramRun::NotStarted, error};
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
  if (exitStatus) *exitStatus = WIFSIGNALED(status) ? 128 + WTERMSIG(status) : WEXITSTATUS(status);
  if (got != static_cast<ssize_t>(sizeof error)) return ProgramRun::Ran;
  if (cannotStartNow(error)) return {ProgramRun::NotStarted, error};
  return ProgramRun::NotExecutable;
}

}  // namespace modemenu
