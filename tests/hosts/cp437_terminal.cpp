// A code page 437 terminal for the end-to-end tests, as a BBS caller's
// terminal program is one: runs a program (a telnet client) on a pty of its
// own, shows its output on this terminal with every byte 0x80-0xFF as its
// code page 437 glyph, and passes the keys on. The program gets TERM=ansi,
// the name BBS terminals give.
//
//   cp437_terminal PROGRAM [ARGS...]
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "hosts/board_side.h"

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  winsize size{25, 80, 0, 0};
  ::ioctl(0, TIOCGWINSZ, &size);
  termios saved{};
  const bool tty = ::tcgetattr(0, &saved) == 0;
  int master = -1;
  const pid_t pid = ::forkpty(&master, nullptr, nullptr, &size);
  if (pid < 0) return 2;
  if (pid == 0) {
    ::setenv("TERM", "ansi", 1);
    ::execvp(argv[1], argv + 1);
    ::_exit(127);
  }
  if (tty) {
    termios raw = saved;
    ::cfmakeraw(&raw);
    ::tcsetattr(0, TCSANOW, &raw);
  }
  for (;;) {
    pollfd p[2] = {{master, POLLIN, 0}, {0, POLLIN, 0}};
    if (::poll(p, 2, -1) < 0) continue;
    char buf[4096];
    if (p[0].revents) {
      const ssize_t n = ::read(master, buf, sizeof buf);
      if (n <= 0) break;
      board::WriteAll(1, board::Cp437ToUtf8({buf, static_cast<std::size_t>(n)}));
    }
    if (p[1].revents) {
      const ssize_t n = ::read(0, buf, sizeof buf);
      if (n <= 0) break;
      board::WriteAll(master, {buf, static_cast<std::size_t>(n)});
    }
  }
  if (tty) ::tcsetattr(0, TCSANOW, &saved);
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}
