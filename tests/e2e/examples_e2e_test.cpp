// The example doors of examples/ (written on the kit's public headers only),
// run for callers on real socket lines: the hello door, and the one-liner
// wall that every node shares under its lock.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/e2e_harness.h"

namespace dudazir {

namespace {

// A node of a board whose nodes share one RA directory.
struct Node {
  std::filesystem::path dir;
  std::unique_ptr<e2e::DoorProcess> door;
};

class ExamplesE2eTest : public ::testing::Test {
 protected:
  std::filesystem::path Ra() const { return dir / "ra"; }
  std::filesystem::path Wall() const { return Ra() / "ONELINER.TXT"; }

  Node Start(const std::string& door, int node, const std::string& name, std::vector<std::string> extra = {}) {
    Node n;
    n.dir = dir / ("node" + std::to_string(node));
    std::filesystem::create_directories(n.dir);
    e2e::HostSetup setup;
    setup.userName = name;
    setup.handle = "";
    setup.logFile = (Ra() / "host.log").string();
    e2e::WriteHostFiles(n.dir, Ra(), setup);
    if (!std::filesystem::exists(Ra() / "host.log")) dir.Write("ra/host.log", "");
    e2e::DoorOptions o;
    o.binary = e2e::DoorBinary(door);
    o.args = {"/B19200", "/P1", "/N" + std::to_string(node)};
    o.args.insert(o.args.end(), extra.begin(), extra.end());
    o.cwd = n.dir;
    o.env = {{"RA", Ra().string()}};
    n.door = std::make_unique<e2e::DoorProcess>(o);
    return n;
  }

