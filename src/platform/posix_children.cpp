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

// One child program, from its start to its status: what it is given (its
// arguments and environment, its standard files, the caller's line on
// descriptor 3), the fork and exec, the wait, and everything the door lent
// it taken back. Everything the child needs is built before the fork: the
// child's side makes system calls only.
class Launching {
 public:
  Launching(const ChildCommand& command, int lineFd, ChildRelay* relay)
      : program_(command.program), lineFd_(lineFd), relay_(relay) {
    args_.push_back(command.program);
    args_.insert(args_.end(), command.args.begin(), command.args.end());
    argv_.reserve(args_.size() + 1);
    for (auto& a : args_) argv_.push_back(a.data());
    argv_.push_back(nullptr);
    ChooseStandardFiles();
    env_ = ChildEnvironment(childLine_ >= 0 ? kChildLineFd : -1);
    envp_.reserve(env_.size() + 1);
    for (auto& e : env_) envp_.push_back(e.data());
    envp_.push_back(nullptr);
  }
  Launching(const Launching&) = delete;
  Launching& operator=(const Launching&) = delete;
  ~Launching() {
    CloseExtras();
    if (pty_.master >= 0) ::close(pty_.master);
  }

  // The child learns of a failed exec through this pipe, which closes on success.
  bool OpenReportPipe() { return ::pipe2(report_, O_CLOEXEC) == 0; }

  // A line the door reads without blocking (a device it opened itself) is
  // the child's in the blocking mode programs expect: a transfer program
  // gives up on its first "try again". The flag belongs to the open line,
  // shared with the child, so the door's own mode comes back afterwards.
  void HandLineOver() {
    lineFlags_ = childLine_ >= 0 ? ::fcntl(childLine_, F_GETFL) : -1;
    unblocked_ = lineFlags_ >= 0 && (lineFlags_ & O_NONBLOCK);
    if (unblocked_) ::fcntl(childLine_, F_SETFL, lineFlags_ & ~O_NONBLOCK);
  }

  // While the child runs, the keyboard's interrupt is the child's, as for a
  // shell running a command.
  void IgnoreInterrupts() {
    ignore_.sa_handler = SIG_IGN;
    ::sigemptyset(&ignore_.sa_mask);
    ::sigaction(SIGINT, &ignore_, &oldInt_);
    ::sigaction(SIGQUIT, &ignore_, &oldQuit_);
    interruptsIgnored_ = true;
  }

  // The child's side of the fork: system calls only, then the program.
  [[noreturn]] void BecomeTheChild() {
    // Signals the door ignores or blocks are the child's to have.
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    ::sigemptyset(&dfl.sa_mask);
    for (int sig = 1; sig < NSIG; ++sig) ::sigaction(sig, &dfl, nullptr);
    sigset_t none;
    ::sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    if (relay_) {
      // A session of its own on the pseudo-terminal, which it has as its
      // controlling terminal: its job control and Ctrl-C are its own.
      ::setsid();
      ::ioctl(pty_.slave, TIOCSCTTY, 0);
    }
    if (console_ >= 0) {
      ::dup2(console_, 0);
      ::dup2(console_, 1);
      ::dup2(console_, 2);
      for (int fd = 0; fd <= 2; ++fd) ::fcntl(fd, F_SETFD, 0);
    }
    // The line moves to its low number; the pipe that reports a failed
    // start moves out of its way first.
    int reportFd = report_[1];
    if (childLine_ >= 0) {
      if (reportFd == kChildLineFd) reportFd = ::fcntl(reportFd, F_DUPFD_CLOEXEC, kChildLineFd + 1);
      if (childLine_ != kChildLineFd) {
        ::dup2(childLine_, kChildLineFd);  // the new number is not close-on-exec
      } else {
        const int flags = ::fcntl(childLine_, F_GETFD);
        if (flags >= 0) ::fcntl(childLine_, F_SETFD, flags & ~FD_CLOEXEC);
      }
    }
    CloseAllBut(childLine_ >= 0 ? kChildLineFd : -1, reportFd);
    ::execve(program_.c_str(), argv_.data(), envp_.data());
    const int err = errno;
    ssize_t ignored = ::write(reportFd, &err, sizeof err);
    (void)ignored;
    ::_exit(127);
  }

  // The door's side: the child's start reported, the child waited for (a
  // relayed one served meanwhile), its status.
  std::uint16_t WaitFor(pid_t pid, ChildSideWork* side) {
    CloseChildsEnds();
    int execErr = 0;
    ssize_t n;
    do n = ::read(report_[0], &execErr, sizeof execErr);
    while (n < 0 && errno == EINTR);
    int status = 0;
    WaitForChild(pid, relay_, pty_.master, side);  // closes the master
    pty_.master = -1;
    pid_t r;
    do r = ::waitpid(pid, &status, 0);
    while (r < 0 && errno == EINTR);
    if (n == static_cast<ssize_t>(sizeof execErr)) return NotStarted(execErr);
    if (r < 0) return 0x0300 | 8;
    return StatusOf(status);
  }

