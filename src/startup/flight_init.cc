#include "startup/flight_init.h"

#include <unistd.h>

#include <vector>

#include "console/disk/disk.h"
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

// Writes the seven area files, each whole or not at all, through the disk's own durable
// steps; none is written over a file that has come to its name meanwhile. On a failure
// those already made are removed again and the failure is thrown.
void writeAreaFiles() {
  const Disk disk;
  std::vector<std::string> made;
  try {
    for (int area = 1; area <= kAreaCount; ++area) {
      const std::string name = submenuFileName(area);
      disk.create(disk.targetForWriting(name), emptyAreaBytes(area));
      made.push_back(name);
    }
  } catch (const Failure&) {
    for (const std::string& each : made) ::unlink(each.c_str());
    throw;
  }
}

}  // namespace

int initFlightDirectory(const std::string& directory, std::string& out, std::string& err) {
  const bool here = directory == ".";
  const std::string place = here ? "the current directory" : directory;
  try {
    enterDirectory(directory);
  } catch (const Failure& failure) {
    const bool making = failure.operation() == Operation::Write;
    err += "modemenu: cannot " + std::string(making ? "make " : "enter ") + directory + ": " +
           failure.reason() + '\n';
    return 1;
  }
  if (const std::vector<std::string> present = areaFilesPresent(); !present.empty()) {
    err += "modemenu: " + place + " already holds " + joined(present) +
           "; --init writes nothing where an area file is\n";
    return 1;
  }
  try {
    writeAreaFiles();
  } catch (const Failure& failure) {
    err += "modemenu: cannot write " + failure.file() + " in " + place + ": " + failure.reason() +
           '\n';
    return 1;
  }
  out += "Made SUBMENU1.DAT to SUBMENU7.DAT in " + place +
         ":\nseven areas, \"MENU AREA 1\" to \"MENU AREA 7\", every entry empty.\n"
         "Next: put the host's mode files (NAME.MOD) and the host, FS4 (or FS3), there,\n"
         "check them with 'modemenu --check" + (here ? "" : " " + directory) +
         "', and run modemenu there;\nits editor (F9) fills the entries.\n";
  return 0;
}

}  // namespace modemenu
