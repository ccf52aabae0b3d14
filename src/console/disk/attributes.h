#pragma once

#include <sys/stat.h>

namespace modemenu::diskio {

// The permission bits a new file gets under the umask.
mode_t creationMode();

// Gives the temporary file behind `fd` the owner, group, extended attributes and permission
// bits of the file behind `source`, whose status is `old`. False when any of them cannot be
// given. The owner goes first, as a change of owner clears the set-id bits; the bits go
// last, as setting an access ACL sets the group bits.
bool keepAttributes(int fd, int source, const struct stat& old);

// Whether the user running the program may give a new file the owner and group of `old`,
// so that a rename keeps them.
bool mayGiveOwnerAndGroup(const struct stat& old);

}  // namespace modemenu::diskio
