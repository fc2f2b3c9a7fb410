#include "platform/curses_terminal.h"
#include <atomic>
#include <csignal>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

namespace dudazir {

namespace {

// A pty whose slave is the sysop's terminal; the test reads what it is sent.
class CursesTerminalTest : public ::testing::Test {
 protected:
  void SetUp() override {
    struct winsize ws {};
    ws.ws_row = 25;
    ws.ws_col = 80;
    ASSERT_EQ(::openpty(&master_, &slave_, slaveName_, nullptr, &ws), 0);
    term_ = MakeCursesTerminal(slave_, slave_, "xterm-256color");
    ASSERT_TRUE(term_) << "no curses terminal on the pty";
    Drain();
  }
  void TearDown() override {
    term_.reset();
    ::close(slave_);
    ::close(master_);
  }
  // Everything sent to the terminal so far.
  std::string Drain() {
    std::string out;
    for (;;) {
      pollfd p{master_, POLLIN, 0};
      if (::poll(&p, 1, 50) <= 0) return out;
      char buf[4096];
      const ssize_t n = ::read(master_, buf, sizeof buf);
      if (n <= 0) return out;
      out.append(buf, static_cast<std::size_t>(n));
    }
  }
  int KeyWithin(int ms) {
    for (int waited = 0; waited < ms; waited += 5) {
      const int k = term_->ReadKey();
      if (k >= 0) return k;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return -1;
  }
  void Type(std::string_view bytes) {
    ASSERT_EQ(::write(master_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }

  int master_ = -1, slave_ = -1;
  char slaveName_[256] = {};
  std::unique_ptr<Terminal> term_;
};

// A door whose standard error goes elsewhere (a file) has its notices for
// the sysop there; on the terminal itself they would tear the picture.
TEST_F(CursesTerminalTest, NoticesGoToStandardErrorOnlyWhereItIsNotTheTerminal) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  const int savedErr = ::dup(2);
  ::dup2(fds[1], 2);
  term_->Notice("into the file");
  ::dup2(slave_, 2);
  term_->Notice("onto the terminal");
  ::dup2(savedErr, 2);
  ::close(savedErr);
  ::close(fds[1]);
  char buf[256];
  const ssize_t n = ::read(fds[0], buf, sizeof buf);
  ::close(fds[0]);
  EXPECT_EQ(std::string(buf, n > 0 ? static_cast<std::size_t>(n) : 0), "into the file\n");
  EXPECT_EQ(Drain().find("onto the terminal"), std::string::npos);
}

TEST_F(CursesTerminalTest, CallerBytesArriveAsGlyphsNeverAsSequences) {
  // A title-setting sequence and a bell in cells: the terminal must get their pictures.
  const std::string cells = "\x1b]0;pwned\x07";
  for (std::size_t i = 0; i < cells.size(); ++i)
    term_->Draw(2, static_cast<int>(i), static_cast<std::uint8_t>(cells[i]), 0x07);
  term_->Flush();
  const std::string out = Drain();
  EXPECT_EQ(out.find("\x1b]0;pwned"), std::string::npos);
  EXPECT_EQ(out.find('\x07'), std::string::npos);
  EXPECT_NE(out.find("\xe2\x86\x90]0;pwned\xe2\x80\xa2"), std::string::npos) << testing::PrintToString(out);
}

TEST_F(CursesTerminalTest, CodePage437ArrivesAsUtf8) {
  const std::uint8_t cells[] = {0xC9, 0xCD, 0xBB, 0xB3, 0x01, 0xDB};
  for (int i = 0; i < 6; ++i) term_->Draw(0, i, cells[i], 0x1F);
  term_->Flush();
  EXPECT_NE(Drain().find("\xe2\x95\x94\xe2\x95\x90\xe2\x95\x97\xe2\x94\x82\xe2\x98\xba\xe2\x96\x88"),
            std::string::npos);
}

TEST_F(CursesTerminalTest, KeysAreDecodedFromTheTerminal) {
  struct {
    const char* bytes;
    int key;
  } const cases[] = {{"a", 'a'},     {"\x1bOP", 315},  {"\x1b[21~", 324}, {"\x1b[1;3P", 360},
                     {"\x1bz", 300}, {"\x1b[5~", 329}, {"\x7f", 8},       {"\r", 13}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::string(c.bytes)));
    Type(c.bytes);
    EXPECT_EQ(KeyWithin(1000), c.key);
  }
  Type("\x1b");
  EXPECT_EQ(KeyWithin(1000), 27) << "a lone ESC is a key after a short wait";
  EXPECT_EQ(term_->ReadKey(), -1);
  EXPECT_EQ(term_->InputFd(), slave_);
}

TEST_F(CursesTerminalTest, ReleaseHandsOverAndReclaimRedrawsEverything) {
  term_->Draw(5, 5, 'Q', 0x07);
  term_->Flush();
  Drain();
  term_->Release();
  EXPECT_EQ(term_->InputFd(), -1) << "the child reads the keys now";
  term_->Draw(6, 6, 'R', 0x07);  // kept, but not sent while the child has the terminal
  term_->Flush();
  EXPECT_EQ(Drain().find('R'), std::string::npos);
  term_->Reclaim();
  const std::string out = Drain();
  EXPECT_NE(out.find('Q'), std::string::npos) << "the screen is drawn again after the child";
  EXPECT_NE(out.find('R'), std::string::npos);
  EXPECT_EQ(term_->InputFd(), slave_);
}

TEST_F(CursesTerminalTest, AGrownTerminalGetsTheCellsThatDidNotFit) {
  struct winsize small {};
  small.ws_row = 10;
  small.ws_col = 40;
  ASSERT_EQ(::ioctl(master_, TIOCSWINSZ, &small), 0);
  term_->Flush();
  Drain();
  term_->Draw(24, 79, 0x03, 0x0C);  // the heart in the bottom-right corner
  term_->Flush();
  EXPECT_EQ(Drain().find("\xe2\x99\xa5"), std::string::npos);
  struct winsize full {};
  full.ws_row = 25;
  full.ws_col = 80;
  ASSERT_EQ(::ioctl(master_, TIOCSWINSZ, &full), 0);
  term_->Flush();
  EXPECT_NE(Drain().find("\xe2\x99\xa5"), std::string::npos);
}

TEST_F(CursesTerminalTest, AClosedTerminalGivesNoKeysAndNoBusyWait) {
  ::close(master_);
  master_ = ::open("/dev/null", O_RDONLY);
  EXPECT_EQ(KeyWithin(50), -1);
  EXPECT_FALSE(term_->KeyReady());
  EXPECT_EQ(term_->InputFd(), -1);
}

// Any name of the terminal's device in any port's line setting makes it the
// caller's, never the sysop's.
TEST(ConsoleChoiceTest, ATerminalNamedByAnyLineSettingMayBeTheLine) {
  int master = -1, slave = -1;
  char name[256];
  ASSERT_EQ(::openpty(&master, &slave, name, nullptr, nullptr), 0);
  const int other = ::dup(slave);
  int pair[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
  const std::string fd = std::to_string(other), masterFd = std::to_string(master), socketFd = std::to_string(pair[0]);
  struct {
    const char* var;
    std::string value;
    bool line;
  } const cases[] = {
      {"DUDAZIR_LINE", "fd:" + fd, true},          {"DUDAZIR_LINE1", "telnet:" + fd, true},
      {"DUDAZIR_LINE12", "fd:" + fd, true},        {"DUDAZIR_LINE255", name, true},
      {"DUDAZIR_LINE", "fd:" + masterFd, true},  // the master is the same conversation
      {"DUDAZIR_LINE", "fd:" + socketFd, false},   {"DUDAZIR_LINE", "/dev/null", false},
      {"DUDAZIR_LINE", "/nonexistent/tty", false}, {"DUDAZIR_LINE", "fd:junk", true},  // in doubt
      {"DUDAZIR_LINEX", "fd:" + fd, false},                                            // not a line setting
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.var) + "=" + c.value);
    ::setenv(c.var, c.value.c_str(), 1);
    EXPECT_EQ(MayBeTheLine(slave), c.line);
    ::unsetenv(c.var);
  }
  EXPECT_FALSE(MayBeTheLine(slave)) << "no setting: only a serial port is a line";
  EXPECT_TRUE(MayBeTheLine(-1)) << "a terminal that cannot be told is taken for the line";
  for (int f : {master, slave, other, pair[0], pair[1]}) ::close(f);
}

// The controlling terminal behind /dev/tty is the terminal itself.
TEST(ConsoleChoiceTest, DevTtyIsTheControllingTerminal) {
  int master = -1, slave = -1;
  ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    ::setsid();
    if (::ioctl(slave, TIOCSCTTY, 0) != 0) ::_exit(2);
    ::setenv("DUDAZIR_LINE", "/dev/tty", 1);
    ::_exit(MayBeTheLine(slave) ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  ::close(master);
  ::close(slave);
}

// A door started in the background of an interactive shell ("moxnews ... &")
// runs headless: taking its terminal would stop it on SIGTTOU. In the
// foreground the terminal is the sysop's console as before.
TEST(ConsoleChoiceTest, ADoorInTheBackgroundOfItsTerminalRunsHeadless) {
  for (const bool background : {true, false}) {
    SCOPED_TRACE(background ? "in the background" : "in the foreground");
    int master = -1, slave = -1;
    ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    const pid_t session = ::fork();
    ASSERT_GE(session, 0);
    if (session == 0) {
      // A shell's session: the terminal is its controlling one, the shell's
      // group in the foreground, the door started in a group of its own.
      ::setsid();
      if (::ioctl(slave, TIOCSCTTY, 0) != 0) ::_exit(2);
      ::tcsetpgrp(slave, ::getpgrp());
      const pid_t door = ::fork();
      if (door == 0) {
        if (background) ::setpgid(0, 0);
        ::dup2(slave, 0);
        ::dup2(slave, 1);
        ::unsetenv("DUDAZIR_CONSOLE");
        ::unsetenv("DUDAZIR_LINE");
        ::setenv("TERM", "xterm", 1);
        auto term = MakeConsoleTerminal();
        const bool headless = term->Headless();
        term->Leave();
        ::_exit(headless ? 10 : 11);
      }
      int status = 0;
      for (int i = 0; i < 500; ++i) {
        if (::waitpid(door, &status, WNOHANG | WUNTRACED) == door) break;
        ::usleep(10000);
      }
      if (WIFSTOPPED(status)) {
        ::kill(door, SIGKILL);
        ::_exit(3);  // stopped on the terminal
      }
      ::_exit(WIFEXITED(status) ? WEXITSTATUS(status) : 4);
    }
    // Whatever the door draws is read off, so that it never waits on a full terminal.
    std::atomic<bool> done{false};
    std::thread reader([&] {
      char buf[4096];
      while (!done) {
        pollfd p{master, POLLIN, 0};
        if (::poll(&p, 1, 20) > 0 && ::read(master, buf, sizeof buf) <= 0) break;
      }
    });
    int status = 0;
    ASSERT_EQ(::waitpid(session, &status, 0), session);
    done = true;
    reader.join();
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), background ? 10 : 11) << "3: the door stopped on its terminal";
    ::close(master);
    ::close(slave);
  }
}

