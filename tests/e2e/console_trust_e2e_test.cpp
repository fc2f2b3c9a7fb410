// dudazir-console run by root against nodes another local user could fake:
// two users made for the test, the doors' user and one who got to the run
// dir's name first or serves a socket of his own. The real tool on a pty of
// its own: it says what is wrong and exits 1 before it draws a thing, and
// the fake node is sent no byte.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "e2e/viewer_rig.h"
#include "support/console_peer.h"
#include "support/e2e_harness.h"
#include "support/local_users.h"

namespace dudazir {

namespace {

namespace fs = std::filesystem;
using e2e::LocalUser;
using peer::FakeNode;

class ConsoleTrustE2eTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    users_ = std::make_unique<e2e::LocalUsers>(2, why_).release();
    if (!users_->Made()) {
      delete users_;
      users_ = nullptr;
    }
  }
  static void TearDownTestSuite() {
    delete users_;
    users_ = nullptr;
  }
  void SetUp() override {
    if (!users_) GTEST_SKIP() << "two users of this machine are needed: " << why_;
    // The name the doors' user's nodes use with no run dir set.
    squatted_ = "/tmp/dudazir-" + std::to_string(Doors().uid);
    fs::remove_all(squatted_);
  }
  void TearDown() override {
    node_.reset();
    if (!squatted_.empty()) fs::remove_all(squatted_);
  }
  static const LocalUser& Doors() { return (*users_)[0]; }
  static const LocalUser& Other() { return (*users_)[1]; }

  // The fake node as `who`, at path; with reachAnywhere it may bind in a directory not its own.
  void ServeFake(const std::string& path, const LocalUser& who, bool reachAnywhere = false) {
    const LocalUser u = who;
    node_.reset();
    node_ = std::make_unique<FakeNode>(path, (scratch_ / "fake.log").string(),
                                       [u, reachAnywhere] { return e2e::BecomeUser(u, reachAnywhere); });
    ASSERT_TRUE(node_->Ready());
  }
  // dudazir-console with these arguments, as root, with DUDAZIR_RUN_DIR as hosts.md gives it.
  e2e::PtyRun Tool(const std::string& runDir, std::vector<std::string> args, int timeoutMs = 10000) const {
    args.insert(args.begin(), e2e::ConsoleBinary());
    return e2e::RunOnPty(args, {{"DUDAZIR_RUN_DIR", runDir}, {"TERM", "xterm"}}, timeoutMs);
  }
  static void ExpectRefusedBeforeDrawing(const e2e::PtyRun& run, const std::string& says) {
    EXPECT_FALSE(run.timedOut);
    EXPECT_EQ(run.code, 1) << run.output;
    EXPECT_NE(run.output.find(says), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find('\x1b'), std::string::npos) << "nothing drawn: " << run.output;
    EXPECT_EQ(run.output.find("FAKE"), std::string::npos) << run.output;
  }

  // What another user left at the run dir's path, and where a node of his
  // would be: a directory of his, a link to one, a file; or the doors'
  // user's own directory open to everyone.
  enum class InTheWay { kHisDirectory, kLinkToHisDirectory, kFile, kOpenDirectory };
  std::string PutInTheWay(const std::string& at, InTheWay what) {
    const fs::path his = scratch_.path() / "his";
    fs::remove_all(at);
    fs::remove_all(his);
    ::chmod(scratch_.path().c_str(), 0755);
    const bool dir = what != InTheWay::kFile && what != InTheWay::kLinkToHisDirectory;
    const std::string made = dir ? at : what == InTheWay::kFile ? std::string() : his.string();
    const LocalUser& owner = what == InTheWay::kOpenDirectory ? Doors() : Other();
    if (!made.empty() && (::mkdir(made.c_str(), 0700) != 0 || ::chmod(made.c_str(), 0777) != 0 ||
                          ::chown(made.c_str(), owner.uid, owner.gid) != 0))
      ADD_FAILURE() << "cannot make " << made;
    if (what == InTheWay::kLinkToHisDirectory && ::symlink(his.c_str(), at.c_str()) != 0)
      ADD_FAILURE() << "cannot link " << at;
    if (what == InTheWay::kFile) {
      scratch_.Write("file", "node1.sock\n");
      fs::copy_file(scratch_.path() / "file", at);
    }
    if (!dir && ::lchown(at.c_str(), Other().uid, Other().gid) != 0) ADD_FAILURE() << "cannot chown " << at;
    return made;
  }

