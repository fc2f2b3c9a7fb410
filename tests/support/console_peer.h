// A console of the node's socket as dudazir-console is one, for tests: the
// messages it sends, and the screen messages it gets read into a model.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "kit/console/console_protocol.h"
#include "platform/console_socket.h"

namespace dudazir {

namespace peer {

inline std::span<const std::uint8_t> Bytes(const std::string& s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

inline std::string Msg(char type, std::string_view payload = {}) { return ConsoleMessage(type, payload); }

inline std::string U16(std::uint16_t v) {
  std::string s;
  PutU16(s, v);
  return s;
}

inline std::string AttachMsg(int rows = 25, int cols = 80) {
  std::string p(1, static_cast<char>(ConsoleMsg::kVersion));
  PutU16(p, static_cast<std::uint16_t>(rows));
  PutU16(p, static_cast<std::uint16_t>(cols));
  return Msg(ConsoleMsg::kAttach, p);
}

inline std::string KeyMsg(int code) { return Msg(ConsoleMsg::kKey, U16(static_cast<std::uint16_t>(code))); }

// What a killed door leaves: the socket's name, with nobody listening. False when it could not be made.
inline bool LeaveStaleSocket(const std::string& path) {
  const int fd = ::socket(AF_UNIX, SOCK_SEQPACKET, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", path.c_str());
  const bool made = ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  ::close(fd);
  return made;
}

// What a fake node sends whoever connects, packet by packet: a welcome,
// cells, and a program's "output" that would write the terminal's clipboard
// (OSC 52) and its title.
inline std::vector<std::string> FakeNodeScript() {
  std::string welcome(1, static_cast<char>(ConsoleMsg::kVersion));
  PutU16(welcome, 1);
  std::string cells = U16(0);
  cells += '\x4F';
  cells += "FAKE NODE";
  return {Msg(ConsoleMsg::kWelcome, welcome),
          Msg(ConsoleMsg::kCells, cells) + Msg(ConsoleMsg::kProgram) +
              Msg(ConsoleMsg::kOutput, "\x1b]52;c;ZWNobyBvd25lZAo=\x07\x1b]0;owned\x07")};
}

// A node that is not one: a process serving a console socket at `path` as
// another user, which answers a list request with an entry and anything
// else with FakeNodeScript, and keeps every byte it is sent in a file.
// Runs until the object goes.
class FakeNode {
 public:
  // become: in the child, before the socket is made (false: the child stops).
  template <typename Become>
  FakeNode(const std::string& path, const std::string& logPath, Become become) : path_(path), log_(logPath) {
    const int log = ::open(logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC, 0644);
    int ready[2];
    if (log < 0 || ::pipe(ready) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(ready[0]);
      if (!become()) ::_exit(90);
      const int fd = ::socket(AF_UNIX, SOCK_SEQPACKET, 0);
      sockaddr_un addr{};
      addr.sun_family = AF_UNIX;
      std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", path.c_str());
      if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, 8) != 0) ::_exit(91);
      ::chmod(path.c_str(), 0777);
      const char ok = 1;
      if (::write(ready[1], &ok, 1) != 1) ::_exit(92);
      for (;;) {
        const int c = ::accept(fd, nullptr, nullptr);
        if (c < 0) continue;
        std::uint8_t buf[65536];
        pollfd p{c, POLLIN, 0};
        bool listed = false;
        if (::poll(&p, 1, 1000) > 0) {
          const ssize_t n = ::recv(c, buf, sizeof buf, 0);
          if (n > 0 && ::write(log, buf, static_cast<std::size_t>(n)) < 0) ::_exit(93);
          listed = n == 3 && buf[0] == ConsoleMsg::kList;
        }
        NodeInfo info;
        info.node = 1;
        info.caller = "Fake Caller";
        info.door = "fake";
        info.doing = "\x1b]52;c;b3duZWQK\x07";
        for (const std::string& out : listed ? std::vector<std::string>{InfoMessage(info)} : FakeNodeScript())
          ::send(c, out.data(), out.size(), MSG_NOSIGNAL);
        for (;;) {
          const ssize_t n = ::recv(c, buf, sizeof buf, 0);
          if (n <= 0) break;
          if (::write(log, buf, static_cast<std::size_t>(n)) < 0) ::_exit(93);
        }
        ::close(c);
      }
    }
    ::close(ready[1]);
    ::close(log);
    char ok = 0;
    ready_ = pid_ > 0 && ::read(ready[0], &ok, 1) == 1 && ok == 1;
    ::close(ready[0]);
  }
  ~FakeNode() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      int status = 0;
      ::waitpid(pid_, &status, 0);
    }
    ::unlink(path_.c_str());
  }
  FakeNode(const FakeNode&) = delete;
  FakeNode& operator=(const FakeNode&) = delete;

  bool Ready() const { return ready_; }
  // How many bytes it has been sent.
  long Received() const {
    struct stat st {};
    return ::stat(log_.c_str(), &st) == 0 ? static_cast<long>(st.st_size) : -1;
  }

 private:
  std::string path_, log_;
  pid_t pid_ = -1;
  bool ready_ = false;
};

class TestConsole {
 public:
  explicit TestConsole(const std::string& path) : fd(ConnectConsoleSocket(path)) {}
  ~TestConsole() {
    if (fd >= 0) ::close(fd);
  }
  TestConsole(const TestConsole&) = delete;
  TestConsole& operator=(const TestConsole&) = delete;

  bool Send(const std::string& packet) { return SendConsolePacket(fd, packet) == 1; }
  bool Attach(int rows = 25, int cols = 80) { return Send(AttachMsg(rows, cols)); }
  bool Key(int code) { return Send(KeyMsg(code)); }
  // Takes every packet waiting; false once the node has closed.
  bool Pump() {
    std::vector<std::uint8_t> buf(65536);
    for (;;) {
      const long n = ReceiveConsolePacket(fd, buf.data(), buf.size());
      if (n == -1) return !closed;
      if (n <= 0) {
        closed = true;
        return false;
      }
      bytes += n;
      ++packets;
      if (!reader.Feed({buf.data(), static_cast<std::size_t>(n)}, events)) bad = true;
    }
  }
  bool Saw(ScreenEvent::Kind kind) const {
    for (const auto& e : events)
      if (e.kind == kind) return true;
    return false;
  }

  int fd;
  CellModel model;
  ScreenMessageReader reader{model};
  std::vector<ScreenEvent> events;
  long bytes = 0, packets = 0;
  bool closed = false, bad = false;
};

}  // namespace peer

}  // namespace dudazir
