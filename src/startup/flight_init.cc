#include "startup/flight_init.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "console/disk/disk.h"
#include "console/write_all.h"
#include "menufiles/submenu_file.h"

namespace modemenu {
namespace {

// An area file as the editor leaves it once every entry is deleted.
std::string emptyAreaBytes(int area) {
  Submenu empty;
  empty.title = "MENU AREA " + std::to_string(area);
  for (ModeEntry& entry : empty.entries) entry.modeFileName = DELETED_MARKER;
  return areaFileBytes(submenuFileName(area), empty);
}

std::string reason() { return std::strerror(errno); }

// Writes `bytes` as the new file `name`, whole or not at all: into a temporary file first,
// linked under its name only once complete, which also fails where the name is taken.
bool writeNewFile(const std::string& name, const std::string& bytes, std::string& why) {
  std::string temporary = name + ".XXXXXX";
  const int fd = mkstemp(temporary.data());
  if (fd < 0) {
    why = reason();
    return false;
  }
  const mode_t mask = umask(0);
  umask(mask);
  bool written = fchmod(fd, 0666 & ~mask) == 0 && writeAll(fd, bytes) && fsync(fd) == 0;
  if (!written) why = reason();
  if (close(fd) != 0 && written) {
    why = reason();
    written = false;
  }
  if (written && link(temporary.c_str(), name.c_str()) != 0) {
    why = reason();
    written = false;
  }
  unlink(temporary.c_str());
  return written;
}

// The area files that are there already, as the directory spells them.
std::vector<std::string> areaFilesPresent() {
  std::vector<std::string> present;
  for (int area = 1; area <= kAreaCount; ++area) {
    for (std::string& found : entriesIgnoringCase(submenuFileName(area))) {
      present.push_back(std::move(found));
    }
  }
  return present;
}

std::string joined(const std::vector<std::string>& names) {
  std::string text;
  for (const std::string& name : names) text += (text.empty() ? "" : ", ") + name;
  return text;
}

}  // namespace

int initFlightDirectory(const std::string& directory, std::string& out, std::string& err) {
  const bool here = directory == ".";
  const std::string place = here ? "the current directory" : directory;
  if (mkdir(directory.c_str(), 0777) != 0 && errno != EEXIST) {
    err += "modemenu: cannot make " + directory + ": " + reason() + '\n';
    return 1;
  }
  if (chdir(directory.c_str()) != 0) {
    err += "modemenu: cannot enter " + directory + ": " + reason() + '\n';
    return 1;
  }
  if (const std::vector<std::string> present = areaFilesPresent(); !present.empty()) {
    err += "modemenu: " + place + " already holds " + joined(present) +
           "; --init writes nothing where an area file is\n";
    return 1;
  }
  std::vector<std::string> made;
  for (int area = 1; area <= kAreaCount; ++area) {
    const std::string name = submenuFileName(area);
    std::string why;
    if (!writeNewFile(name, emptyAreaBytes(area), why)) {
      for (const std::string& each : made) unlink(each.c_str());
      err += "modemenu: cannot write " + name + " in " + place + ": " + why + '\n';
      return 1;
    }
    made.push_back(name);
  }
  out += "Made SUBMENU1.DAT to SUBMENU7.DAT in " + place +
         ":\nseven areas, \"MENU AREA 1\" to \"MENU AREA 7\", every entry empty.\n"
         "Next: put the host's mode files (NAME.MOD) and the host, FS4 (or FS3), there,\n"
         "check them with 'modemenu --check" + (here ? "" : " " + directory) +
         "', and run modemenu there;\nits editor (F9) fills the entries.\n";
  return 0;
}

}  // namespace modemenu