  e2e::TempDir dir;
};

TEST_F(ExamplesE2eTest, HelloGreetsTheCallerAndGoesBack) {
  Node n = Start("hello_door", 1, "Ada Lindqvist");
  ASSERT_TRUE(n.door->WaitForCaller("Hello, Ada, and welcome to Test Board!", 10000)) << n.door->Log();
  ASSERT_TRUE(n.door->WaitForCaller("Greetings to Springfield!", 5000));
  ASSERT_TRUE(n.door->WaitForCaller("Press any key", 5000));
  n.door->Send("x");
  EXPECT_EQ(n.door->WaitExit(10000), 0) << n.door->Log();
  EXPECT_TRUE(e2e::ReadSessionRecordFile(n.dir / "EXITINFO.BBS").has_value()) << "the record goes back to the host";
}

// Holds the wall's lock as another node would, from this process.
class HeldLock {
 public:
  explicit HeldLock(const std::filesystem::path& file) {
    fd_ = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    held_ = fd_ >= 0 && ::fcntl(fd_, F_OFD_SETLK, &lock) == 0;
  }
  ~HeldLock() { Release(); }
  bool Held() const { return held_; }
  void Release() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_ = -1;
  bool held_ = false;
};

// True once the door has the lock file open: it is waiting for the lock.
bool HasOpen(const e2e::DoorProcess& door, const std::filesystem::path& file) {
  std::error_code ec;
  const std::filesystem::path fds = "/proc/" + std::to_string(door.Pid()) + "/fd";
  for (const auto& entry : std::filesystem::directory_iterator(fds, ec))
    if (std::filesystem::read_symlink(entry.path(), ec) == file) return true;
  return false;
}

bool WaitUntilOpen(const e2e::DoorProcess& door, const std::filesystem::path& file) {
  for (int i = 0; i < 500; ++i, ::usleep(20000))
    if (HasOpen(door, file)) return true;
  return false;
}

void AddLine(e2e::DoorProcess& door, const std::string& text) {
  ASSERT_TRUE(door.WaitForCaller("Add a line to the wall (Y/N)? ", 10000)) << door.Log();
  door.Send("y");
  ASSERT_TRUE(door.WaitForCaller("> ", 5000));
  door.Send(text + "\r");
}

// Two callers add a line at the same moment: each door waits for the lock
// while another holds it and reads the wall again once it has it, so both
// lines are kept.
TEST_F(ExamplesE2eTest, TwoNodesAddingAtOnceLoseNoLine) {
  dir.Write("ra/ONELINER.TXT", "Old Timer: first!\r\n");
  HeldLock other(Ra() / "ONELINER.TXT.LCK");
  ASSERT_TRUE(other.Held());
  Node one = Start("oneliner_door", 1, "Ada Lindqvist");
  Node two = Start("oneliner_door", 2, "Bob Berg");
  ASSERT_TRUE(one.door->WaitForCaller("Old Timer: first!", 10000)) << one.door->Log();
  ASSERT_TRUE(two.door->WaitForCaller("Old Timer: first!", 10000)) << two.door->Log();
  AddLine(*one.door, "hello from node one");
  AddLine(*two.door, "and from node two");
  const std::filesystem::path lock = std::filesystem::canonical(Ra()) / "ONELINER.TXT.LCK";
  ASSERT_TRUE(WaitUntilOpen(*one.door, lock)) << "node one never went for the lock";
  ASSERT_TRUE(WaitUntilOpen(*two.door, lock)) << "node two never went for the lock";
  EXPECT_EQ(dir.Read("ra/ONELINER.TXT"), "Old Timer: first!\r\n") << "no door writes while another holds the lock";

  other.Release();
  ASSERT_TRUE(one.door->WaitForCaller("Press any key", 10000)) << one.door->Log();
  ASSERT_TRUE(two.door->WaitForCaller("Press any key", 10000)) << two.door->Log();
  const std::string wall = dir.Read("ra/ONELINER.TXT");
  EXPECT_EQ(wall.find("Old Timer: first!\r\n"), 0u) << wall;
  EXPECT_NE(wall.find("Ada Lindqvist: hello from node one\r\n"), std::string::npos) << wall;
  EXPECT_NE(wall.find("Bob Berg: and from node two\r\n"), std::string::npos) << wall;
  EXPECT_EQ(wall.size(), std::string("Old Timer: first!\r\nAda Lindqvist: hello from node one\r\n"
                                     "Bob Berg: and from node two\r\n")
                             .size());
  for (Node* n : {&one, &two}) {
    n->door->Send("x");
    EXPECT_EQ(n->door->WaitExit(10000), 0) << n->door->Log();
  }
  const std::string log = dir.Read("ra/host.log");
  EXPECT_NE(log.find("RA01 oneliner: Ada Lindqvist wrote on the wall"), std::string::npos) << log;
  EXPECT_NE(log.find("RA02 oneliner: Bob Berg wrote on the wall"), std::string::npos) << log;
}

// What a caller wrote is shown as it stands to the next: no @-code in it acts
// (one of them would hang the reader up), no colour code changes colours.
TEST_F(ExamplesE2eTest, ACallersLineIsShownAsItStandsAndOnlyTheLastAreKept) {
  dir.Write("ra/ONELINER.TXT", "Mallory: @X1F@USERFULL@ @MOXCLIK@ @HANGUP@\r\nA: 1\r\nB: 2\r\n");
  Node n = Start("oneliner_door", 3, "Carol Cole", {"/K=3"});
  ASSERT_TRUE(n.door->WaitForCaller("Mallory: @X1F@USERFULL@ @MOXCLIK@ @HANGUP@", 10000)) << n.door->Log();
  AddLine(*n.door, "typed @X4E@USERFULL@");
  ASSERT_TRUE(n.door->WaitForCaller("Press any key", 10000)) << n.door->Log();
  EXPECT_EQ(dir.Read("ra/ONELINER.TXT"), "A: 1\r\nB: 2\r\nCarol Cole: typed @X4E@USERFULL@\r\n")
      << "the oldest line gives way";
  const std::string shown = n.door->CallerBytes();
  EXPECT_EQ(shown.find("Carol Cole: typed Carol"), std::string::npos);
  n.door->Send("x");
  EXPECT_EQ(n.door->WaitExit(10000), 0);
}

}  // namespace

}  // namespace dudazir
