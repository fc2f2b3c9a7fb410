// The kit in this thread as a remote session on one end of a socketpair,
// with the real clock, files and children; the caller is the other end.
// With `serveConsole` the node also serves its console socket (in a scratch
// run directory), with nobody attached unless a benchmark attaches.
#pragma once

#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "kit/console/console_server.h"
#include "kit/door/kit_init.h"
#include "kit/drivers/caller_line.h"
#include "kit/drivers/dos_services.h"
#include "kit/session/startup.h"
#include "kit/state/kit_state.h"
#include "platform/console_socket.h"
#include "platform/curses_terminal.h"
#include "platform/posix_children.h"
#include "platform/posix_clock.h"
#include "platform/posix_files.h"
#include "platform/posix_lines.h"
#include "support/test_state.h"

namespace dudazir {

struct Ended {
  int code;
};
class ThrowingEnder : public Ender {
 public:
  [[noreturn]] void End(int code) override { throw Ended{code}; }
};

class KitOnSocket {
 public:
  // kind: the line setting's form, "fd:" or "telnet:".
  explicit KitOnSocket(bool serveConsole = false, std::string_view kind = "fd:") {
    ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv_);
    ::setenv("DUDAZIR_LINE", (std::string(kind) + std::to_string(sv_[0])).c_str(), 1);
    Platform p;
    p.clock = &clock_;
    p.files = &files_;
    p.terminal = terminal_.get();
    p.children = children_.get();
    p.ender = &ender_;
    p.lines = opener_.get();
    if (serveConsole) {
      char templ[] = "/tmp/kit-bench-XXXXXX";
      runDir_ = ::mkdtemp(templ);
      ::setenv("DUDAZIR_RUN_DIR", (runDir_ / "run").c_str(), 1);
      sockets_ = MakeConsoleSockets();
      p.consoleSockets = sockets_.get();
    }
    InstallPlatform(p);
    ResetKitState();
    TestState().session.LocalMode = false;
    TestState().session.ComPort = 1;
    TestState().session.SessionSpeed = 38400;
    TestState().session.NodeNumber = 1;
    OpenLineForPort(1);
    TestState().host.HostFilesLoaded = true;
    TestState().host.Record.SetU16(ExitInfo::minutes_left, 600);
    TestState().host.Config.SetU16(ConfigRa::inactivity_timeout, 3600);
    TestState().host.TimeBase = TestState().input.LastActivity = SecondsOfDay();
    if (serveConsole) StartConsoleServer();
  }
  ~KitOnSocket() {
    StopConsoleServer();
    Plat().consoleSockets = nullptr;
    TestState().drivers.CurrentLine.reset();
    ::close(sv_[0]);
    ::close(sv_[1]);
    if (!runDir_.empty()) {
      ::unsetenv("DUDAZIR_RUN_DIR");
      std::error_code ec;
      std::filesystem::remove_all(runDir_, ec);
    }
  }
  int CallerFd() const { return sv_[1]; }
  // The node's console socket (with serveConsole).
  std::string ConsoleSocket() const { return ConsoleSocketPath((runDir_ / "run").string(), 1); }

 private:
  int sv_[2] = {-1, -1};
  PosixClock clock_;
  PosixFiles files_;
  std::unique_ptr<Terminal> terminal_ = MakeHeadlessTerminal();
  std::unique_ptr<Children> children_ = MakeChildren();
  std::unique_ptr<LineOpener> opener_ = MakeLineOpener();
  std::unique_ptr<ConsoleSockets> sockets_;
  std::filesystem::path runDir_;
  ThrowingEnder ender_;
};

}  // namespace dudazir
