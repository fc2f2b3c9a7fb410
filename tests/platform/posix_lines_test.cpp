#include "platform/posix_lines.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <string>

namespace dudazir {

namespace {

// Copies nothing: the span is good only as long as the text behind s. A temporary lasts to the end
// of the full expression, which is enough for a call to Write.
std::span<const std::uint8_t> Bytes(std::string_view s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

// What arrives on fd within a short while (the far end of a line).
std::string Drain(int fd, int waitMs = 200) {
  std::string got;
  char buf[4096];
  for (;;) {
    pollfd p{fd, POLLIN, 0};
    // Zero is a timeout and a negative result an error; both end the wait with what has come so
    // far.
    if (::poll(&p, 1, waitMs) <= 0) return got;
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n <= 0) return got;
    got.append(buf, static_cast<std::size_t>(n));
    // Once something has come, the rest should follow closely, so later rounds wait only 20 ms.
    waitMs = 20;
  }
}

// Reads what the line has, waiting a little for bytes still on their way.
std::string ReadAll(Line& line) {
  std::string got;
  // If nothing comes at all, this gives up after 50 rounds of 2 ms, about 100 ms, and returns an
  // empty string.
  for (int i = 0; i < 50; ++i) {
    while (line.InputReady()) got += static_cast<char>(line.Read());
    if (!got.empty()) {
      ::usleep(5000);
      // Bytes may arrive in pieces, so the text counts as complete only when the line is still
      // quiet after a 5 ms pause.
      if (!line.InputReady()) return got;
    } else {
      ::usleep(2000);
    }
  }
  return got;
}

class LineEnv : public ::testing::Test {
 protected:
  static void ClearEnv() {
    for (const char* v : {"DUDAZIR_LINE", "DUDAZIR_LINE1", "DUDAZIR_LINE2"}) ::unsetenv(v);
  }
  void SetUp() override { ClearEnv(); }
  void TearDown() override { ClearEnv(); }
  // The environment is consulted here, so a test must set its variables before the call.
  std::unique_ptr<Line> Open(int port) { return MakeLineOpener()->Open(port); }
};

// The door's end is sv_[0], handed over by number as "fd:N"; the test plays the caller on sv_[1].
class SocketLineTest : public LineEnv {
 protected:
  void SetUp() override {
    LineEnv::SetUp();
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv_), 0);
    ::setenv("DUDAZIR_LINE", ("fd:" + std::to_string(sv_[0])).c_str(), 1);
    line_ = Open(1);
    ASSERT_NE(line_, nullptr);
  }
  void TearDown() override {
    // The line goes first, while the descriptor it works on is still open.
    line_.reset();
    for (int fd : sv_)
      if (fd >= 0) ::close(fd);
    LineEnv::TearDown();
  }
  void ClosePeer() {
    ::close(sv_[1]);
    // Marks the end as closed, so that TearDown does not close the number again after something
    // else may have taken it.
    sv_[1] = -1;
  }
  int sv_[2] = {-1, -1};
  std::unique_ptr<Line> line_;
};

TEST_F(SocketLineTest, CarriesBytesBothWays) {
  EXPECT_TRUE(line_->Carrier());
  EXPECT_TRUE(line_->Inheritable());
  EXPECT_EQ(line_->Fd(), sv_[0]);
  EXPECT_FALSE(line_->InputReady());
  // With nothing waiting, Read answers -1 at once instead of blocking.
  EXPECT_EQ(line_->Read(), -1);
  // The length must be given: the text begins with a NUL, and without the 7 the string would be
  // empty.
  const std::string all = std::string("\0\x1b[A\xff\r\n", 7);
  ASSERT_EQ(::write(sv_[1], all.data(), all.size()), 7);
  EXPECT_EQ(ReadAll(*line_), all);
  EXPECT_EQ(line_->Write(Bytes("hello")), 5u);
  EXPECT_EQ(Drain(sv_[1]), "hello");
}

TEST_F(SocketLineTest, DoesNotChangeTheInheritedDescriptorsFlags) {
  // The flags belong to the open socket, not to the number, so setting O_NONBLOCK here would also
  // change it for whoever handed the descriptor over.
  EXPECT_EQ(::fcntl(sv_[0], F_GETFL) & O_NONBLOCK, 0);
}

