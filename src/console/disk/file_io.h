#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>

#include "console/disk/disk_calls.h"
#include "console/disk/file_descriptor.h"

namespace modemenu::diskio {

// A descriptor of the regular file `name` stands for, opened for reading without blocking
// on a pipe or device; `size` is set to its length. The exact name is tried first by opening
// it; the directory is read only when no entry has it. A link is followed only as the link
// rule allows (see Resolver), as a write follows it.
FileDescriptor openRegularFile(std::string_view name, off_t& size);

// The whole file behind `fd` from its start, `size` bytes long when opened, in one buffer
// sized from that length, as the record an unfinished rewrite left holds it; one over the
// read limit fails (also when it grows past it meanwhile).
std::string readAll(std::string_view name, int fd, off_t size);
std::string readAll(std::string_view name, int fd);

// Reads up to `count` more bytes of `fd` onto the end of `bytes`, at the offset of its size,
// into room that is not zero-filled first where the library allows it; gives how many came.
std::size_t readOnto(std::string& bytes, int fd, std::size_t count, std::string_view name);

// Whether the file behind `fd`, `size` bytes long, ends as the record of a rewrite ends.
bool endsInRecord(int fd, off_t size);

// Fails the read of `name` as too large, giving its size where known and the limit.
[[noreturn]] void failTooLarge(std::string_view name, std::optional<off_t> size);

// Writes every byte at `offset`, through short writes and interruptions.
void writeAllAt(DiskCalls& calls, std::string_view name, int fd, std::string_view bytes,
                off_t offset);

// fsync through interruptions; the errno of a failure, or 0.
int syncFully(DiskCalls& calls, int fd);
void requireSynced(DiskCalls& calls, std::string_view name, int fd);

}  // namespace modemenu::diskio