TEST(ConsoleChoiceTest, NamedConsoleOrNone) {
  ::setenv("DUDAZIR_CONSOLE", "none", 1);
  EXPECT_TRUE(MakeConsoleTerminal()->Headless());
  ::setenv("DUDAZIR_CONSOLE", "/nonexistent/tty", 1);
  EXPECT_TRUE(MakeConsoleTerminal()->Headless());
  ::setenv("DUDAZIR_CONSOLE", "/dev/null", 1);
  EXPECT_TRUE(MakeConsoleTerminal()->Headless()) << "not a terminal";
  int master = -1, slave = -1;
  char name[256];
  ASSERT_EQ(::openpty(&master, &slave, name, nullptr, nullptr), 0);
  ::setenv("DUDAZIR_CONSOLE", name, 1);
  const char* oldTerm = std::getenv("TERM");
  const std::string savedTerm = oldTerm ? oldTerm : "";
  ::setenv("TERM", "xterm", 1);
  {
    auto term = MakeConsoleTerminal();
    EXPECT_FALSE(term->Headless());
    EXPECT_TRUE(term->IsDeviceOf(slave));
    EXPECT_TRUE(term->IsDeviceOf(master));
    EXPECT_FALSE(term->IsDeviceOf(-1));
    term->Disconnect();
    EXPECT_TRUE(term->Headless()) << "a terminal found to be the line is given up";
    EXPECT_EQ(term->InputFd(), -1);
  }
  ::setenv("DUDAZIR_LINE", (std::string("fd:") + std::to_string(slave)).c_str(), 1);
  EXPECT_TRUE(MakeConsoleTerminal()->Headless()) << "a console that is the line is refused";
  ::unsetenv("DUDAZIR_LINE");
  if (oldTerm)
    ::setenv("TERM", savedTerm.c_str(), 1);
  else
    ::unsetenv("TERM");
  ::unsetenv("DUDAZIR_CONSOLE");
  ::close(slave);
  ::close(master);
}

