// A console of the node's socket as dudazir-console is one, for tests: the
// messages it sends, and the screen messages it gets read into a model.
#pragma once

#include <sys/socket.h>
#include <sys/un.h>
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
