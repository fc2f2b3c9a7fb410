// What a sysop watching a node through dudazir-console feels: the time from
// connecting to the node's socket to the first complete screen, while the
// door waits for its caller's key on a real line with the real clock; and
// the bytes a watching console is sent for a screen restore, beside what the
// door's own curses terminal on a pty is sent for the same restore.
#include <benchmark/benchmark.h>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <thread>
#include <vector>

#include "kit/console/console_server.h"
#include "kit/drivers/local_screen.h"
#include "kit/drivers/waits.h"
#include "kit/input/keys.h"
#include "kit/state/kit_state.h"
#include "kit_on_socket.h"
#include "platform/console_socket.h"
#include "platform/curses_terminal.h"
#include "restore_rig.h"
#include "support/console_peer.h"
#include "support/test_state.h"

namespace dudazir {

namespace {

using SteadyClock = std::chrono::steady_clock;
using namespace restore_rig;

// A scratch run directory for the node's socket.
class RunDir {
 public:
  RunDir() {
    char templ[] = "/tmp/console-bench-XXXXXX";
    path_ = ::mkdtemp(templ);
    ::setenv("DUDAZIR_RUN_DIR", (path_ / "run").c_str(), 1);
  }
  ~RunDir() {
    ::unsetenv("DUDAZIR_RUN_DIR");
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  std::string Socket(int node) const { return ConsoleSocketPath((path_ / "run").string(), node); }

 private:
  std::filesystem::path path_;
};

// Reads packets until the model has had every cell and the cursor once.
bool ReadFirstScreen(peer::TestConsole& c, int timeoutMs) {
  const auto start = SteadyClock::now();
  int cells = 0;
  while (cells < 2000) {
    pollfd p{c.fd, POLLIN, 0};
    if (::poll(&p, 1, 50) <= 0) {
      if (SteadyClock::now() - start > std::chrono::milliseconds(timeoutMs)) return false;
      continue;
    }
    c.Pump();
    cells += c.reader.TakeCellsWritten();
    if (c.closed) return false;
  }
  return true;
}

// The door waits in GetKey on a socket line; a second thread attaches again
// and again, each time until its first complete screen, then presses Esc as
// the caller.
void BM_AttachToFirstScreen(benchmark::State& state) {
  KitOnSocket kit(/*serveConsole=*/true);
  SetLocalWindow(1, 1, 80, 24);
  PaintTextScreen();
  const int attaches = static_cast<int>(state.range(0));
  std::vector<double> ms;
  int failed = 0;
  for (auto _ : state) {
    std::thread sysop([&] {
      for (int i = 0; i < attaches; ++i) {
        const auto t0 = SteadyClock::now();
        peer::TestConsole c(kit.ConsoleSocket());
        if (c.fd < 0 || !c.Attach() || !ReadFirstScreen(c, 2000)) {
          ++failed;
          continue;
        }
        ms.push_back(std::chrono::duration<double, std::milli>(SteadyClock::now() - t0).count());
        std::this_thread::sleep_for(std::chrono::milliseconds(20));  // the door back at its idle pace
      }
      [[maybe_unused]] const ssize_t sent = ::write(kit.CallerFd(), "\x1b", 1);  // the bench's own line
    });
    while (GetKey() != 27) {
    }
    sysop.join();
  }
  if (ms.empty()) {
    state.SkipWithError("no attach reached a complete screen");
    return;
  }
  std::sort(ms.begin(), ms.end());
  state.counters["attach_median_ms"] = ms[ms.size() / 2];
  state.counters["attach_p99_ms"] = ms[std::min(ms.size() - 1, ms.size() * 99 / 100)];
  state.counters["attach_max_ms"] = ms.back();
  state.counters["failed"] = failed;
}
BENCHMARK(BM_AttachToFirstScreen)->Arg(100)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The hot key's restore of a text screen (over a cleared one: 0, over
// another text screen: 1), with the door's own terminal a curses terminal on
// a pty and one console attached: the bytes each is sent.
void BM_RestoreBytesToAConsole(benchmark::State& state) {
  RunDir runDir;
  PtyReader pty;
  auto curses = MakeCursesTerminal(pty.Slave(), pty.Slave(), "xterm-256color");
  if (!curses) {
    state.SkipWithError("no curses terminal on a pty");
    return;
  }
  auto sockets = MakeConsoleSockets();
  Kit kit;
  kit.Install(curses.get());
  Plat().consoleSockets = sockets.get();
  TestState().session.NodeNumber = 1;
  StartConsoleServer();
  peer::TestConsole console(runDir.Socket(1));
  console.Attach();
  for (int i = 0; i < 3; ++i) {
    kit.clock.Advance(50);
    WaitForInput(0, WakeOn::kAnyInput);  // the attach is taken after the wait
  }
  ShowClearedOverSaved(kit);  // the first presentations draw every cell; not counted
  RestoreAndWait(kit);
  console.Pump();
  long terminalBytes = 0, consoleBytes = 0, consolePackets = 0, restores = 0;
  for (auto _ : state) {
    state.PauseTiming();
    ShowClearedOverSaved(kit, static_cast<int>(state.range(0)));
    console.Pump();
    const long before = pty.Settled();
    const long c0 = console.bytes, p0 = console.packets;
    state.ResumeTiming();
    RestoreAndWait(kit);
    state.PauseTiming();
    terminalBytes += pty.Settled() - before;
    console.Pump();
    consoleBytes += console.bytes - c0;
    consolePackets += console.packets - p0;
    ++restores;
    state.ResumeTiming();
  }
  if (console.closed || console.bad || !(console.model.Cells() == LocalScreen.Cells()))
    state.SkipWithError("the console did not end with the door's screen");
  StopConsoleServer();
  Plat().consoleSockets = nullptr;
  const double n = static_cast<double>(restores);
  state.counters["console_bytes_per_restore"] = static_cast<double>(consoleBytes) / n;
  state.counters["console_packets_per_restore"] = static_cast<double>(consolePackets) / n;
  state.counters["terminal_bytes_per_restore"] = static_cast<double>(terminalBytes) / n;
}
BENCHMARK(BM_RestoreBytesToAConsole)->Arg(0)->Arg(1)->Iterations(20)->Unit(benchmark::kMicrosecond);

}  // namespace

}  // namespace dudazir