TEST(ConsoleChoiceTest, ATerminalFoundToBeTheLineBeforeItsFirstUseWasSentNothing) {
  // The door's terminal may be the caller's line that only the drop file
  // names (descriptor 0 in DOOR32.SYS): until the line is open, nothing of
  // the sysop's screen, not even curses' set-up, may reach it, and its
  // modes stay as the host left them.
  struct Case {
    const char* name;
    bool givenUp;
  };
  const Case cases[] = {{"found to be the line", true}, {"the sysop's", false}};
  const char* oldTerm = std::getenv("TERM");
  const std::string savedTerm = oldTerm ? oldTerm : "";
  ::setenv("TERM", "xterm", 1);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    int master = -1, slave = -1;
    char name[256];
    ASSERT_EQ(::openpty(&master, &slave, name, nullptr, nullptr), 0);
    ::setenv("DUDAZIR_CONSOLE", name, 1);
    termios before{};
    ASSERT_EQ(::tcgetattr(slave, &before), 0);
    {
      auto term = MakeConsoleTerminal();
      EXPECT_FALSE(term->Headless());
      EXPECT_TRUE(term->IsDeviceOf(slave));
      if (c.givenUp) term->Disconnect();
      term->Draw(0, 0, 'X', 0x07);
      term->Flush();
      // A notice for the sysop, with standard error on the same terminal:
      // a terminal that shows the screen or was found to be the line takes
      // none.
      const int savedErr = ::dup(2);
      ::dup2(slave, 2);
      term->Notice("NOTICE-LINE");
      ::dup2(savedErr, 2);
      ::close(savedErr);
      term->Leave();
      EXPECT_EQ(term->Headless(), c.givenUp);
    }
    std::string sent;
    for (pollfd p{master, POLLIN, 0}; ::poll(&p, 1, 100) > 0;) {
      char buf[4096];
      const ssize_t n = ::read(master, buf, sizeof buf);
      if (n <= 0) break;
      sent.append(buf, static_cast<std::size_t>(n));
    }
    termios after{};
    ASSERT_EQ(::tcgetattr(slave, &after), 0);
    EXPECT_EQ(sent.find("NOTICE-LINE"), std::string::npos);
    if (c.givenUp) {
      EXPECT_EQ(sent, "");
      EXPECT_EQ(after.c_lflag, before.c_lflag);
      EXPECT_EQ(after.c_iflag, before.c_iflag);
    } else {
      EXPECT_NE(sent.find('X'), std::string::npos) << testing::PrintToString(sent);
    }
    ::close(slave);
    ::close(master);
  }
  ::unsetenv("DUDAZIR_CONSOLE");
  if (oldTerm)
    ::setenv("TERM", savedTerm.c_str(), 1);
  else
    ::unsetenv("TERM");
}

}  // namespace

