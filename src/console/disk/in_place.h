#pragma once

#include <cstddef>
#include <string_view>

#include "console/disk/disk_calls.h"
#include "console/disk/file_descriptor.h"

namespace modemenu::diskio {

// Rewrites the target in its own place: space for every byte is reserved first, so a full
// disk fails the save before anything is written; the new bytes are then recorded after the
// file's end and flushed, written over the old ones and the record cut off. So the file
// reads as its old bytes until the record is complete and as the new ones from then on,
// whatever moment the program is stopped at (see recordOf).
void rewriteInPlace(DiskCalls& calls, const FileDescriptor& fd, std::string_view name,
                    std::string_view bytes, std::size_t oldSize);

// A file that an earlier rewrite left unfinished is first made to hold, in its place, the
// bytes it reads as, so that the record of the next rewrite can go after its end.
// Gives the file's size from then on.
std::size_t finishEarlierRewrite(DiskCalls& calls, const FileDescriptor& fd,
                                 std::string_view name, std::size_t size);

}  // namespace modemenu::diskio