  // 0x03nn: not started, nn the DOS error.
  std::uint16_t NotStarted(int err) {
    CloseChildsEnds();
    return static_cast<std::uint16_t>(0x0300 | DosErrorFromErrno(err, false));
  }

  // What was lent to the child, taken back: the terminal's foreground, the
  // line's blocking mode, the interrupts.
  void TakeEverythingBack() {
    // A shell that took the terminal's foreground for its own jobs gives it back here.
    if (console_ >= 0 && consoleGroup_ > 0 && ::tcgetpgrp(console_) != consoleGroup_) {
      struct sigaction oldTtou {};
      ::sigaction(SIGTTOU, &ignore_, &oldTtou);
      ::tcsetpgrp(console_, consoleGroup_);
      ::sigaction(SIGTTOU, &oldTtou, nullptr);
    }
    if (unblocked_) ::fcntl(childLine_, F_SETFL, lineFlags_);
    unblocked_ = false;
    CloseExtras();
    if (interruptsIgnored_) {
      ::sigaction(SIGINT, &oldInt_, nullptr);
      ::sigaction(SIGQUIT, &oldQuit_, nullptr);
      interruptsIgnored_ = false;
    }
  }

 private:
  // A door run on the caller's connection (its standard files are the
  // line, under any name) with no sysop terminal gives its child no
  // standard files: a shell there would be the caller's. A console that is
  // the line is no console. The line itself is passed as descriptor 3
  // either way. A child run for a console far from the door has a
  // pseudo-terminal of its own instead.
  void ChooseStandardFiles() {
    const bool lineOnStdio =
        lineFd_ >= 0 && (lineFd_ <= 2 || SameDevice(0, lineFd_) || SameDevice(1, lineFd_) || SameDevice(2, lineFd_));
    if (relay_ && !OpenPty(relay_->Rows(), relay_->Cols(), pty_)) relay_ = nullptr;  // no pty: as without a console
    console_ = relay_ ? pty_.slave : OpenConsole();
    if (!relay_ && console_ >= 0 && lineFd_ >= 0 && SameDevice(console_, lineFd_)) {
      ::close(console_);
      console_ = -1;
    }
    consoleGroup_ = !relay_ && console_ >= 0 ? ::tcgetpgrp(console_) : -1;
    if (lineOnStdio && console_ < 0) console_ = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    childLine_ = lineFd_;
    if (lineFd_ >= 0 && lineFd_ <= 2 && console_ >= 0) childLine_ = ::fcntl(lineFd_, F_DUPFD_CLOEXEC, 3);
  }

  // The ends that are the child's alone once it runs: the pipe's writing
  // end, and the pseudo-terminal's slave, so that its end is seen.
  void CloseChildsEnds() {
    if (report_[1] >= 0) ::close(report_[1]);
    report_[1] = -1;
    if (relay_ && pty_.slave >= 0) {
      ::close(pty_.slave);
      console_ = pty_.slave = -1;
    }
  }

  void CloseExtras() {
    CloseChildsEnds();
    if (report_[0] >= 0) ::close(report_[0]);
    report_[0] = -1;
    if (console_ >= 0) ::close(console_);
    console_ = -1;
    if (childLine_ >= 0 && childLine_ != lineFd_) ::close(childLine_);
    childLine_ = -1;
  }

  std::string program_;
  int lineFd_;
  ChildRelay* relay_;
  std::vector<std::string> args_, env_;
  std::vector<char*> argv_, envp_;
  Pty pty_;
  int console_ = -1;
  pid_t consoleGroup_ = -1;
  int childLine_ = -1;
  int report_[2] = {-1, -1};
  int lineFlags_ = -1;
  bool unblocked_ = false;
  struct sigaction ignore_ {
  }, oldInt_{}, oldQuit_{};
  bool interruptsIgnored_ = false;
};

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
    Launching child(command, lineFd, relay);
    if (!child.OpenReportPipe()) return child.NotStarted(errno);
    child.HandLineOver();
    child.IgnoreInterrupts();
    const pid_t pid = ::fork();
    if (pid == 0) child.BecomeTheChild();
    const int forkErr = errno;
    const std::uint16_t result = pid < 0 ? child.NotStarted(forkErr) : child.WaitFor(pid, side_);
    child.TakeEverythingBack();
    return result;
  }
};

}  // namespace

std::unique_ptr<Children> MakeChildren() { return std::make_unique<PosixChildren>(); }

}  // namespace dudazir
