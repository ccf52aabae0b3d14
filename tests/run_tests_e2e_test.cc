// tools/run-tests, which `make test` runs the suite through, on a small ctest project.

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>

#include "test_support.h"

namespace modemenu {
namespace {

using test::Captured;
using test::exitedWith;
using test::runCaptured;
using test::TempDir;

// Three tests as gtest reports them: one labelled root that skips for lack of root, one
// that skips for another reason, one that passes.
constexpr const char* kProject = R"(cmake_minimum_required(VERSION 3.20)
project(tried NONE)
enable_testing()
add_test(NAME Rooted.Skips COMMAND sh -c
         "echo 'a.cc:1: Skipped'; echo 'needs root to make another user'; echo '[  SKIPPED ] x'")
add_test(NAME Plain.Skips COMMAND sh -c
         "echo 'a.cc:2: Skipped'; echo 'no tmpfs mounts here'; echo '[  SKIPPED ] x'")
add_test(NAME Plain.Passes COMMAND true)
set_tests_properties(Rooted.Skips Plain.Skips PROPERTIES SKIP_REGULAR_EXPRESSION "SKIPPED")
set_tests_properties(Rooted.Skips PROPERTIES LABELS root)
)";

TEST(RunTestsE2e, GivesALineATestAndCountsTheRootTestsThatSkippedWithTheirReasons) {
  TempDir project;
  project.write("CMakeLists.txt", kProject);
  const std::string build = (project.path() / "build").string();
  const Captured configured =
      runCaptured(CMAKE_COMMAND, {"-S", project.path().string(), "-B", build});
  ASSERT_TRUE(exitedWith(configured.status, 0)) << configured.err;

  const Captured run = runCaptured(MODEMENU_SOURCE_DIR "/tools/run-tests", {build});
  EXPECT_TRUE(exitedWith(run.status, 0)) << run.out << run.err;
  EXPECT_EQ(run.out.find("Start"), std::string::npos) << run.out;
  for (const char* line : {R"(\n[0-9]/3  Passed  [0-9.]+ s  Plain\.Passes\n)",
                           R"(\n[0-9]/3  Skipped  [0-9.]+ s  Rooted\.Skips\n)"}) {
    EXPECT_TRUE(std::regex_search(run.out, std::regex(line))) << line << "\n" << run.out;
  }
  const std::string closing = "\n1 test skipped for lack of root; as root they run. The reasons:\n"
                              "      1 needs root to make another user\n";
  ASSERT_GE(run.out.size(), closing.size());
  EXPECT_EQ(run.out.substr(run.out.size() - closing.size()), closing) << run.out;
}

}  // namespace
}  // namespace modemenu