TEST_F(SocketLineTest, PeerCloseIsCarrierLoss) {
  ClosePeer();
  EXPECT_FALSE(line_->Carrier());
  EXPECT_FALSE(line_->InputReady());
  // Writing to the vanished caller neither blocks nor raises SIGPIPE.
  EXPECT_EQ(line_->Write(Bytes("lost")), 4u);
}

TEST_F(SocketLineTest, PeerCloseIsSeenByAReadToo) {
  ClosePeer();
  // Unlike the test above, this one does not ask Carrier first: the look for input has to find the
  // end by itself and remember it.
  EXPECT_FALSE(line_->InputReady());  // end of input
  EXPECT_FALSE(line_->Carrier());
}

TEST_F(SocketLineTest, ResetIsCarrierLossOnWrite) {
  // Unread bytes at the far end make its close a reset.
  ASSERT_EQ(line_->Write(Bytes("unread")), 6u);
  ClosePeer();
  // The results are not checked; it is enough that one of the writes meets the error and the line
  // notes the loss.
  for (int i = 0; i < 3; ++i) line_->Write(Bytes("more"));
  EXPECT_FALSE(line_->Carrier());
}

TEST_F(SocketLineTest, DtrLowDropsTheConnection) {
  line_->SetDtr(false);
  EXPECT_FALSE(line_->Carrier());
  char c;
  // sv_[0] is still open in this process, so the far end sees the end only if the line shuts the
  // connection down; closing a copy would not do it.
  EXPECT_EQ(::read(sv_[1], &c, 1), 0);  // the caller sees the end of the connection
  line_->SetDtr(true);
  // Raising DTR again does not bring a dropped connection back.
  EXPECT_FALSE(line_->Carrier());
  // The descriptor number stays taken, so nothing else lands on it.
  EXPECT_GE(::fcntl(sv_[0], F_GETFD), 0);
}

TEST_F(SocketLineTest, WriteToAFullSocketTakesWhatFits) {
  const std::string block(65536, 'z');
  std::size_t total = 0;
  // Nobody reads the far end, so the socket must fill up. The limit of 200 blocks, about 13 MB,
  // keeps the loop from running on if it never does.
  for (int i = 0; i < 200; ++i) {
    const std::size_t n = line_->Write(Bytes(block));
    if (n == 0) break;
    total += n;
  }
  EXPECT_GT(total, 0u);
  // Zero with the carrier still up means a full socket; a lost caller would have the whole block
  // reported as taken.
  EXPECT_EQ(line_->Write(Bytes(block)), 0u);  // nothing more fits, and it did not block
  EXPECT_TRUE(line_->Carrier());
}

TEST_F(SocketLineTest, PurgeInputDropsWhatWaits) {
  ASSERT_EQ(::write(sv_[1], "abcdef", 6), 6);
  ::usleep(10000);
  ASSERT_TRUE(line_->InputReady());
  line_->PurgeInput();
  EXPECT_FALSE(line_->InputReady());
  // A byte sent after the purge must arrive alone, so the purge drops what was waiting and does
  // not shut the input.
  ASSERT_EQ(::write(sv_[1], "g", 1), 1);
  EXPECT_EQ(ReadAll(*line_), "g");
}

TEST_F(SocketLineTest, FlushWaitsForTheReader) {
  ASSERT_EQ(line_->Write(Bytes("waiting")), 7u);
  std::string got;
  std::thread reader([&] {
    ::usleep(100000);
    got = Drain(sv_[1]);
  });
  line_->FlushOutput();
  // The thread writes got, so it may be read only after the join.
  reader.join();
  EXPECT_EQ(got, "waiting");
}

