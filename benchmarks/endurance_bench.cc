// The main menu over an area file whose title is many megabytes long: the title wraps and
// scrolls through the text window, the menu still comes up, and the time grows in line with
// the title's size (the fitted complexity should read N).

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "console/console.h"
#include "console/terminal/script_terminal.h"
#include "menufiles/submenu_file.h"
#include "startup/session.h"

namespace modemenu {
namespace {

namespace fs = std::filesystem;

// A fresh directory holding seven areas, the first with a title of `bytes` bytes.
class HugeTitleDirectory {
 public:
  explicit HugeTitleDirectory(std::size_t bytes) : previous_(fs::current_path()) {
    std::string pattern = (fs::temp_directory_path() / "modemenu-bench-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
    fs::current_path(path_);
    for (int area = 1; area <= 7; ++area) {
      std::ofstream out(submenuFileName(area), std::ios::binary);
      // A title of letters and blanks, in words as a hand-edited title might hold.
      std::string title = area == 1 ? std::string(bytes, 'T') : "AREA " + std::to_string(area);
      for (std::size_t at = 7; at < title.size(); at += 8) title[at] = ' ';
      out << title << "\r\n";
      for (int k = 1; k <= 9; ++k) out << "M" << k << "\r\nDESCRIPTION\r\n";
    }
  }
  ~HugeTitleDirectory() {
    std::error_code ignored;
    fs::current_path(previous_, ignored);
    fs::remove_all(path_, ignored);
  }

 private:
  fs::path previous_;
  fs::path path_;
};

void BM_MainMenuUnderAHugeTitle(benchmark::State& state) {
  const std::size_t bytes = static_cast<std::size_t>(state.range(0)) << 20;
  HugeTitleDirectory directory(bytes);
  for (auto _ : state) {
    ScriptTerminal terminal;
    Console console(terminal, "");
    Session session(console, settingsFromCommandTail(console.commandTail()));
    try {
      runScreens(session, setUpProfile(session));
    } catch (const ScriptTerminal::Exhausted&) {
    }
    // The menu waits for a key with its last line drawn.
    std::string lastLine = console.screen().rowBytes(23).substr(24, 17);
    if (lastLine != "F10:  EXIT TO DOS") state.SkipWithError("the main menu did not come up");
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_MainMenuUnderAHugeTitle)
    ->Arg(4)->Arg(16)->Arg(64)
    ->Unit(benchmark::kMillisecond)
    ->Complexity();

}  // namespace
}  // namespace modemenu
