// Every switch over the causes of failures names each cause: one added without its text on
// the failure screens, or without its words for stderr, fails the build rather than falling
// through to the general line. Each such source file is compiled as the build compiles it,
// beside a copy of failure.h that holds one cause more.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "test_support.h"

namespace modemenu {
namespace {

namespace fs = std::filesystem;

// The build's command for `source`, from its compile_commands.json, as a shell runs it.
std::string compileCommandFor(const fs::path& source) {
  const std::string commands =
      test::readFile(fs::path(MODEMENU_BUILD_DIR) / "compile_commands.json");
  const std::string key = "\"command\": \"";
  const std::size_t file = commands.find("\"file\": \"" + source.string() + "\"");
  const std::size_t begin = commands.rfind(key, file);
  const std::size_t end = commands.rfind("\",", file);
  if (file == std::string::npos || begin == std::string::npos || end < begin) return {};
  std::string command;
  for (std::size_t at = begin + key.size(); at < end; ++at) {
    if (commands[at] == '\\') ++at;  // JSON's escapes: \" and \\ here
    command += commands[at];
  }
  return command;
}

// `command` with its output file given up: only the compiler's verdict is wanted.
std::string checkOnly(std::string command) {
  const std::size_t output = command.find(" -o ");
  const std::size_t after = command.find(' ', output + 4);
  if (output == std::string::npos || after == std::string::npos) return command;
  return command.replace(output, after - output, " -fsyntax-only");
}

// The sources that switch over causes.
std::vector<fs::path> sourcesWithCauseSwitches() {
  std::vector<fs::path> sources;
  for (const auto& file : fs::recursive_directory_iterator(fs::path(MODEMENU_SOURCE_DIR) / "src")) {
    if (file.path().extension() == ".cc" &&
        test::readFile(file.path()).find("case Cause::") != std::string::npos) {
      sources.push_back(file.path());
    }
  }
  return sources;
}

TEST(CauseSwitches, ACauseWithoutItsTextFailsTheBuild) {
  test::TempDir dir;
  const fs::path header = fs::path(MODEMENU_SOURCE_DIR) / "src/console/failure.h";
  std::string text = test::readFile(header);
  const std::string last = "  OutOfRange,";
  ASSERT_NE(text.find(last), std::string::npos) << "the last cause has moved";
  text.replace(text.find(last), last.size(), last + "\n  AddedWithoutItsText,");
  fs::create_directories(dir.path() / "console");
  std::ofstream(dir.path() / "console/failure.h") << text;

  const std::vector<fs::path> sources = sourcesWithCauseSwitches();
  ASSERT_GE(sources.size(), 2u) << "the failure screens and the failure's own words";
  for (const fs::path& source : sources) {
    SCOPED_TRACE(source.string());
    std::string command = compileCommandFor(source);
    ASSERT_FALSE(command.empty()) << "no compile command";
    command = checkOnly(command);
    command.insert(command.find(' '), " -I" + dir.path().string());
    const test::Captured built = test::runCaptured("/bin/sh", {"-c", command + " 2>&1"});
    EXPECT_FALSE(test::exitedWith(built.status, 0)) << "built with a cause it does not name";
    EXPECT_NE(built.out.find("AddedWithoutItsText"), std::string::npos) << built.out;
  }
}

}  // namespace
}  // namespace modemenu