TEST_F(LineEnv, ChoosingTheLine) {
  int sv[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv), 0);
  struct Case {
    const char* name;
    const char* line;   // DUDAZIR_LINE
    const char* line2;  // DUDAZIR_LINE2
    int port;
    bool opens;
  };
  const std::string good = "fd:" + std::to_string(sv[0]);
  const std::string junk = good + "x";
  // A port's own variable decides alone. With DUDAZIR_LINE2 bad, port 2 does not fall back to a
  // good DUDAZIR_LINE. A number must be clean to its end: "fd:5" would do, "fd:5x" is refused.
  const Case cases[] = {
      {"fd", good.c_str(), nullptr, 1, true},
      {"the port's own variable wins", "/nonexistent/line", good.c_str(), 2, true},
      {"the port's own variable, bad", good.c_str(), "/nonexistent/line", 2, false},
      {"not a number", "fd:abc", nullptr, 1, false},
      {"number with junk", junk.c_str(), nullptr, 1, false},
      {"closed descriptor", "fd:987", nullptr, 1, false},
      {"negative", "fd:-1", nullptr, 1, false},
      {"missing device", "/nonexistent/ttyS9", nullptr, 1, false},
      {"no variable: a serial device that is not there", nullptr, nullptr, 200, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Without this, a DUDAZIR_LINE2 from an earlier case would still steer a later one.
    ClearEnv();
    if (c.line) ::setenv("DUDAZIR_LINE", c.line, 1);
    if (c.line2) ::setenv("DUDAZIR_LINE2", c.line2, 1);
    // The line opened here is destroyed at once. The second case opens the same sv[0] again, so a
    // line must leave an inherited descriptor open when it goes.
    EXPECT_EQ(Open(c.port) != nullptr, c.opens);
  }
  ::close(sv[0]);
  ::close(sv[1]);
}

// A line a drop file names is opened by the same rules as the environment's
// values, and the environment is not asked.
TEST_F(LineEnv, ANamedLineIgnoresTheEnvironment) {
  int sv[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv), 0);
  ::setenv("DUDAZIR_LINE", "/nonexistent/line", 1);
  ::setenv("DUDAZIR_LINE1", "/nonexistent/line", 1);
  struct Case {
    std::string name;
    bool opens;
  };
  // The environment names only paths that do not exist, so the first two cases can open only by
  // the name given. An empty name is refused and does not send the opener back to the variables.
  const Case cases[] = {
      {"fd:" + std::to_string(sv[0]), true},
      {"telnet:" + std::to_string(sv[0]), true},
      {"fd:987", false},
      {"telnet:987", false},
      {"telnet:", false},
      {"", false},
      {"/nonexistent/ttyS9", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(MakeLineOpener()->OpenNamed(c.name) != nullptr, c.opens);
  }
  auto line = MakeLineOpener()->OpenNamed("fd:" + std::to_string(sv[0]));
  ASSERT_NE(line, nullptr);
  EXPECT_EQ(line->Write(Bytes("to the caller")), 13u);
  EXPECT_EQ(Drain(sv[1]), "to the caller");
  ::close(sv[0]);
  ::close(sv[1]);
}

