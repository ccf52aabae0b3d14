// The pictures tool end to end: the committed pictures are the ones the program draws now.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "flight.h"

namespace modemenu {
namespace {

namespace fs = std::filesystem;
using test::Captured;
using test::exitedWith;
using test::readFile;
using test::runCaptured;
using test::TempDir;

TEST(PicturesE2e, TheCommittedPicturesAreThoseTheProgramDrawsNow) {
  TempDir out;
  const fs::path source = MODEMENU_SOURCE_DIR;
  // The tool draws into a temporary directory, so the committed pictures stay as they are and can
  // serve as the expected side below.
  const Captured run =
      runCaptured(MODEMENU_PICTURES, {(source / "demo").string(), out.path().string()});
  ASSERT_TRUE(exitedWith(run.status, 0)) << run.err;
  for (const char* name : {"main-menu.svg", "submenu.svg", "entry-editor.svg",
                           "mode-missing.svg"}) {
    SCOPED_TRACE(name);
    const std::string drawn = out.read(name);
    // An empty drawing fails here, even if the committed file were empty too and the comparison
    // below held.
    EXPECT_EQ(drawn.substr(0, 4), "<svg");
    EXPECT_EQ(drawn, readFile(source / "docs/images" / name))
        << "the pictures have drifted from the program: run `make pictures`";
  }
  // Equality alone would also pass if both sides lacked the same content, so these two checks look
  // inside the new drawing.
  EXPECT_NE(out.read("main-menu.svg").find(">F1:   TRAINING CIRCUITS</text>"), std::string::npos);
  EXPECT_NE(out.read("mode-missing.svg").find("#AA0000"), std::string::npos);
}

}  // namespace
}  // namespace modemenu