namespace {

TEST_F(CursesTerminalTest, OnlyCtrlCIsASignalKey) {
  termios t{};
  ASSERT_EQ(::tcgetattr(slave_, &t), 0);
  EXPECT_TRUE(t.c_lflag & ISIG) << "Ctrl-C must stay the interrupt";
  EXPECT_EQ(t.c_cc[VINTR], 3);
  EXPECT_FALSE(t.c_lflag & ECHO);
  EXPECT_FALSE(t.c_lflag & ICANON);
  EXPECT_FALSE(t.c_iflag & IXON) << "Ctrl-S would stop every write of the door";
  EXPECT_EQ(t.c_cc[VSUSP], _POSIX_VDISABLE);
  EXPECT_EQ(t.c_cc[VQUIT], _POSIX_VDISABLE);
  Type("\x1a\x13\x1c");
  EXPECT_EQ(KeyWithin(1000), 26);
  EXPECT_EQ(KeyWithin(1000), 19);
  EXPECT_EQ(KeyWithin(1000), 28);
  // A child gets the terminal in its normal mode, and the door its own mode back.
  term_->Release();
  ASSERT_EQ(::tcgetattr(slave_, &t), 0);
  EXPECT_TRUE(t.c_lflag & ICANON);
  term_->Reclaim();
  ASSERT_EQ(::tcgetattr(slave_, &t), 0);
  EXPECT_FALSE(t.c_lflag & ICANON);
  EXPECT_FALSE(t.c_iflag & IXON);
}

}  // namespace