// The device a port is taken to be when neither its own setting nor
// DUDAZIR_LINE names its line: what the door tells the sysop it opened.
TEST_F(LineEnv, APortNoSettingNamesIsItsSerialDevice) {
  struct Case {
    const char* name;
    const char* own;  // DUDAZIR_LINE2
    const char* any;  // DUDAZIR_LINE
    int port;
    std::string device;
  };
  const Case cases[] = {
      {"no setting", nullptr, nullptr, 2, "/dev/ttyS1"},
      {"no setting, port 1", nullptr, nullptr, 1, "/dev/ttyS0"},
      {"the port's own setting", "fd:3", nullptr, 2, ""},
      {"the setting of every port", nullptr, "stdio", 2, ""},
      {"an empty setting counts as none", "", "", 2, "/dev/ttyS1"},
      {"port 0 is no port", nullptr, nullptr, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ClearEnv();
    if (c.own) ::setenv("DUDAZIR_LINE2", c.own, 1);
    if (c.any) ::setenv("DUDAZIR_LINE", c.any, 1);
    EXPECT_EQ(MakeLineOpener()->DefaultDeviceOf(c.port), c.device);
  }
}

// The test holds the master side as the caller, and the line opens the slave side by its path, as
// it would a serial device.
class PtyLineTest : public LineEnv {
 protected:
  void SetUp() override {
    LineEnv::SetUp();
    // O_NOCTTY keeps the terminal from becoming the controlling terminal of the test process.
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(master_, 0);
    ASSERT_EQ(::grantpt(master_), 0);
    // The slave side cannot be opened before it is unlocked, so this has to come before the line
    // is opened.
    ASSERT_EQ(::unlockpt(master_), 0);
    // ptsname returns a buffer that a later call may overwrite, so the path is copied.
    path_ = ::ptsname(master_);
    ::setenv("DUDAZIR_LINE1", path_.c_str(), 1);
    line_ = Open(1);
    ASSERT_NE(line_, nullptr);
  }
  void TearDown() override {
    line_.reset();
    if (master_ >= 0) ::close(master_);
    LineEnv::TearDown();
  }
  int master_ = -1;
  std::string path_;
  std::unique_ptr<Line> line_;
};

TEST_F(PtyLineTest, RawBothWays) {
  EXPECT_TRUE(line_->Carrier());
  EXPECT_TRUE(line_->Inheritable()) << "a transfer program run by the sysop needs the device line too";
  // Nothing the caller sends is echoed, translated or taken as a signal.
  const std::string in = "a\r\x03\x1a\x7f\n";
  ASSERT_EQ(::write(master_, in.data(), in.size()), static_cast<ssize_t>(in.size()));
  EXPECT_EQ(ReadAll(*line_), in);
  EXPECT_EQ(line_->Write(Bytes("x\ny")), 3u);
  EXPECT_EQ(Drain(master_), "x\ny");  // no CR added
}

// A child that had the line (a transfer program, a shell) may leave it
// cooked and blocking: the door puts it back as it keeps it.
TEST_F(PtyLineTest, WhatAChildDidToTheLineIsUndone) {
  const int fd = line_->Fd();
  termios kept;
  ASSERT_EQ(::tcgetattr(fd, &kept), 0);
  const int keptFlags = ::fcntl(fd, F_GETFL);
  termios cooked = kept;
  // These are the settings a raw line must not have: input held back until a line is complete,
  // echo, signals from control characters, CR and LF translation, and XON/XOFF.
  cooked.c_lflag |= ICANON | ECHO | ISIG;
  cooked.c_iflag |= ICRNL | IXON;
  cooked.c_oflag |= OPOST | ONLCR;
  // Terminal settings belong to the device and O_NONBLOCK to the open file, so what is changed
  // through this descriptor stays until somebody undoes it, just as after a child.
  ASSERT_EQ(::tcsetattr(fd, TCSANOW, &cooked), 0);
  ASSERT_EQ(::fcntl(fd, F_SETFL, keptFlags & ~O_NONBLOCK), 0);

  line_->Reclaim();
  termios now;
  ASSERT_EQ(::tcgetattr(fd, &now), 0);
  EXPECT_EQ(now.c_lflag & (ICANON | ECHO | ISIG), 0u);
  EXPECT_EQ(now.c_iflag & (ICRNL | IXON), 0u);
  EXPECT_EQ(now.c_oflag & OPOST, 0u);
  EXPECT_EQ(::fcntl(fd, F_GETFL), keptFlags);
  const std::string in = "a\r\x03\n";
  ASSERT_EQ(::write(master_, in.data(), in.size()), static_cast<ssize_t>(in.size()));
  // The settings alone could mislead, so real bytes go both ways again: 0x03 must arrive as data,
  // and "\n" must leave without a CR.
  EXPECT_EQ(ReadAll(*line_), in);
  EXPECT_EQ(line_->Write(Bytes("x\ny")), 3u);
  EXPECT_EQ(Drain(master_), "x\ny");
}

TEST_F(PtyLineTest, FarEndClosedIsCarrierLoss) {
  ::close(master_);
  master_ = -1;
  EXPECT_FALSE(line_->Carrier());
  EXPECT_FALSE(line_->InputReady());
  EXPECT_EQ(line_->Write(Bytes("gone")), 4u);
}

TEST_F(PtyLineTest, DtrLowHangsUp) {
  line_->SetDtr(false);
  EXPECT_FALSE(line_->Carrier());
  // With the door's end closed the far end reads a hang-up.
  char c;
  // poll reports POLLHUP and POLLERR whether or not they were asked for.
  pollfd p{master_, POLLIN, 0};
  ASSERT_EQ(::poll(&p, 1, 1000), 1);
  EXPECT_TRUE(p.revents & (POLLHUP | POLLERR));
  // A hung-up terminal may answer with end of file (0) or with an error (-1); either is accepted.
  EXPECT_LE(::read(master_, &c, 1), 0);
}

TEST_F(PtyLineTest, PurgesFlushTheTerminalQueues) {
  ASSERT_EQ(::write(master_, "junk", 4), 4);
  ::usleep(10000);
  line_->PurgeInput();
  EXPECT_FALSE(line_->InputReady());
  line_->PurgeOutput();
  // A terminal flush waits for queued output to drain, and nobody reads the master here, so the
  // purge has to come first.
  line_->FlushOutput();  // nothing queued: returns at once
  EXPECT_TRUE(line_->Carrier());
}

// The door's own standard input and output as the line.
class StdioLineTest : public LineEnv {
 protected:
  void SetUp() override {
    LineEnv::SetUp();
    // Output still buffered in stdio would otherwise be written to the socket once descriptor 1
    // points there.
    std::fflush(nullptr);
    saved0_ = ::dup(0);
    saved1_ = ::dup(1);
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv_), 0);
    ::dup2(sv_[0], 0);
    ::dup2(sv_[0], 1);
    ::setenv("DUDAZIR_LINE", "stdio", 1);
    line_ = Open(1);
  }
  void TearDown() override {
    // After the line is gone, 0 and 1 go back to the saved descriptors; otherwise later test
    // output would end up in the socket.
    line_.reset();
    ::dup2(saved0_, 0);
    ::dup2(saved1_, 1);
    ::close(saved0_);
    ::close(saved1_);
    // An end that a test has closed is -1 here, and close then merely fails with EBADF.
    for (int fd : sv_) ::close(fd);
    LineEnv::TearDown();
  }
  int saved0_ = -1, saved1_ = -1;
  int sv_[2] = {-1, -1};
  std::unique_ptr<Line> line_;
};

