// A door whose own terminal is the caller's tty must never take it for the
// sysop's: the sysop's screen would be drawn there and the caller's bytes
// read as sysop keys (ESC j is Alt-J, a shell for the caller). Every way of
// naming the line that reaches the same terminal is tried with the real door.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e/viewer_rig.h"

namespace dudazir {

namespace e2e {
namespace {

struct NamingCase {
  const char* name;
  const char* var;      // the setting that names the line
  std::string value;    // "@slave" stands for the tty's path
  const char* port;     // the /P switch
  bool consoleIsSlave;  // DUDAZIR_CONSOLE names the caller's tty too
};

// The door started the way a host without a socket hands over a caller:
// stdin, stdout and stderr are the caller's tty, which is also its
// controlling terminal, and fd 3 is one more descriptor of it.
class CallerTerminalTest : public ::testing::Test {
 protected:
  ~CallerTerminalTest() override {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    if (master_ >= 0) ::close(master_);
  }

  void Start(const ViewerRig& rig, const NamingCase& c) {
    char name[256];
    int slave = -1;
    ASSERT_EQ(::openpty(&master_, &slave, name, nullptr, nullptr), 0);
    winsize ws{};
    ws.ws_row = 25;
    ws.ws_col = 80;
    ::ioctl(master_, TIOCSWINSZ, &ws);
    std::string value = c.value == "@slave" ? std::string(name) : c.value;
    std::vector<std::string> args = {DoorBinary("moxnews"), "/B19200", std::string("/P") + c.port,
                                     "/N" + std::to_string(rig.Node()), "/T=" + rig.News().string()};
    const std::string shell = rig.WriteShell("sleep 5");
    pid_ = ::fork();
    ASSERT_GE(pid_, 0);
    if (pid_ == 0) {
      ::close(master_);
      ::setsid();
      ::ioctl(slave, TIOCSCTTY, 0);
      for (int fd = 0; fd <= 3; ++fd) ::dup2(slave, fd);
      if (slave > 3) ::close(slave);
      for (const char* var : {"DUDAZIR_LINE", "DUDAZIR_LINE1", "DUDAZIR_LINE12", "DUDAZIR_CONSOLE"}) ::unsetenv(var);
      ::setenv(c.var, value.c_str(), 1);
      if (c.consoleIsSlave) ::setenv("DUDAZIR_CONSOLE", name, 1);
      ::setenv("TERM", "xterm", 1);
      ::setenv("RA", rig.Ra().c_str(), 1);
      ::setenv("PROMPTS", (rig.Prompts().string() + "/").c_str(), 1);
      ::setenv("COMSPEC", shell.c_str(), 1);
      ::setenv("SHELL", shell.c_str(), 1);
      if (::chdir(rig.Run().c_str()) != 0) ::_exit(126);
      std::vector<char*> argv;
      for (auto& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      ::execv(argv[0], argv.data());
      ::_exit(127);
    }
    ::close(slave);
  }

  // Reads what the caller's tty shows for a while, or until needle arrives.
  bool Read(std::string_view needle, int timeoutMs) {
    const long long end = NowMs() + timeoutMs;
    while (NowMs() < end) {
      if (!needle.empty() && seen_.find(needle) != std::string::npos) return true;
      pollfd p{master_, POLLIN, 20};
      if (::poll(&p, 1, 20) > 0 && (p.revents & POLLIN)) {
        char buf[4096];
        const ssize_t n = ::read(master_, buf, sizeof buf);
        if (n > 0)
          seen_.append(buf, static_cast<std::size_t>(n));
        else if (n < 0 && errno != EINTR && errno != EAGAIN)
          break;
      }
    }
    return !needle.empty() && seen_.find(needle) != std::string::npos;
  }

  void Type(std::string_view bytes) {
    ASSERT_EQ(::write(master_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }

  int master_ = -1;
  pid_t pid_ = -1;
  std::string seen_;
};

TEST_F(CallerTerminalTest, NoNameOfTheCallersTtyMakesItTheSysopsTerminal) {
  const NamingCase cases[] = {
      {"another descriptor of the tty", "DUDAZIR_LINE1", "fd:3", "1", false},
      {"the tty's path", "DUDAZIR_LINE1", "@slave", "1", false},
      {"the controlling terminal as /dev/tty", "DUDAZIR_LINE1", "/dev/tty", "1", false},
      {"the line of a port above 9", "DUDAZIR_LINE12", "fd:3", "12", false},
      {"a console setting that names the line's terminal", "DUDAZIR_LINE", "fd:3", "1", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ViewerRig rig(1);
    Start(rig, c);
    ASSERT_TRUE(Read(kHeaderMarker, 10000)) << "the door never reached the caller";
    Type("\x1bj");  // what a terminal sends for Alt-J
    Read({}, 1500);
    EXPECT_FALSE(rig.ChildStarted()) << "the caller's ESC j started the sysop's shell";
    EXPECT_EQ(seen_.find("\x1b[?1049h"), std::string::npos) << "the sysop's screen was set up on the caller's tty";
    EXPECT_EQ(seen_.find("Baud:"), std::string::npos) << "the status line reached the caller";
    // The caller hangs up: the door ends by itself.
    ::close(master_);
    master_ = -1;
    int status = 0;
    const long long start = NowMs();
    pid_t r = 0;
    while ((r = ::waitpid(pid_, &status, WNOHANG)) == 0 && NowMs() - start < 10000) SleepMs(20);
    EXPECT_EQ(r, pid_) << "the door did not end after the caller hung up";
    if (r == pid_) pid_ = -1;
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
      pid_ = -1;
    }
    seen_.clear();
  }
}

}  // namespace
}  // namespace e2e

}  // namespace dudazir
