// dudazir-console's list and its first steps of an attach, against sockets
// made by the test.
#include "tools/console/console_tool.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/console_socket.h"
#include "support/console_peer.h"
#include "support/e2e_harness.h"

namespace dudazir {

namespace {

using peer::LeaveStaleSocket;

// Builds a list entry without any socket behind it. The socket name follows from the number alone,
// so 11 gives node11.sock; a test that lists two nodes of one number has to rename one of them
// itself.
ListedNode Listed(int number, std::uint32_t pid, std::string caller, std::string door, std::string doing,
                  std::string since, std::string board = {}) {
  ListedNode n;
  n.number = number;
  n.socket = "node" + std::to_string(number) + ".sock";
  n.info.node = number;
  n.info.pid = pid;
  n.info.caller = std::move(caller);
  n.info.door = std::move(door);
  n.info.doing = std::move(doing);
  n.info.since = std::move(since);
  n.info.board = std::move(board);
  return n;
}

// Every row of the text, in characters (UTF-8 continuation bytes take no column).
std::vector<std::size_t> RowWidths(const std::string& text) {
  // A count is open from the start and each newline opens the next, so the one after the final
  // newline is dropped at the end: "ab\n" gives {2, 0} and then {2}. The text must end in a
  // newline, or its last row is lost.
  std::vector<std::size_t> widths{0};
  for (const char c : text) {
    if (c == '\n') {
      widths.push_back(0);
      continue;
    }
    // The two bytes C3 B6 count once: C3 masks to C0 and is counted, B6 masks to 80 and is not.
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++widths.back();
  }
  widths.pop_back();
  return widths;
}

// The third node has overlong texts and a six-character number, so the width limit is tested on a
// row that has to be cut.
TEST(ConsoleToolTest, TheListShowsEachNodeOnALineWithin80Columns) {
  const std::string text = FormatNodeList(
      {Listed(2, 100, "Ada Lindqvist", "moxnews", "Zelkor: Viewing Mox News 0.02", "2026-12-25 10:00:00"),
       Listed(11, 101, "J\x94rg", "echo_door", "echo door", "2026-12-25 10:05:00"),
       Listed(-32768, 102, std::string(35, 'N'), std::string(40, 'd'), std::string(255, 'x'), std::string(60, 's'))});
  EXPECT_EQ(text.substr(0, text.find('\n')).substr(0, 12), "Node  Caller");
  EXPECT_NE(text.find("    2 Ada Lindqvist  "), std::string::npos) << text;
  EXPECT_NE(text.find("   11 J\xC3\xB6rg  "), std::string::npos) << text;  // code page 437 o-umlaut
  EXPECT_NE(text.find("Zelkor: Viewing Mox News 0.02"), std::string::npos) << text;
  // The time closes the row, without its year and seconds.
  EXPECT_NE(text.find("12-25 10:05\n"), std::string::npos) << text;
  const std::vector<std::size_t> widths = RowWidths(text);
  // One heading and three nodes; the numbers all differ, so no node gets a second line.
  ASSERT_EQ(widths.size(), 4u) << text;
  for (std::size_t i = 0; i < widths.size(); ++i) EXPECT_LT(widths[i], 80u) << "row " << i << " of\n" << text;
}

// The first node keeps the plain name node1.sock, yet its hint must read 1-4242, so the process id
// has to come from the node's info and not from the socket name.
TEST(ConsoleToolTest, TwoNodesOfOneNumberAreToldApartByBoardAndProcess) {
  ListedNode b = Listed(1, 4300, "John Smith", "moxnews", "Viewing", "2026-12-25 10:05:00", "Other BBS");
  b.socket = "node1-4300.sock";
  const std::string text =
      FormatNodeList({Listed(1, 4242, "Ada Lindqvist", "moxnews", "Viewing", "2026-12-25 10:00:00", "Mox BBS"), b,
                      Listed(2, 4400, "Al", "moxnews", "Viewing", "2026-12-25 10:00:00", "Mox BBS")});
  EXPECT_NE(text.find("      Mox BBS, pid 4242: dudazir-console 1-4242\n"), std::string::npos) << text;
  EXPECT_NE(text.find("      Other BBS, pid 4300: dudazir-console 1-4300\n"), std::string::npos) << text;
  EXPECT_EQ(text.find("pid 4400"), std::string::npos) << "a number of its own needs no second line\n" << text;
  for (const std::size_t w : RowWidths(text)) EXPECT_LT(w, 80u) << text;
}

TEST(ConsoleToolTest, SocketNames) {
  struct Case {
    const char* name;
    bool ok;
    int node;
    long pid;
  };
  // A pid of 0 stands for a name without one, which is why node1-0.sock is refused. In
  // node-3-77.sock the first dash is the sign of the node and the second sets off the pid.
  const Case cases[] = {
      {"node1.sock", true, 1, 0},       {"node1-4242.sock", true, 1, 4242}, {"node-3.sock", true, -3, 0},
      {"node-3-77.sock", true, -3, 77}, {"node01.sock", false, 0, 0},       {"node1-.sock", false, 0, 0},
      {"node1-0.sock", false, 0, 0},    {"node1-x.sock", false, 0, 0},      {"node.sock", false, 0, 0},
      {"node99999.sock", false, 0, 0},  {"node1.sock.bak", false, 0, 0},    {"node1-42-7.sock", false, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int node = 0;
    // Starts at a value no case expects, so the 0 for a name without a pid must have been written
    // by the parser.
    long pid = -1;
    EXPECT_EQ(ParseSocketName(c.name, node, pid), c.ok);
    if (!c.ok) continue;
    EXPECT_EQ(node, c.node);
    EXPECT_EQ(pid, c.pid);
  }
}

// Neither the dead socket nor the text file may turn up as a node, as a skipped entry or as a
// problem.
TEST(ConsoleToolTest, StaleSocketsAreLeftOutOfTheList) {
  e2e::TempDir dir;
  ASSERT_TRUE(LeaveStaleSocket(ConsoleSocketPath(dir.path().string(), 3)));
  dir.Write("node4.txt", "not a socket");
  const NodeList list = ListNodes(DefaultTarget(dir.path().string()), 200);
  EXPECT_TRUE(list.nodes.empty());
  EXPECT_TRUE(list.skipped.empty());
  EXPECT_EQ(list.problem, "");
}

// The same number is tried twice: first with no socket file, then with one that nobody listens on.
// The two must give different errors, and fd must still be -1 after both.
TEST(ConsoleToolTest, AttachingToNoNodeOrAStaleOneSaysSo) {
  e2e::TempDir dir;
  const ConsoleTarget target = DefaultTarget(dir.path().string());
  int fd = -1;
  std::string why;
  EXPECT_EQ(ConnectForAttach(target, 5, 25, 80, fd, why), AttachError::kNoNode);
  ASSERT_TRUE(LeaveStaleSocket(ConsoleSocketPath(target.runDir, 5)));
  EXPECT_EQ(ConnectForAttach(target, 5, 25, 80, fd, why), AttachError::kStale);
  EXPECT_EQ(fd, -1);
  EXPECT_NE(AttachErrorText(AttachError::kStale, 5, target, why).find("node 5 is not running"), std::string::npos);
}

TEST(ConsoleToolTest, ANodeThatClosesWithoutAWordRefusedTheConsole) {
  e2e::TempDir dir;
  const std::string path = ConsoleSocketPath(dir.path().string(), 6);
  // A connect between Unix sockets of different types fails, so this type has to match the one the
  // tool uses.
  const int listener = ::socket(AF_UNIX, SOCK_SEQPACKET, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", path.c_str());
  ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  // Listening starts before the thread does, so a connect that comes ahead of accept waits in the
  // queue instead of failing.
  ASSERT_EQ(::listen(listener, 4), 0);
  std::thread node([listener] {
    const int c = ::accept(listener, nullptr, nullptr);
    if (c >= 0) ::close(c);  // as a node does with a peer it does not allow
  });
  int fd = -1;
  std::string why;
  EXPECT_EQ(ConnectForAttach(DefaultTarget(dir.path().string()), 6, 25, 80, fd, why, 2000), AttachError::kRefused);
  // The thread uses the listener until accept returns, so it is joined before the descriptor is
  // closed.
  node.join();
  ::close(listener);
}

}  // namespace

}  // namespace dudazir