TEST_F(StdioLineTest, ReadsZeroWritesOneAndDropsBoth) {
  ASSERT_NE(line_, nullptr);
  EXPECT_TRUE(line_->Inheritable());
  EXPECT_EQ(line_->Fd(), 0);
  EXPECT_EQ(line_->WriteFd(), 1);
  ASSERT_EQ(::write(sv_[1], "in", 2), 2);
  EXPECT_EQ(ReadAll(*line_), "in");
  EXPECT_EQ(line_->Write(Bytes("out")), 3u);
  EXPECT_EQ(Drain(sv_[1]), "out");
  ::close(sv_[0]);  // only fds 0 and 1 hold the door's end now
  sv_[0] = -1;
  line_->SetDtr(false);
  EXPECT_FALSE(line_->Carrier());
  char c;
  // The end shows only when input and output have both been dropped, since each is a descriptor
  // for the same socket.
  EXPECT_EQ(::read(sv_[1], &c, 1), 0);
}

TEST_F(StdioLineTest, EndOfInputIsCarrierLoss) {
  ASSERT_NE(line_, nullptr);
  ::close(sv_[1]);
  sv_[1] = -1;
  // The look for input meets the end of file, and the line reports the loss from then on.
  EXPECT_FALSE(line_->InputReady());
  EXPECT_FALSE(line_->Carrier());
}

// A TCP listener on the loopback, as a host that waits for its door.
class Listener {
 public:
  explicit Listener(int backlog = 4, int family = AF_INET) {
    fd_ = ::socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (family == AF_INET6) {
      sockaddr_in6 a{};
      a.sin6_family = AF_INET6;
      a.sin6_addr = in6addr_loopback;
      socklen_t len = sizeof a;
      ok_ = fd_ >= 0 && ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
            ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len) == 0;
      port_ = ntohs(a.sin6_port);
    } else {
      sockaddr_in a{};
      a.sin_family = AF_INET;
      a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      socklen_t len = sizeof a;
      ok_ = fd_ >= 0 && ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
            ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len) == 0;
      port_ = ntohs(a.sin_port);
    }
    ok_ = ok_ && ::listen(fd_, backlog) == 0;
  }
  ~Listener() { Close(); }
  bool Ok() const { return ok_; }
  int Port() const { return port_; }
  int Accept() const {
    pollfd p{fd_, POLLIN, 0};
    return ::poll(&p, 1, 2000) == 1 ? ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC) : -1;
  }
  void Close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_ = -1, port_ = 0;
  bool ok_ = false;
};

