// A child program run for a console far from the door: on a pseudo-terminal
// of the console's size, its output relayed out and the console's typing in.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>

#include "platform/posix_children.h"

namespace dudazir {

namespace {

// The console's end of a relay, on a socketpair whose other end the test
// writes to so that the relay looks at it.
class FakeRelay : public ChildRelay {
 public:
  FakeRelay() { ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv_); }
  ~FakeRelay() override {
    ::close(sv_[0]);
    ::close(sv_[1]);
  }
  int Rows() const override { return 30; }
  int Cols() const override { return 100; }
  int Fd() const override { return sv_[0]; }
  // As a console link: what the child wrote waits until the next Service sends it.
  void Output(std::span<const std::uint8_t> bytes) override {
    output.append(bytes.begin(), bytes.end());
    behind_ = true;
  }
  bool Behind() const override { return behind_; }
  bool Service(std::string& typed, int& rows, int& cols) override {
    char buf[64];
    while (::recv(sv_[0], buf, sizeof buf, MSG_DONTWAIT) > 0) {
    }
    ++services;
    behind_ = false;
    if (gone) return false;
    typed += toType;
    toType.clear();
    if (newRows > 0) {
      rows = newRows;
      cols = newCols;
      newRows = 0;
    }
    return true;
  }
  // Makes the relay call Service soon.
  void Poke() { ::send(sv_[1], "!", 1, MSG_NOSIGNAL); }

  std::string output, toType;
  int newRows = 0, newCols = 0, services = 0;
  bool gone = false;

 private:
  int sv_[2] = {-1, -1};
  bool behind_ = false;
};

TEST(ChildRelayTest, TheChildGetsATerminalOfTheConsolesSizeAndTheConsolesTyping) {
  auto children = MakeChildren();
  FakeRelay relay;
  relay.toType = "abc\n";
  relay.Poke();
  ChildCommand cmd{"/bin/sh", {"-c", "test -t 0 && test -t 1 && echo on-a-tty; stty size; read x; echo got:$x"}};
  EXPECT_EQ(children->RunRelayed(cmd, -1, relay), 0);
  EXPECT_NE(relay.output.find("on-a-tty"), std::string::npos) << relay.output;
  EXPECT_NE(relay.output.find("30 100"), std::string::npos) << relay.output;
  EXPECT_NE(relay.output.find("got:abc"), std::string::npos) << relay.output;
}

TEST(ChildRelayTest, EverythingTheChildWroteReachesTheConsoleThoughItEndsAtOnce) {
  auto children = MakeChildren();
  FakeRelay relay;
  EXPECT_EQ(children->RunRelayed({"/bin/sh", {"-c", "head -c 200000 /dev/zero | tr '\\0' x; echo END"}}, -1, relay), 0);
  EXPECT_EQ(std::count(relay.output.begin(), relay.output.end(), 'x'), 200000);
  EXPECT_NE(relay.output.find("END"), std::string::npos);
}

TEST(ChildRelayTest, AChildWhoseConsoleGoesAwayIsHungUp) {
  auto children = MakeChildren();
  FakeRelay relay;
  relay.gone = true;
  relay.Poke();
  const auto start = std::chrono::steady_clock::now();
  const std::uint16_t status = children->RunRelayed({"/bin/sh", {"-c", "sleep 30"}}, -1, relay);
  const auto ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
  EXPECT_LT(ms, 5000) << "not the 30 seconds of the child";
  EXPECT_EQ(status & 0xFF00, 0x0200) << "ended by a signal";
}

TEST(ChildRelayTest, AChildThatCannotStartReportsItAsBefore) {
  auto children = MakeChildren();
  FakeRelay relay;
  EXPECT_EQ(children->RunRelayed({"/nonexistent/program", {}}, -1, relay), 0x0302);
}

TEST(ChildRelayTest, TheLineIsHandedOnAsWithoutARelay) {
  auto children = MakeChildren();
  FakeRelay relay;
  int line[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, line), 0);
  EXPECT_EQ(children->RunRelayed({"/bin/sh", {"-c", "echo to-caller >&$DUDAZIR_LINE_FD"}}, line[0], relay), 0);
  char buf[64] = {};
  EXPECT_GT(::recv(line[1], buf, sizeof buf - 1, MSG_DONTWAIT), 0);
  EXPECT_EQ(std::string(buf), "to-caller\n");
  ::close(line[0]);
  ::close(line[1]);
}

}  // namespace

}  // namespace dudazir