namespace {

TEST_F(CursesTerminalTest, AStuffedKeyReadsBackAsItselfOrIsRefused) {
  // Whether the system lets a program push keys into a terminal depends on
  // the kernel and on whose terminal it is; either answer is fine, a wrong key is not.
  struct {
    std::uint8_t ch, scan;
    int key;
  } const cases[] = {{0, 0x23, 291}, {'x', 0, 'x'}, {0, 0x3B, 315}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    if (!term_->StuffKey(c.ch, c.scan)) continue;
    EXPECT_EQ(KeyWithin(1000), c.key);
  }
  EXPECT_FALSE(term_->StuffKey(0, 0x01)) << "a key with no terminal sequence cannot be stuffed";
}

}  // namespace

// A headless door's words for the sysop never go out on a standard error
// that is the caller's connection: the same socket as standard input, as
// inetd and xinetd start a door. A standard error of its own gets them, in
// UTF-8.
TEST(HeadlessNoticeTest, AStandardErrorThatIsTheCallersSocketGetsNothing) {
  ::unsetenv("DUDAZIR_LINE");
  for (const bool sameAsInput : {true, false}) {
    SCOPED_TRACE(sameAsInput ? "the caller's socket" : "a socket of its own");
    int caller[2], err[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, caller), 0);
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, err), 0);
    const int savedIn = ::dup(0), savedErr = ::dup(2);
    ::dup2(caller[0], 0);
    ::dup2(sameAsInput ? caller[0] : err[0], 2);
    // The kit's lines are code page 437 ("\xFE Error initing fossil"): the
    // sysop's standard error gets them in UTF-8.
    MakeHeadlessTerminal()->Notice("\xFE NOTICE-LINE");
    ::dup2(savedIn, 0);
    ::dup2(savedErr, 2);
    ::close(savedIn);
    ::close(savedErr);
    auto pending = [](int fd) {
      std::string got;
      for (pollfd p{fd, POLLIN, 0}; ::poll(&p, 1, 50) > 0;) {
        char buf[256];
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n <= 0) break;
        got.append(buf, static_cast<std::size_t>(n));
      }
      return got;
    };
    EXPECT_EQ(pending(caller[1]), "");
    EXPECT_EQ(pending(err[1]), sameAsInput ? "" : "\u25A0 NOTICE-LINE\n");
    for (int fd : {caller[0], caller[1], err[0], err[1]}) ::close(fd);
  }
}

}  // namespace dudazir