// A connected TCP pair on the loopback: [0] the caller's connection as a
// host would hand it over, [1] the far end.
bool TcpPair(int fds[2]) {
  Listener l;
  if (!l.Ok()) return false;
  fds[0] = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(static_cast<std::uint16_t>(l.Port()));
  if (::connect(fds[0], reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) return false;
  fds[1] = l.Accept();
  return fds[1] >= 0;
}

// DOOR32.SYS comm type 2 names a socket: a caller's own connection (a
// network socket) speaks telnet; one end of a socket pair is a host's relay,
// which has spoken telnet with the caller itself and passes plain bytes. A
// setting that says which (fd:, telnet:) is taken at its word.
TEST_F(LineEnv, ASocketSpeaksTelnetOnlyWhenItIsTheCallersOwnConnection) {
  int pair[2], tcp[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
  ASSERT_TRUE(TcpPair(tcp));
  int pipeFds[2];
  ASSERT_EQ(::pipe2(pipeFds, O_CLOEXEC), 0);
  struct Case {
    std::string name;
    bool opens, telnet, relayed;
  };
  const Case cases[] = {
      {"socket:" + std::to_string(pair[0]), true, false, true},
      {"socket:" + std::to_string(tcp[0]), true, true, false},
      {"telnet:" + std::to_string(pair[0]), true, true, true},
      {"fd:" + std::to_string(tcp[0]), true, false, false},
      {"fd:" + std::to_string(pair[0]), true, false, true},
      {"socket:" + std::to_string(pipeFds[0]), false, false, false},
      {"socket:987", false, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto line = MakeLineOpener()->OpenNamed(c.name);
    ASSERT_EQ(line != nullptr, c.opens);
    if (!line) continue;
    const LineTraits t = line->Traits();
    EXPECT_TRUE(t.socket);
    EXPECT_EQ(t.telnet, c.telnet);
    EXPECT_EQ(t.relayed, c.relayed);
  }
  for (int fd : {pair[0], pair[1], tcp[0], tcp[1], pipeFds[0], pipeFds[1]}) ::close(fd);
}

TEST_F(LineEnv, ALineThatCannotBeOpenedSaysWhy) {
  int pipeFds[2];
  ASSERT_EQ(::pipe2(pipeFds, O_CLOEXEC), 0);
  const std::string pipeIn = std::to_string(pipeFds[0]);
  struct Case {
    std::string name, why;
  };
  const Case cases[] = {
      {"fd:987", "descriptor 987 is not open"},
      {"fd:x", "\"x\" is no descriptor number"},
      {"telnet:" + pipeIn, "descriptor " + pipeIn + " is no socket"},
      {"socket:" + pipeIn, "descriptor " + pipeIn + " is no socket"},
      {"/nonexistent/ttyS9", "/nonexistent/ttyS9: no such file or directory"},
      {"tcp:127.0.0.1", "\"127.0.0.1\" is no HOST:PORT"},
      {"tcp::23", "\":23\" is no HOST:PORT"},
      {"tcp:127.0.0.1:0", "\"127.0.0.1:0\" is no HOST:PORT"},
      {"tcp:127.0.0.1:65536", "\"127.0.0.1:65536\" is no HOST:PORT"},
      {"tcp:127.0.0.1:23x", "\"127.0.0.1:23x\" is no HOST:PORT"},
      {"tcp:::1:23", "\"::1:23\" is no HOST:PORT"},
      {"telnet-tcp:[::1", "\"[::1\" is no HOST:PORT"},
  };
  auto opener = MakeLineOpener();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(opener->OpenNamed(c.name), nullptr);
    EXPECT_EQ(opener->Why(), c.why);
  }
  // A port with nothing behind it: refused, naming the host and the port.
  Listener gone;
  ASSERT_TRUE(gone.Ok());
  const std::string port = std::to_string(gone.Port());
  gone.Close();
  EXPECT_EQ(opener->OpenNamed("tcp:127.0.0.1:" + port), nullptr);
  EXPECT_EQ(opener->Why(), "connecting to 127.0.0.1 port " + port + ": connection refused");
  // An opened line leaves no reason behind.
  int pair[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
  EXPECT_NE(opener->OpenNamed("fd:" + std::to_string(pair[0])), nullptr);
  EXPECT_EQ(opener->Why(), "");
  for (int fd : {pair[0], pair[1], pipeFds[0], pipeFds[1]}) ::close(fd);
}

// The door connects to a host that listens for it: bytes both ways, plain
// (tcp:) or telnet (telnet-tcp:), a blocking descriptor of its own that a
// child program may inherit, and letting it go closes the connection.
TEST_F(LineEnv, ATcpLineConnectsToTheHostThatListens) {
  for (const char* kind : {"tcp:", "telnet-tcp:"}) {
    for (int family : {AF_INET, AF_INET6}) {
      SCOPED_TRACE(std::string(kind) + (family == AF_INET ? " IPv4" : " IPv6"));
      Listener host(4, family);
      if (!host.Ok()) {
        EXPECT_EQ(family, AF_INET6) << "no loopback listener";
        continue;  // no IPv6 on this machine
      }
      const std::string where =
          (family == AF_INET ? std::string("127.0.0.1:") : std::string("[::1]:")) + std::to_string(host.Port());
      ::setenv("DUDAZIR_LINE1", (kind + where).c_str(), 1);
      auto line = Open(1);
      ASSERT_NE(line, nullptr) << MakeLineOpener()->Why();
      const int far = host.Accept();
      ASSERT_GE(far, 0);
      const LineTraits t = line->Traits();
      EXPECT_TRUE(t.socket);
      EXPECT_TRUE(t.relayed);
      EXPECT_EQ(t.telnet, std::string(kind) == "telnet-tcp:");
      EXPECT_TRUE(line->Inheritable());
      EXPECT_EQ(::fcntl(line->Fd(), F_GETFL) & O_NONBLOCK, 0) << "child programs expect a blocking line";
      EXPECT_NE(::fcntl(line->Fd(), F_GETFD) & FD_CLOEXEC, 0) << "only the child programs that get the line have it";
      EXPECT_EQ(line->Write(Bytes("to the host")), 11u);
      EXPECT_EQ(Drain(far), "to the host");
      ASSERT_EQ(::write(far, "keys", 4), 4);
      EXPECT_EQ(ReadAll(*line), "keys");
      EXPECT_TRUE(line->Carrier());
      line->SetDtr(false);
      EXPECT_FALSE(line->Carrier());
      char c;
      EXPECT_EQ(::read(far, &c, 1), 0) << "the host sees the door let go";
      ::close(far);
      // Closed with the line, whatever became of it.
      auto again = Open(1);
      ASSERT_NE(again, nullptr);
      const int far2 = host.Accept();
      ASSERT_GE(far2, 0);
      again.reset();
      EXPECT_EQ(::read(far2, &c, 1), 0);
      ::close(far2);
    }
  }
}

// A host whose listener takes no more calls: the door gives up after a
// bounded time instead of hanging the node.
TEST_F(LineEnv, ATcpLineThatIsNeverAnsweredGivesUp) {
  Listener host(0);
  ASSERT_TRUE(host.Ok());
  // The one call the queue holds; the next is left unanswered.
  const int filler = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(static_cast<std::uint16_t>(host.Port()));
  ASSERT_EQ(::connect(filler, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  auto opener = MakeLineOpener();
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(opener->OpenNamed("tcp:127.0.0.1:" + std::to_string(host.Port())), nullptr);
  const auto took =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
  EXPECT_EQ(opener->Why(),
            "connecting to 127.0.0.1 port " + std::to_string(host.Port()) + ": no answer within 5 seconds");
  EXPECT_GE(took, 4900);
  EXPECT_LT(took, 8000);
  ::close(filler);
}

}  // namespace

}  // namespace dudazir
