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

#include "platform/console_socket.h"
#include "support/console_peer.h"
#include "support/e2e_harness.h"

namespace dudazir {

namespace {

using peer::LeaveStaleSocket;

TEST(ConsoleToolTest, TheListShowsEachNodeOnALine) {
  NodeInfo a;
  a.node = 2;
  a.caller = "Ada Lindqvist";
  a.door = "moxnews";
  a.doing = "Zelkor: Viewing Mox News 0.02";
  a.since = "2026-12-25 10:00:00";
  NodeInfo b;
  b.node = 11;
  b.caller = "J\x94rg";  // code page 437 o-umlaut
  b.door = "echo_door";
  b.doing = "echo door";
  b.since = "2026-12-25 10:05:00";
  const std::string text = FormatNodeList({a, b});
  EXPECT_EQ(text.substr(0, text.find('\n')).substr(0, 12), "Node  Caller");
  EXPECT_NE(text.find("   2  Ada Lindqvist"), std::string::npos) << text;
  EXPECT_NE(text.find("  11  J\xC3\xB6rg"), std::string::npos) << text;
  EXPECT_NE(text.find("Zelkor: Viewing Mox News 0.02"), std::string::npos);
  EXPECT_NE(text.find("2026-12-25 10:05:00"), std::string::npos);
}

TEST(ConsoleToolTest, StaleSocketsAreLeftOutOfTheList) {
  e2e::TempDir dir;
  ASSERT_TRUE(LeaveStaleSocket(ConsoleSocketPath(dir.path().string(), 3)));
  dir.Write("node4.txt", "not a socket");
  const NodeList list = ListNodes(DefaultTarget(dir.path().string()), 200);
  EXPECT_TRUE(list.nodes.empty());
  EXPECT_TRUE(list.skipped.empty());
  EXPECT_EQ(list.problem, "");
}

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
  const int listener = ::socket(AF_UNIX, SOCK_SEQPACKET, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", path.c_str());
  ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ASSERT_EQ(::listen(listener, 4), 0);
  std::thread node([listener] {
    const int c = ::accept(listener, nullptr, nullptr);
    if (c >= 0) ::close(c);  // as a node does with a peer it does not allow
  });
  int fd = -1;
  std::string why;
  EXPECT_EQ(ConnectForAttach(DefaultTarget(dir.path().string()), 6, 25, 80, fd, why, 2000), AttachError::kRefused);
  node.join();
  ::close(listener);
}

}  // namespace

}  // namespace dudazir
