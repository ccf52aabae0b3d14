// Every switch over the causes of failures names each cause: one added without its text on
// the failure screens, or without its words for stderr, fails the build rather than falling
// through to the general line. Each such source file is compiled as the build compiles it,
// beside a copy of failure.h that holds one cause more.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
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
  const std::regex entry("\"command\": \"((?:[^\"\\\\]|\\\\.)*)\",\\s*\"file\": \"" +
                         source.string() + "\"");
  std::smatch match;
  if (!std::regex_search(commands, match, entry)) return {};
  return std::regex_replace(match[1].str(), std::regex("\\\\(.)"), "$1");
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
    command = std::regex_replace(command, std::regex(" -o \\S+"), " -fsyntax-only");
    command.insert(command.find(' '), " -I" + dir.path().string());
    const test::Captured built = test::runCaptured("/bin/sh", {"-c", command + " 2>&1"});
    EXPECT_FALSE(test::exitedWith(built.status, 0)) << "built with a cause it does not name";
    EXPECT_NE(built.out.find("AddedWithoutItsText"), std::string::npos) << built.out;
  }
}

}  // namespace
}  // namespace modemenu
