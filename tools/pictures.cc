// Writes the pictures of the README from the program itself: the real screens, run on the
// script terminal over a copy of the demo flight directory, each saved as an SVG file.
//
//   modemenu_pictures DEMO_DIRECTORY OUTPUT_DIRECTORY

#include <filesystem>
#include <fstream>
#include <iostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "screens/script_run.h"
#include "svg_picture.h"
#include "temp_dir.h"

namespace fs = std::filesystem;
using namespace modemenu;

namespace {

struct Picture {
  const char* file;
  const char* title;
  std::vector<int> functionKeys;  // pressed from the main menu on
};

// AUTOLAND, the eighth mode of the second area, has no mode file in the demo.
const Picture kPictures[] = {
    {"main-menu.svg", "The main menu", {}},
    {"submenu.svg", "The submenu screen of the second area", {2}},
    {"entry-editor.svg", "The entry editor of the first area", {9, 1}},
    {"mode-missing.svg", "The screen for a mode file that does not exist", {2, 8}},
};

// The screen the program shows once it has taken every key and waits for the next, over a
// fresh copy of the demo directory.
std::string drawPicture(const Picture& picture, const fs::path& demo) {
  const test::TempDir copy;
  fs::copy(demo, copy.path(), fs::copy_options::recursive);
  ScriptRun run;
  run.terminal.setExecutePrograms(false);
  for (int key : picture.functionKeys) run.terminal.feedFunctionKey(key);
  run.run();
  return svgPicture(run.screen(), picture.title);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: " << argv[0] << " DEMO_DIRECTORY OUTPUT_DIRECTORY\n";
    return 2;
  }
  const fs::path demo = fs::absolute(argv[1]);
  const fs::path output = fs::absolute(argv[2]);
  try {
    fs::create_directories(output);
    for (const Picture& picture : kPictures) {
      const fs::path file = output / picture.file;
      std::ofstream out(file, std::ios::binary | std::ios::trunc);
      out << drawPicture(picture, demo);
      if (!out.flush()) throw std::runtime_error("cannot write " + file.string());
    }
  } catch (const std::exception& error) {
    std::cerr << "modemenu_pictures: " << error.what() << "\n";
    return 1;
  }
  return 0;
}
