#include "platform/posix_children.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/dos_path.h"
#include "platform/signals.h"
#include "platform/terminal_identity.h"

extern char** environ;

namespace dudazir {

namespace {

// Closes the descriptors first to last.
void CloseRange(unsigned first, unsigned last) {
#ifdef SYS_close_range
  if (::syscall(SYS_close_range, first, last, 0) == 0) return;
#endif
  const long most = ::sysconf(_SC_OPEN_MAX);
  const unsigned end = most > 0 && most < 1 << 20 ? static_cast<unsigned>(most) - 1 : (1u << 16);
  for (unsigned fd = first; fd <= last && fd <= end; ++fd) ::close(static_cast<int>(fd));
}

// In the child, before its program starts: every descriptor above the
// standard three is closed but the line's and the pipe that reports a failed
// start (which closes itself on success). Nothing else of the door (the
// sysop's terminal, a file it holds, a descriptor it inherited from the BBS)
// reaches the child, whether or not it was marked close-on-exec. Only
// async-signal-safe calls: the door may have threads.
void CloseAllBut(int keepA, int keepB) {
  int keep[2] = {keepA < keepB ? keepA : keepB, keepA < keepB ? keepB : keepA};
  unsigned from = 3;
  for (int k : keep) {
    if (k < static_cast<int>(from)) continue;
    if (static_cast<unsigned>(k) > from) CloseRange(from, static_cast<unsigned>(k) - 1);
    from = static_cast<unsigned>(k) + 1;
  }
  CloseRange(from, ~0U);
}

constexpr const char* kLineFdVar = "DUDAZIR_LINE_FD";
// Where a child finds the caller's line: the first descriptor above the
// standard three, whatever number the host gave the door. A shell such as
// dash takes only one digit in a redirection (`<&$DUDAZIR_LINE_FD`).
constexpr int kChildLineFd = 3;

// The door's environment for the child, DUDAZIR_LINE_FD naming the line (or
// dropped when the child gets none, so that a stale value is not passed on).
std::vector<std::string> ChildEnvironment(int lineFd) {
  std::vector<std::string> env;
  const std::string prefix = std::string(kLineFdVar) + "=";
  for (char** e = environ; e && *e; ++e)
    if (std::strncmp(*e, prefix.c_str(), prefix.size()) != 0) env.emplace_back(*e);
  if (lineFd >= 0) env.push_back(prefix + std::to_string(lineFd));
  return env;
}

// The sysop's terminal when DUDAZIR_CONSOLE names one: the child talks to the
// sysop there, whatever the door's own standard files are.
int OpenConsole() {
  const char* console = std::getenv("DUDAZIR_CONSOLE");
  if (!console || !*console || std::strcmp(console, "none") == 0) return -1;
  return ::open(console, O_RDWR | O_NOCTTY | O_CLOEXEC);
}

std::uint16_t StatusOf(int status) {
  if (WIFEXITED(status)) return static_cast<std::uint16_t>(WEXITSTATUS(status) & 0xFF);
  if (WIFSIGNALED(status)) {
    const int sig = WTERMSIG(status);
    // A keyboard interrupt is what ended a DOS child by Ctrl-C.
    const std::uint16_t kind = (sig == SIGINT || sig == SIGQUIT) ? 0x0100 : 0x0200;
    return static_cast<std::uint16_t>(kind | (sig & 0xFF));
  }
  return 0x0200;
}

// The child's pseudo-terminal when it runs for a console far from the door:
// the master end stays with the door, the slave end becomes the child's
// standard files and controlling terminal.
struct Pty {
  int master = -1, slave = -1;
};

bool OpenPty(int rows, int cols, Pty& pty) {
  pty.master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (pty.master < 0) return false;
  char name[128];
  if (::grantpt(pty.master) != 0 || ::unlockpt(pty.master) != 0 || ::ptsname_r(pty.master, name, sizeof name) != 0 ||
      (pty.slave = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC)) < 0) {
    ::close(pty.master);
    pty.master = -1;
    return false;
  }
  winsize ws{};
  ws.ws_row = static_cast<unsigned short>(std::clamp(rows, 1, 4096));
  ws.ws_col = static_cast<unsigned short>(std::clamp(cols, 1, 4096));
  ::ioctl(pty.master, TIOCSWINSZ, &ws);
  return true;
}

// Bytes the child has written on its terminal, without waiting: one read's
// worth, the rest waiting for the console to take it, or with `all` what
// there is (once the child has ended). False once the terminal has no
// writer left (EIO) or fails.
bool DrainPty(int master, ChildRelay& relay, bool all = false) {
  std::uint8_t buf[16384];
  for (std::size_t taken = 0; taken < (all ? 1024 * 1024 : sizeof buf);) {
    const ssize_t n = ::read(master, buf, sizeof buf);
    if (n > 0) {
      relay.Output({buf, static_cast<std::size_t>(n)});
      taken += static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
    return false;
  }
  return true;
}

// Returns once the child has ended. A BBS stopping the node (SIGTERM or
// SIGHUP to the door) does not wait for a child that would run on: the child
// gets SIGHUP and SIGTERM, and SIGKILL a second later, so that the door can
// go on to its carrier-loss end. The stop signals stay blocked except inside
// ppoll(), so one arriving just before the wait is not missed.
//
// With a relay, the child's terminal (master) and the console are relayed
// meanwhile; the console going away hangs up the child's terminal and ends
// the child the same way. The master is closed on return.
void WaitForChild(pid_t pid, ChildRelay* relay = nullptr, int master = -1, ChildSideWork* side = nullptr) {
  bool masterOpen = relay && master >= 0, consoleOpen = relay != nullptr;
  auto closeMaster = [&] {
    if (!masterOpen) return;
    ::close(master);  // hangs up the child's terminal
    masterOpen = false;
  };
  const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
  if (pidfd < 0) {
    closeMaster();
    return;  // an old kernel: the plain wait that follows
  }
  if (masterOpen) ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
  sigset_t stops, old;
  ::sigemptyset(&stops);
  ::sigaddset(&stops, SIGTERM);
  ::sigaddset(&stops, SIGHUP);
  ::sigprocmask(SIG_BLOCK, &stops, &old);
  int stopSentMs = -1;
  std::string toChild, typed;
  int rows = 0, cols = 0;
  auto stopChild = [&] {
    if (stopSentMs >= 0) return;
    ::kill(pid, SIGHUP);
    ::kill(pid, SIGTERM);
    stopSentMs = 0;
  };
  auto writeChild = [&] {
    if (!masterOpen || toChild.empty()) return;
    const ssize_t w = ::write(master, toChild.data(), toChild.size());
    if (w > 0) toChild.erase(0, static_cast<std::size_t>(w));
  };
  for (;;) {
    if (StopSignalPending()) stopChild();
    constexpr nfds_t kMostSide = 40;
    pollfd fds[3 + kMostSide];
    nfds_t n = 0;
    fds[n++] = pollfd{pidfd, POLLIN, 0};
    int atMaster = -1, atConsole = -1;
    // While the console is behind the child's terminal is left alone (a hang-up
    // on it would be reported at once, again and again): it is seen later.
    const bool readChild = relay && !relay->Behind();
    if (masterOpen && (readChild || !toChild.empty())) {
      atMaster = static_cast<int>(n);
      fds[n++] = pollfd{master, static_cast<short>((readChild ? POLLIN : 0) | (toChild.empty() ? 0 : POLLOUT)), 0};
    }
    if (consoleOpen) {
      atConsole = static_cast<int>(n);
      fds[n++] = pollfd{relay->Fd(), static_cast<short>(POLLIN | (relay->Behind() ? POLLOUT : 0)), 0};
    }
    const nfds_t atSide = n;
    if (side)
      for (const WaitFd& w : side->Fds())
        if (w.fd >= 0 && n < 3 + kMostSide)
          fds[n++] = pollfd{w.fd, static_cast<short>(w.forWrite ? POLLOUT : POLLIN), 0};
    const timespec tick{0, 100 * 1000 * 1000};
    const int r = ::ppoll(fds, n, stopSentMs < 0 ? nullptr : &tick, &old);
    if (r < 0 && errno != EINTR) break;
    if (r == 0 && stopSentMs >= 0 && (stopSentMs += 100) >= 1000) ::kill(pid, SIGKILL);
    if (r <= 0) continue;
    if (fds[0].revents) {
      // The child has ended: what it wrote last still goes to the console.
      if (masterOpen) DrainPty(master, *relay, /*all=*/true);
      break;
    }
    if (atMaster >= 0 && fds[atMaster].revents) {
      const short ev = fds[atMaster].revents;
      if ((ev & (POLLIN | POLLHUP | POLLERR)) && readChild && !DrainPty(master, *relay))
        closeMaster();  // nobody writes on it any more; the child is still waited for
      if (!readChild && (ev & (POLLHUP | POLLERR))) toChild.clear();  // nobody reads it
      if (ev & POLLOUT) writeChild();
    }
    bool sideReady = false;
    for (nfds_t i = atSide; i < n; ++i) sideReady |= fds[i].revents != 0;
    if (sideReady) side->Serve();
    if (atConsole >= 0 && fds[atConsole].revents) {
      if (!relay->Service(typed, rows, cols)) {
        // The sysop's console is gone: the child loses its terminal, as when
        // a terminal is closed, and is ended if it does not go by itself.
        consoleOpen = false;
        closeMaster();
        stopChild();
      }
      if (!typed.empty() && toChild.size() < 65536) toChild += typed;
      typed.clear();
      writeChild();
      if (masterOpen && rows > 0 && cols > 0) {
        winsize ws{};
        ws.ws_row = static_cast<unsigned short>(rows);
        ws.ws_col = static_cast<unsigned short>(cols);
        ::ioctl(master, TIOCSWINSZ, &ws);
        rows = cols = 0;
      }
    }
  }
  closeMaster();
  ::sigprocmask(SIG_SETMASK, &old, nullptr);
  ::close(pidfd);
}

class PosixChildren : public Children {
 public:
  std::uint16_t Run(const ChildCommand& command, int lineFd) override { return Launch(command, lineFd, nullptr); }
  std::uint16_t RunRelayed(const ChildCommand& command, int lineFd, ChildRelay& relay) override {
    return Launch(command, lineFd, &relay);
  }
  void SetSideWork(ChildSideWork* work) override { side_ = work; }

 private:
  ChildSideWork* side_ = nullptr;

  std::uint16_t Launch(const ChildCommand& command, int lineFd, ChildRelay* relay) {
    // Everything the child needs is built before the fork.
    std::vector<std::string> argStrings;
    argStrings.push_back(command.program);
    argStrings.insert(argStrings.end(), command.args.begin(), command.args.end());
    std::vector<char*> argv;
    for (auto& a : argStrings) argv.push_back(a.data());
    argv.push_back(nullptr);
    const std::string program = command.program;
    // A door run on the caller's connection (its standard files are the
    // line, under any name) with no sysop terminal gives its child no
    // standard files: a shell there would be the caller's. A console that is
    // the line is no console. The line itself is passed as descriptor 3
    // either way. A child run for a console far from the door has a
    // pseudo-terminal of its own instead.
    const bool lineOnStdio =
        lineFd >= 0 && (lineFd <= 2 || SameDevice(0, lineFd) || SameDevice(1, lineFd) || SameDevice(2, lineFd));
    Pty pty;
    if (relay && !OpenPty(relay->Rows(), relay->Cols(), pty)) relay = nullptr;  // no pty: as without a console
    int console = relay ? pty.slave : OpenConsole();
    if (!relay && console >= 0 && lineFd >= 0 && SameDevice(console, lineFd)) {
      ::close(console);
      console = -1;
    }
    const pid_t consoleGroup = !relay && console >= 0 ? ::tcgetpgrp(console) : -1;
    if (lineOnStdio && console < 0) console = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    int childLine = lineFd;
    if (lineFd >= 0 && lineFd <= 2 && console >= 0) childLine = ::fcntl(lineFd, F_DUPFD_CLOEXEC, 3);
    std::vector<std::string> envStrings = ChildEnvironment(childLine >= 0 ? kChildLineFd : -1);
    std::vector<char*> envp;
    for (auto& e : envStrings) envp.push_back(e.data());
    envp.push_back(nullptr);
    auto closeExtras = [&] {
      if (console >= 0) ::close(console);
      if (childLine >= 0 && childLine != lineFd) ::close(childLine);
      console = -1;
    };

    // The child learns of a failed exec through this pipe, which closes on success.
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0) {
      closeExtras();
      if (pty.master >= 0) ::close(pty.master);
      return static_cast<std::uint16_t>(0x0300 | DosErrorFromErrno(errno, false));
    }
    // A line the door reads without blocking (a device it opened itself) is
    // the child's in the blocking mode programs expect: a transfer program
    // gives up on its first "try again". The flag belongs to the open line,
    // shared with the child, so the door's own mode comes back afterwards.
    const int lineFlags = childLine >= 0 ? ::fcntl(childLine, F_GETFL) : -1;
    const bool unblocked = lineFlags >= 0 && (lineFlags & O_NONBLOCK);
    if (unblocked) ::fcntl(childLine, F_SETFL, lineFlags & ~O_NONBLOCK);

    // While the child runs, the keyboard's interrupt is the child's, as for a
    // shell running a command.
    struct sigaction ignore {
    }, oldInt{}, oldQuit{};
    ignore.sa_handler = SIG_IGN;
    ::sigemptyset(&ignore.sa_mask);
    ::sigaction(SIGINT, &ignore, &oldInt);
    ::sigaction(SIGQUIT, &ignore, &oldQuit);

    const pid_t pid = ::fork();
    if (pid == 0) {
      // Signals the door ignores or blocks are the child's to have.
      struct sigaction dfl {};
      dfl.sa_handler = SIG_DFL;
      ::sigemptyset(&dfl.sa_mask);
      for (int sig = 1; sig < NSIG; ++sig) ::sigaction(sig, &dfl, nullptr);
      sigset_t none;
      ::sigemptyset(&none);
      ::sigprocmask(SIG_SETMASK, &none, nullptr);
      if (relay) {
        // A session of its own on the pseudo-terminal, which it has as its
        // controlling terminal: its job control and Ctrl-C are its own.
        ::setsid();
        ::ioctl(pty.slave, TIOCSCTTY, 0);
      }
      if (console >= 0) {
        ::dup2(console, 0);
        ::dup2(console, 1);
        ::dup2(console, 2);
        for (int fd = 0; fd <= 2; ++fd) ::fcntl(fd, F_SETFD, 0);
      }
      // The line moves to its low number; the pipe that reports a failed
      // start moves out of its way first.
      int reportFd = report[1];
      if (childLine >= 0) {
        if (reportFd == kChildLineFd) reportFd = ::fcntl(reportFd, F_DUPFD_CLOEXEC, kChildLineFd + 1);
        if (childLine != kChildLineFd) {
          ::dup2(childLine, kChildLineFd);  // the new number is not close-on-exec
        } else {
          const int flags = ::fcntl(childLine, F_GETFD);
          if (flags >= 0) ::fcntl(childLine, F_SETFD, flags & ~FD_CLOEXEC);
        }
      }
      CloseAllBut(childLine >= 0 ? kChildLineFd : -1, reportFd);
      ::execve(program.c_str(), argv.data(), envp.data());
      const int err = errno;
      ssize_t ignored = ::write(reportFd, &err, sizeof err);
      (void)ignored;
      ::_exit(127);
    }
    const int forkErr = errno;
    ::close(report[1]);
    if (relay) {
      // Only the child holds the slave end now, so that its end is seen.
      ::close(pty.slave);
      console = pty.slave = -1;
    }

    std::uint16_t result;
    if (pid < 0) {
      result = static_cast<std::uint16_t>(0x0300 | DosErrorFromErrno(forkErr, false));
      if (pty.master >= 0) ::close(pty.master);
    } else {
      int execErr = 0;
      ssize_t n;
      do n = ::read(report[0], &execErr, sizeof execErr);
      while (n < 0 && errno == EINTR);
      int status = 0;
      WaitForChild(pid, relay, pty.master, side_);  // closes the master
      pid_t r;
      do r = ::waitpid(pid, &status, 0);
      while (r < 0 && errno == EINTR);
      if (n == static_cast<ssize_t>(sizeof execErr))
        result = static_cast<std::uint16_t>(0x0300 | DosErrorFromErrno(execErr, false));
      else if (r < 0)
        result = 0x0300 | 8;
      else
        result = StatusOf(status);
    }
    ::close(report[0]);

    // A shell that took the terminal's foreground for its own jobs gives it back here.
    if (console >= 0) {
      if (consoleGroup > 0 && ::tcgetpgrp(console) != consoleGroup) {
        struct sigaction oldTtou {};
        ::sigaction(SIGTTOU, &ignore, &oldTtou);
        ::tcsetpgrp(console, consoleGroup);
        ::sigaction(SIGTTOU, &oldTtou, nullptr);
      }
    }
    if (unblocked) ::fcntl(childLine, F_SETFL, lineFlags);
    closeExtras();
    ::sigaction(SIGINT, &oldInt, nullptr);
    ::sigaction(SIGQUIT, &oldQuit, nullptr);
    return result;
  }
};

}  // namespace

std::unique_ptr<Children> MakeChildren() { return std::make_unique<PosixChildren>(); }

}  // namespace dudazir
