#include "console/disk/disk.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <new>
#include <optional>
#include <utility>

#include "console/disk/attributes.h"
#include "console/disk/file_io.h"
#include "console/disk/in_place.h"
#include "console/disk/locks.h"
#include "console/disk/names.h"
#include "console/disk/resolver.h"
#include "console/disk/rewrite_record.h"
#include "console/disk/temporary.h"

namespace modemenu {

using namespace diskio;

// ---------------------------------------------------------------------------------------
// The target

WriteTarget::WriteTarget(std::string name, int directory, std::string entry)
    : name_(std::move(name)), directory_(directory), entry_(std::move(entry)) {}

WriteTarget::WriteTarget(WriteTarget&& other) noexcept
    : name_(std::move(other.name_)),
      directory_(std::exchange(other.directory_, -1)),
      entry_(std::move(other.entry_)),
      exists_(other.exists_),
      device_(other.device_),
      inode_(other.inode_),
      locked_(other.locked_) {}

WriteTarget::~WriteTarget() {
  if (directory_ >= 0) ::close(directory_);
}

int WriteTarget::openFile(int flags, Operation operation, bool sameFile) const {
  FileDescriptor fd(::openat(directory_, entry_.c_str(), flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (!fd.valid()) {
    // A link put in the file's place since is not followed.
    if (errno == ELOOP) throw Failure(operation, name_, Cause::FileReplaced);
    throw Failure(operation, name_, errno);
  }
  const struct stat status = statusOf(name_, operation, fd.get());
  if (!S_ISREG(status.st_mode)) throw Failure(operation, name_, Cause::NotAFile);
  if (sameFile && (status.st_dev != device_ || status.st_ino != inode_)) {
    throw Failure(operation, name_, Cause::FileReplaced);
  }
  return fd.release();
}

// ---------------------------------------------------------------------------------------
// The disk's operations

void Disk::testOpens(std::string_view name) const {
  off_t size = 0;
  const FileDescriptor fd(openRegularFile(name, size));
}

int Disk::openSharedForReading(std::string_view name, off_t& size) const {
  FileDescriptor fd(openRegularFile(name, size));
  // A lock held for longer, from outside or by a stopped copy, does not stop the read:
  // the record of an unfinished rewrite keeps even an unlocked read whole.
  if (!saving_) {
    auto deadline = groupDeadline_.value_or(waits_->now() + kReadLockWait);
    lockFile(fd.get(), LOCK_SH, deadline, name, *waits_, LockWaits::For::Read);
  }
  return fd.release();
}

std::string Disk::read(std::string_view name) const {
  off_t size = 0;
  const FileDescriptor fd(openSharedForReading(name, size));
  // The size is a hint: the read follows the file however its holder left it.
  return readAll(name, fd.get(), size);
}

std::string Disk::readFront(std::string_view name,
                            const std::function<bool(std::string_view)>& enough) const {
  constexpr std::size_t kFirstPiece = 4 << 10;
  off_t size = 0;
  const FileDescriptor fd(openSharedForReading(name, size));
  if (size > kReadLimit) failTooLarge(name, size);
  try {
    // One byte of room beyond the size, as readAll has it: a short read has met the end.
    const std::size_t room = static_cast<std::size_t>(size) + 1;
    std::string bytes;
    for (std::size_t piece = kFirstPiece;; piece *= 2) {
      const std::size_t wanted = std::min(room - bytes.size(), piece);
      // A file that grew since it was opened is followed as read() follows it.
      if (wanted == 0) return readAll(name, fd.get(), size);
      // Room for the whole file once the first piece is not enough, so that no later piece
      // moves the bytes before it.
      bytes.reserve(bytes.empty() ? wanted : room);
      const bool ended = readOnto(bytes, fd.get(), wanted, name) < wanted;
      if (!ended && !enough(bytes)) continue;
      if (ended) {
        if (const std::string_view reads = bytesReadFrom(bytes); reads.size() != bytes.size()) {
          return std::string(reads);
        }
      } else if (endsInRecord(fd.get(), size)) {
        return readAll(name, fd.get(), size);
      }
      return bytes;
    }
  } catch (const std::bad_alloc&) {
    throw Failure(Operation::Read, name, ENOMEM);
  }
}

Disk::ReadGroup::ReadGroup(const Disk& disk) : disk_(disk) {
  if (disk.groupDeadline_) return;
  disk.groupDeadline_ = disk.waits_->now() + kReadGroupWait;
  owner_ = true;
}

Disk::ReadGroup::~ReadGroup() {
  if (owner_) disk_.groupDeadline_.reset();
}

WriteTarget Disk::targetForWriting(std::string_view name) const {
  const std::optional<std::string> entry = resolveName(Operation::Open, name);
  FileDescriptor here(::open(".", O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (!here.valid()) throw Failure(Operation::Open, name, errno);
  if (!entry) {
    if (::faccessat(here.get(), ".", W_OK | X_OK, AT_EACCESS) != 0) {
      throw Failure(Operation::Open, name, errno);
    }
    return WriteTarget(std::string(name), here.release(), std::string(name));
  }
  Place place = Resolver(name).follow(std::move(here), *entry);
  if (!place.status) throw Failure(Operation::Open, name, ENOENT);
  const struct stat& status = *place.status;
  if (!S_ISREG(status.st_mode)) throw Failure(Operation::Open, name, Cause::NotAFile);
  // A file without its owner's write bit is read-only, whoever runs the program.
  if (!(status.st_mode & S_IWUSR)) throw Failure(Operation::Open, name, Cause::ReadOnly);
  WriteTarget target(std::string(name), place.directory.release(), std::move(place.entry));
  // Whether the user may write it: opening it so is the proof. Another copy's save may have
  // put a new file at the entry since it was resolved; that one is the target.
  const FileDescriptor writable(target.openFile(O_WRONLY, Operation::Open, false));
  const struct stat opened = statusOf(name, Operation::Open, writable.get());
  target.exists_ = true;
  target.device_ = opened.st_dev;
  target.inode_ = opened.st_ino;
  return target;
}

void Disk::writeNew(const WriteTarget& target, std::string_view bytes, unsigned flags) const {
  const std::string_view name = target.name();
  Temporary temporary(*calls_, target.directory_, firstSaveIn(target.directory_));
  if (!temporary.made()) throw Failure(Operation::Write, name, temporary.error());
  if (::fchmod(temporary.fd(), creationMode()) != 0) throw Failure(Operation::Write, name, errno);
  writeAllAt(*calls_, name, temporary.fd(), bytes, 0);
  if (!temporary.putInPlaceOf(name, target.entry_, flags)) {
    throw Failure(Operation::Write, name, EACCES);
  }
}

void Disk::create(const WriteTarget& target, std::string_view bytes) const {
  if (target.exists_) throw Failure(Operation::Write, target.name(), EEXIST);
  writeNew(target, bytes, RENAME_NOREPLACE);
}

void Disk::replace(const WriteTarget& target, std::string_view bytes) const {
  const std::string_view name = target.name();
  // Whatever another copy put at the entry of a new file meanwhile is replaced; the rename
  // never follows a link there.
  if (!target.exists_) return writeNew(target, bytes, 0);
  // Opened for reading too where it may be, to see an unfinished earlier rewrite.
  FileDescriptor old;
  try {
    old = FileDescriptor(target.openFile(O_RDWR, Operation::Write, target.locked_));
  } catch (const Failure& failure) {
    if (failure.error() != EACCES) throw;
    old = FileDescriptor(target.openFile(O_WRONLY, Operation::Write, target.locked_));
  }
  const struct stat status = statusOf(name, Operation::Write, old.get());
  // Another name for the same file would lose it in a rename: write into the file itself.
  // So too where a new file could not be given the old one's owner and group, or the
  // directory takes no new file: then no temporary file is made at all.
  const bool renameKeepsIt = status.st_nlink == 1 && mayGiveOwnerAndGroup(status) &&
                             ::faccessat(target.directory_, ".", W_OK | X_OK, AT_EACCESS) == 0;
  if (renameKeepsIt) {
    Temporary temporary(*calls_, target.directory_, firstSaveIn(target.directory_));
    if (temporary.made() && keepAttributes(temporary.fd(), old.get(), status)) {
      writeAllAt(*calls_, name, temporary.fd(), bytes, 0);
      if (temporary.putInPlaceOf(name, target.entry_)) return;
    }
  }
  const std::size_t size =
      finishEarlierRewrite(*calls_, old, name, static_cast<std::size_t>(status.st_size));
  rewriteInPlace(*calls_, old, name, bytes, size);
}

void enterDirectory(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  Resolver resolver(path);
  Place place = resolver.placeOf(path);
  if (!place.status) {
    if (::mkdirat(place.directory.get(), place.entry.c_str(), 0777) != 0 && errno != EEXIST) {
      throw Failure(Operation::Write, path, errno);
    }
    place = resolver.placeOf(path);
  }
  if (!place.status) throw Failure(Operation::Open, path, ENOENT);
  if (!S_ISDIR(place.status->st_mode)) throw Failure(Operation::Open, path, ENOTDIR);
  if (::fchdir(place.object.get()) != 0) throw Failure(Operation::Open, path, errno);
}

bool Disk::firstSaveIn(int directory) const {
  struct stat status;
  if (::fstat(directory, &status) != 0) return false;
  const std::pair<dev_t, ino_t> identity{status.st_dev, status.st_ino};
  if (std::ranges::find(sweptDirectories_, identity) != sweptDirectories_.end()) return false;
  sweptDirectories_.push_back(identity);
  return true;
}

namespace {

// The target of a save: a file that is not there, or is no file, fails as its reading again
// would; a file that may not be written or a link not followed fails as its opening.
WriteTarget saveTarget(const Disk& disk, std::string_view file) {
  try {
    return disk.targetForWriting(file);
  } catch (const Failure& failure) {
    if (failure.error() == ENOENT) throw Failure(Operation::Read, file, ENOENT);
    if (failure.cause() == Cause::NotAFile) throw Failure(Operation::Read, file, Cause::NotAFile);
    throw;
  }
}

}  // namespace

Disk::SaveLock::SaveLock(Disk& disk, std::string_view file)
    : disk_(disk), target_(saveTarget(disk, file)), fd_(-1) {
  if (disk_.saving_) throw Failure(Operation::Lock, file, EDEADLK);
  if (!target_.exists_) throw Failure(Operation::Read, file, ENOENT);
  auto deadline = disk_.waits_->now() + kSaveLockWait;
  for (;;) {
    FileDescriptor fd(::openat(target_.directory_, target_.entry_.c_str(),
                               O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!fd.valid()) throw Failure(Operation::Read, file, errno);
    const struct stat status = statusOf(file, Operation::Read, fd.get());
    if (!S_ISREG(status.st_mode)) throw Failure(Operation::Read, file, Cause::NotAFile);
    const Locked locked =
        lockFile(fd.get(), LOCK_EX, deadline, file, *disk_.waits_, LockWaits::For::Save);
    if (locked == Locked::NotInTime) throw Failure(Operation::Lock, file, Cause::LockNotHadInTime);
    // Another copy may have replaced the file while this one waited: lock the new one.
    struct stat named;
    if (locked == Locked::Yes &&
        (::fstatat(target_.directory_, target_.entry_.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0 ||
         !sameFile(named, status))) {
      if (disk_.waits_->now() >= deadline) {
        throw Failure(Operation::Lock, file, Cause::LockNotHadInTime);
      }
      continue;
    }
    target_.device_ = status.st_dev;
    target_.inode_ = status.st_ino;
    target_.locked_ = true;
    fd_ = fd.release();
    break;
  }
  disk_.saving_ = true;
}

Disk::SaveLock::~SaveLock() {
  if (fd_ >= 0) ::close(fd_);
  disk_.saving_ = false;
}

std::string Disk::SaveLock::read() const { return readAll(target_.name(), fd_); }

}  // namespace modemenu
