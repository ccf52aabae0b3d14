// One rule of trust for all the program reads, writes and runs, tried as the attacks on a
// shared directory make it: another user, made for the test, plants a link or a program in
// a sticky directory that root runs the menu in, where the kernel's own protection of links
// may be off. A link of that user is followed for nothing (a read, the mode-file test, a
// write, --list, --check, the directory of --init), and that user's host is not run; the
// same links are followed where the rule trusts them.

#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "console/disk/disk.h"
#include "startup/flight_init.h"
#include "startup/flight_report.h"
#include "test_support.h"

namespace modemenu {
namespace {

namespace fs = std::filesystem;
using test::TempDir;
using Outcome = ScriptOutcome;

const std::string kSecret = "TOP SECRET\r\n";
const char* const kRefusedLink = "a symbolic link on the way belongs to another user";

// What a case finds: empty where the program did as the rule says, else what went wrong.
using Attempt = std::function<std::string(const fs::path& secret)>;

// The reason of the failure `step` ends in, or "no failure".
std::string failureOf(const std::function<void()>& step) {
  try {
    step();
  } catch (const Failure& failure) {
    return failure.reason();
  }
  return "no failure";
}

std::string refused(const std::string& what, const std::string& reason) {
  return reason == kRefusedLink ? "" : what + ": " + reason;
}

std::string contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos ? "" : "\"" + text + "\" lacks \"" + part + "\"";
}

struct TrustCase {
  const char* name;
  // The entry the other user plants: a link to the secret file, or to its directory.
  const char* link;
  bool toDirectory = false;
  Attempt attempt;
};

const TrustCase kCases[] = {
    {"a read", "SUBMENU1.DAT", false,
     [](const fs::path&) {
       return refused("read", failureOf([] { Disk().read("SUBMENU1.DAT"); }));
     }},
    {"the mode-file test", "SPY.MOD", false,
     [](const fs::path&) {
       return refused("test", failureOf([] { Disk().testOpens("SPY.MOD"); }));
     }},
    {"a write", "SUBMENU1.DAT", false,
     [](const fs::path&) {
       return refused("write", failureOf([] { Disk().targetForWriting("SUBMENU1.DAT"); }));
     }},
    {"--list", "SUBMENU1.DAT", false,
     [](const fs::path&) {
       std::string out, err;
       listFlightDirectory(out, err);
       if (out.find("TOP SECRET") != std::string::npos) return std::string("listed the secret");
       return contains(err, std::string("SUBMENU1.DAT does not read whole: ") + kRefusedLink);
     }},
    {"--check", "SUBMENU1.DAT", false,
     [](const fs::path&) {
       std::string out;
       checkFlightDirectory(out);
       return contains(out, std::string("SUBMENU1.DAT: does not read: ") + kRefusedLink);
     }},
    {"--init", "FLIGHT", true,
     [](const fs::path& secret) {
       std::string out, err;
       const fs::path back = fs::current_path();
       const int status = initFlightDirectory("FLIGHT", out, err);
       fs::current_path(back);
       if (status == 0 || fs::exists(secret.parent_path() / "SUBMENU1.DAT")) {
         return std::string("wrote into the root-only directory");
       }
       return contains(err, std::string("cannot enter FLIGHT: ") + kRefusedLink);
     }},
};

void PrintTo(const TrustCase& c, std::ostream* out) { *out << c.name; }

class SharedDirectoryOfRoot : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!test::runningAsRoot()) GTEST_SKIP() << "the other user's entries need root to plant";
    if (!other.made()) GTEST_SKIP() << "no user could be made (useradd)";
    fs::create_directory(secrets);
    fs::permissions(secrets, fs::perms::owner_all);
    std::ofstream(secrets / "SECRET.DAT") << kSecret;
    fs::permissions(secrets / "SECRET.DAT", fs::perms::owner_read | fs::perms::owner_write);
    fs::create_directory(shared);
    fs::permissions(shared, fs::perms::all | fs::perms::sticky_bit);
    fs::current_path(shared);
    test::writeSampleMenus(dir);
    for (int area = 1; area <= kAreaCount; ++area) {
      fs::rename(dir.path() / submenuFileName(area), shared / submenuFileName(area));
    }
  }
  // `entry` of the shared directory: a link to `to`, owned by `owner`.
  static void link(const std::string& entry, const fs::path& to, uid_t owner) {
    fs::remove(entry);
    fs::create_symlink(to, entry);
    ASSERT_EQ(::lchown(entry.c_str(), owner, owner), 0);
  }

  TempDir dir;
  test::TestUser other;
  const fs::path secrets = dir.path() / "secrets";
  const fs::path shared = dir.path() / "shared";
};