  static e2e::LocalUsers* users_;
  static std::string why_;
  std::string squatted_;
  e2e::TempDir scratch_;
  std::unique_ptr<FakeNode> node_;
};

e2e::LocalUsers* ConsoleTrustE2eTest::users_ = nullptr;
std::string ConsoleTrustE2eTest::why_;

TEST_F(ConsoleTrustE2eTest, ARunDirSquattedByAnotherUserIsNeitherAttachedNorListed) {
  const std::string doors = std::to_string(Doors().uid), other = std::to_string(Other().uid);
  struct Case {
    const char* name;
    InTheWay what;
    std::string problem;
  };
  const Case cases[] = {
      {"a directory of his", InTheWay::kHisDirectory, squatted_ + " belongs to uid " + other + ", not " + doors},
      {"a link to his directory", InTheWay::kLinkToHisDirectory, squatted_ + " is a symbolic link, not a directory"},
      {"a file", InTheWay::kFile, squatted_ + " is not a directory"},
      {"the doors' user's directory, left open", InTheWay::kOpenDirectory,
       squatted_ + " has mode 0777, open to others, not 0700"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    node_.reset();
    // His node, where the path leads.
    if (const std::string dir = PutInTheWay(squatted_, c.what); !dir.empty()) ServeFake(dir + "/node1.sock", Other());
    ExpectRefusedBeforeDrawing(Tool(squatted_, {"1"}), c.problem + ": not attaching");
    ExpectRefusedBeforeDrawing(Tool(squatted_, {}), c.problem + ": not listing its nodes");
    if (node_) {
      EXPECT_EQ(node_->Received(), 0) << "no byte, no key reached the fake node";
    }
  }
}

TEST_F(ConsoleTrustE2eTest, AFakeNodeInTheDoorsUsersOwnDirectoryIsRefusedByItsPeer) {
  // The run dir is as it must be; its socket is served by the other user.
  const fs::path run = scratch_.path() / "run";
  ASSERT_EQ(::chmod(scratch_.path().c_str(), 0755), 0);
  ASSERT_EQ(::mkdir(run.c_str(), 0700), 0);
  ASSERT_EQ(::chown(run.c_str(), Doors().uid, Doors().gid), 0);
  const std::string user = "--user=" + Doors().name;
  ServeFake((run / "node1.sock").string(), Other(), /*reachAnywhere=*/true);

  const std::string says = (run / "node1.sock").string() + " is served by uid " + std::to_string(Other().uid) +
                           ", not " + std::to_string(Doors().uid);
  ExpectRefusedBeforeDrawing(Tool(run.string(), {user, "1"}), says + ": not attaching");
  const e2e::PtyRun list = Tool(run.string(), {user});
  EXPECT_EQ(list.code, 0) << list.output;
  EXPECT_NE(list.output.find(says + ": skipped"), std::string::npos) << list.output;
  EXPECT_NE(list.output.find("No node is running"), std::string::npos) << list.output;
  EXPECT_EQ(list.output.find("Fake Caller"), std::string::npos) << list.output;
  EXPECT_EQ(node_->Received(), 0) << "no byte, no key reached the fake node";

  // The same node served as the doors' user is taken for theirs: what it
  // sends is what the check above kept off the terminal.
  ServeFake((run / "node1.sock").string(), Doors(), /*reachAnywhere=*/true);
  EXPECT_NE(Tool(run.string(), {user}).output.find("Fake Caller"), std::string::npos);
  const e2e::PtyRun taken = Tool(run.string(), {user, "1"}, 3000);
  EXPECT_NE(taken.output.find("\x1b]52;c;"), std::string::npos) << taken.output;
  EXPECT_GT(node_->Received(), 0);
}

// Another local user looking at the doors' user's nodes: told that he may
// not, not that no node runs.
TEST_F(ConsoleTrustE2eTest, AnotherUsersListSaysPermissionDenied) {
  ASSERT_EQ(::mkdir(squatted_.c_str(), 0700), 0);
  ASSERT_EQ(::chown(squatted_.c_str(), Doors().uid, Doors().gid), 0);
  ServeFake(squatted_ + "/node1.sock", Doors(), /*reachAnywhere=*/true);
  for (const std::vector<std::string>& args : {std::vector<std::string>{}, std::vector<std::string>{"1"}}) {
    SCOPED_TRACE(args.empty() ? "the list" : "node 1");
    std::vector<std::string> argv = e2e::AsUser(Other(), {e2e::ConsoleBinary()});
    argv.insert(argv.end(), args.begin(), args.end());
    const e2e::PtyRun run = e2e::RunOnPty(argv, {{"DUDAZIR_RUN_DIR", squatted_}, {"TERM", "xterm"}}, 10000);
    if (run.code == 126 || run.code == 127) GTEST_SKIP() << "the build tree is not open to other users here";
    EXPECT_EQ(run.code, 1) << run.output;
    EXPECT_NE(run.output.find("permission denied"), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("No node is running"), std::string::npos) << run.output;
  }
  EXPECT_EQ(node_->Received(), 0);
}

// The door run by the host as the doors' user, where its run dir is not its
// own: it says so (on standard error, being headless, and in the host's log),
// serves no socket there and runs its session as always.
TEST_F(ConsoleTrustE2eTest, ANodeWhoseRunDirIsNotItsOwnSaysSoAndRunsOn) {
  const std::string doors = std::to_string(Doors().uid), other = std::to_string(Other().uid);
  const fs::path shared = scratch_.path() / "shared";
  struct Case {
    const char* name;
    std::optional<InTheWay> what;  // none: a root-owned 1777 directory
    std::string runDir;            // empty: the door's default, /tmp/dudazir-<uid>
    std::string problem;
  };
  const Case cases[] = {
      {"squatted: a directory of the other user's", InTheWay::kHisDirectory, "",
       squatted_ + " belongs to uid " + other + ", not " + doors},
      {"squatted: a link", InTheWay::kLinkToHisDirectory, "", squatted_ + " is a symbolic link, not a directory"},
      {"squatted: a file", InTheWay::kFile, "", squatted_ + " is not a directory"},
      {"the front's run_dir=: a root-owned 1777 directory", std::nullopt, shared.string(),
       shared.string() + " belongs to uid 0, not " + doors},
      {"the doors' user's own, open to all", InTheWay::kOpenDirectory, shared.string(),
       shared.string() + " has mode 0777, open to others, not 0700"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string at = c.runDir.empty() ? squatted_ : c.runDir;
    std::string where = at;
    if (c.what) {
      where = PutInTheWay(at, *c.what);
    } else {
      fs::remove_all(at);
      ASSERT_EQ(::mkdir(at.c_str(), 0700), 0);
      ASSERT_EQ(::chmod(at.c_str(), 01777), 0);
    }
    e2e::HostSetup host;
    host.logFile = (scratch_.path() / "host.log").string();
    fs::remove(host.logFile);
    e2e::ViewerRig rig(1, {}, host);
    ASSERT_EQ(::chmod(rig.Dir().path().c_str(), 0755), 0);
    ASSERT_EQ(std::system(("chown -R " + doors + ":" + std::to_string(Doors().gid) + " '" + rig.Dir().path().string() +
                           "' '" + host.logFile + "'")
                              .c_str()),
              0);
    e2e::DoorOptions o = rig.Options();
    std::vector<std::string> argv = e2e::AsUser(Doors(), {o.binary});
    argv.insert(argv.end(), o.args.begin(), o.args.end());
    o.binary = argv.front();
    o.args.assign(argv.begin() + 1, argv.end());
    o.env.emplace_back("DUDAZIR_RUN_DIR", c.runDir);
    o.env.emplace_back("XDG_RUNTIME_DIR", "");
    e2e::DoorProcess door(o);
    ASSERT_TRUE(e2e::WaitForCallerWhileRunning(door, e2e::kFrameMarker, 15000)) << door.Log();
    const std::string told = "The sysop console is not served: " + c.problem;
    EXPECT_NE(door.Log().find(told + "\n"), std::string::npos) << door.Log();
    EXPECT_NE(scratch_.Read("host.log").find(told), std::string::npos) << scratch_.Read("host.log");
    if (!where.empty()) {
      EXPECT_FALSE(fs::exists(where + "/node1.sock")) << "nothing served there";
    }
    door.HangUpCaller();
    EXPECT_EQ(door.WaitExit(15000), 0) << door.Log();
  }
}

}  // namespace

}  // namespace dudazir
