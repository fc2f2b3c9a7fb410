#include "platform/posix_children.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/syscall.h>
#include <string>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include "platform/dos_path.h"
#include "platform/signals.h"
#include "platform/terminal_identity.h"

extern char** environ;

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

// Returns once the child has ended. A BBS stopping the node (SIGTERM or
// SIGHUP to the door) does not wait for a child that would run on: the child
// gets SIGHUP and SIGTERM, and SIGKILL a second later, so that the door can
// go on to its carrier-loss end. The stop signals stay blocked except inside
// ppoll(), so one arriving just before the wait is not missed.
void WaitForChild(pid_t pid) {
  const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
  if (pidfd < 0) return;  // an old kernel: the plain wait that follows
  sigset_t stops, old;
  ::sigemptyset(&stops);
  ::sigaddset(&stops, SIGTERM);
  ::sigaddset(&stops, SIGHUP);
  ::sigprocmask(SIG_BLOCK, &stops, &old);
  int stopSentMs = -1;
  for (;;) {
    if (stopSentMs < 0 && StopSignalPending()) {
      ::kill(pid, SIGHUP);
      ::kill(pid, SIGTERM);
      stopSentMs = 0;
    }
    pollfd p{pidfd, POLLIN, 0};
    const timespec tick{0, 100 * 1000 * 1000};
    const int n = ::ppoll(&p, 1, stopSentMs < 0 ? nullptr : &tick, &old);
    if (n > 0 || (n < 0 && errno != EINTR)) break;
    if (stopSentMs >= 0 && n == 0 && (stopSentMs += 100) >= 1000) ::kill(pid, SIGKILL);
  }
  ::sigprocmask(SIG_SETMASK, &old, nullptr);
  ::close(pidfd);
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

class PosixChildren : public Children {
 public:
  std::uint16_t Run(const ChildCommand& command, int lineFd) override {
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
    // the line is no console. The line itself is passed under a number above
    // the standard files either way.
    const bool lineOnStdio =
        lineFd >= 0 && (lineFd <= 2 || SameDevice(0, lineFd) || SameDevice(1, lineFd) || SameDevice(2, lineFd));
    int console = OpenConsole();
    if (console >= 0 && lineFd >= 0 && SameDevice(console, lineFd)) {
      ::close(console);
      console = -1;
    }
    const pid_t consoleGroup = console >= 0 ? ::tcgetpgrp(console) : -1;
    if (lineOnStdio && console < 0) console = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    int childLine = lineFd;
    if (lineFd >= 0 && lineFd <= 2 && console >= 0) childLine = ::fcntl(lineFd, F_DUPFD_CLOEXEC, 3);
    std::vector<std::string> envStrings = ChildEnvironment(childLine);
    std::vector<char*> envp;
    for (auto& e : envStrings) envp.push_back(e.data());
    envp.push_back(nullptr);
    auto closeExtras = [&] {
      if (console >= 0) ::close(console);
      if (childLine >= 0 && childLine != lineFd) ::close(childLine);
    };

    // The child learns of a failed exec through this pipe, which closes on success.
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0) {
      closeExtras();
      return static_cast<std::uint16_t>(0x0300 | DosErrorFromErrno(errno, false));
    }

    // While the child runs, the keyboard's interrupt is the child's, as for a
    // shell running a command.
    struct sigaction ignore {}, oldInt {}, oldQuit {};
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
      if (console >= 0) {
        ::dup2(console, 0);
        ::dup2(console, 1);
        ::dup2(console, 2);
        for (int fd = 0; fd <= 2; ++fd) ::fcntl(fd, F_SETFD, 0);
      }
      if (childLine >= 0) {
        const int flags = ::fcntl(childLine, F_GETFD);
        if (flags >= 0) ::fcntl(childLine, F_SETFD, flags & ~FD_CLOEXEC);
      }
      CloseAllBut(childLine, report[1]);
      ::execve(program.c_str(), argv.data(), envp.data());
      const int err = errno;
      ssize_t ignored = ::write(report[1], &err, sizeof err);
      (void)ignored;
      ::_exit(127);
    }
    const int forkErr = errno;
    ::close(report[1]);

    std::uint16_t result;
    if (pid < 0) {
      result = static_cast<std::uint16_t>(0x0300 | DosErrorFromErrno(forkErr, false));
    } else {
      int execErr = 0;
      ssize_t n;
      do n = ::read(report[0], &execErr, sizeof execErr);
      while (n < 0 && errno == EINTR);
      int status = 0;
      WaitForChild(pid);
      pid_t r;
      do r = ::waitpid(pid, &status, 0);
      while (r < 0 && errno == EINTR);
      if (n == static_cast<ssize_t>(sizeof execErr)) result = static_cast<std::uint16_t>(0x0300 | DosErrorFromErrno(execErr, false));
      else if (r < 0) result = 0x0300 | 8;
      else result = StatusOf(status);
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
    closeExtras();
    ::sigaction(SIGINT, &oldInt, nullptr);
    ::sigaction(SIGQUIT, &oldQuit, nullptr);
    return result;
  }
};

}  // namespace

std::unique_ptr<Children> MakeChildren() { return std::make_unique<PosixChildren>(); }