class Trust : public SharedDirectoryOfRoot, public ::testing::WithParamInterface<TrustCase> {};

TEST_P(Trust, AnotherUsersLinkInASharedDirectoryIsFollowedForNothing) {
  const TrustCase& c = GetParam();
  const fs::path secret = c.toDirectory ? secrets / "." : secrets / "SECRET.DAT";
  link(c.link, secret, other.uid());
  EXPECT_EQ(c.attempt(secret), "");
  EXPECT_EQ(test::readFile(secrets / "SECRET.DAT"), kSecret);
}

INSTANTIATE_TEST_SUITE_P(
    Trust, Trust, ::testing::ValuesIn(kCases), [](const auto& info) {
      std::string name;
      for (const char c : std::string(info.param.name)) {
        if (std::isalnum(static_cast<unsigned char>(c))) name += c;
      }
      return name;
    });

// The same link belongs to root, or lies in the other user's own directory: it is followed.
TEST_F(SharedDirectoryOfRoot, ALinkOfRootOrOfTheDirectorysOwnerIsFollowed) {
  link("SUBMENU1.DAT", secrets / "SECRET.DAT", 0);
  EXPECT_EQ(Disk().read("SUBMENU1.DAT"), kSecret);
  ASSERT_EQ(::chown(shared.c_str(), other.uid(), other.gid()), 0);
  link("SUBMENU1.DAT", secrets / "SECRET.DAT", other.uid());
  EXPECT_EQ(Disk().read("SUBMENU1.DAT"), kSecret);
}

// A host that the other user put in the shared directory is not run, F8 ends as a host that
// cannot be started does, saying why, and --check says so; one of the directory's owner runs.
TEST_F(SharedDirectoryOfRoot, AnotherUsersHostInTheFlightDirectoryIsNotRun) {
  const test::ScopedVariable path("PATH", (dir.path() / "secrets").c_str());
  std::ofstream("fs4") << "#!/bin/sh\n: > RAN\n";
  fs::permissions("fs4", fs::perms::all);
  ASSERT_EQ(::chown("fs4", other.uid(), other.gid()), 0);
  {
    ScriptRun run;
    run.terminal.feedFunctionKey(8);
    run.terminal.feed(characterKey('x'));
    ASSERT_EQ(run.run(), Outcome::Ended);
    ASSERT_TRUE(run.session.failure);
    EXPECT_EQ(run.session.failure->operation(), Operation::Run);
    EXPECT_EQ(run.session.failure->cause(), Cause::ProgramNotTrusted);
    EXPECT_EQ(run.end.report, "modemenu: FS4: could not be started: " +
                                  run.session.failure->reason() + " (modemenu --check tells more)");
  }
  EXPECT_FALSE(fs::exists("RAN"));
  std::string out;
  checkFlightDirectory(out);
  EXPECT_NE(out.find("fs4: the host cannot be started: the program here belongs to another user"),
            std::string::npos)
      << out;

  ASSERT_EQ(::chown(shared.c_str(), other.uid(), other.gid()), 0);
  ScriptRun run;
  run.terminal.feedFunctionKey(8);
  run.run();
  EXPECT_TRUE(fs::exists("RAN")) << "the directory's owner's host runs";
}

}  // namespace
}  // namespace modemenu
