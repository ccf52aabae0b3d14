// The two halves of tools/power-cut-loop, on the program's own disk layer:
//   modemenu_power_cut save DIR LOG FIRST   saves SUBMENU1.DAT's title in DIR over and over,
//                                           "TITLE n" from n = FIRST + 1, and after each save
//                                           reported done appends n to LOG and flushes it
//   modemenu_power_cut read DIR             prints the n of the title SUBMENU1.DAT reads as,
//                                           or "torn: why" where it does not read as an area
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <string_view>

#include "console/disk/disk.h"
#include "console/failure.h"
#include "menufiles/submenu_file.h"

namespace {

using namespace modemenu;

constexpr std::string_view kTitle = "TITLE ";
constexpr const char* kArea = "SUBMENU1.DAT";

int saveForEver(const char* log, long first) {
  const int fd = ::open(log, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return 2;
  Disk disk;
  for (long n = first + 1;; ++n) {
    try {
      saveTitle(disk, kArea, std::string(kTitle) + std::to_string(n));
    } catch (const Failure&) {
      continue;  // a failed save is not reported done: nothing to check
    }
    const std::string line = std::to_string(n) + "\n";
    if (::write(fd, line.data(), line.size()) != static_cast<ssize_t>(line.size())) return 2;
    ::fsync(fd);
  }
}

int readTitle() {
  try {
    const std::string title = readSubmenu(Disk(), kArea).title;
    std::printf("%s\n", title.starts_with(kTitle) ? title.substr(kTitle.size()).c_str() : "0");
  } catch (const Failure& failure) {
    std::printf("torn: %s\n", failure.what());
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string_view mode = argc > 2 ? argv[1] : "";
  if (mode.empty() || ::chdir(argv[2]) != 0) {
    std::fprintf(stderr, "usage: %s save DIR LOG FIRST | read DIR\n", argv[0]);
    return 2;
  }
  if (mode == "save" && argc == 5) return saveForEver(argv[3], std::stol(argv[4]));
  if (mode == "read" && argc == 3) return readTitle();
  std::fprintf(stderr, "usage: %s save DIR LOG FIRST | read DIR\n", argv[0]);
  return 2;
}
