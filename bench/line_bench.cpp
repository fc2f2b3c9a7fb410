// What a caller feels of the line: the cost of a door waiting for a key, the
// time from a key to its echo, and the output rate to a reader that keeps up.
// The kit runs in this thread on a real socket line; the caller is a second
// thread on the other end.
//   LINE_BENCH_WAIT_S  seconds of the waiting figure (default 30)
#include <benchmark/benchmark.h>

#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "kit/drivers/line_stack.h"
#include "kit/input/keys.h"
#include "kit/output/emit_text.h"
#include "kit/state/kit_state.h"
#include "kit_on_socket.h"
#include "support/test_state.h"

namespace dudazir {

namespace {

using SteadyClock = std::chrono::steady_clock;

double CpuSeconds(const rusage& r) {
  return static_cast<double>(r.ru_utime.tv_sec + r.ru_stime.tv_sec) +
         static_cast<double>(r.ru_utime.tv_usec + r.ru_stime.tv_usec) / 1e6;
}

// The door sits in GetKey for the whole time; the caller sends ESC at the end.
// Serving the console socket must cost nothing while nobody is attached.
void BM_WaitForKey(benchmark::State& state) {
  const char* env = std::getenv("LINE_BENCH_WAIT_S");
  const double seconds = env ? std::atof(env) : 30.0;
  for (auto _ : state) {
    // 1: the node serves its console socket, with nobody attached.
    KitOnSocket kit(state.range(0) != 0);
    long idleRuns = 0;
    TestState().session.Hooks.OnIdle = [&] { ++idleRuns; };
    std::thread caller([&] {
      std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
      [[maybe_unused]] const ssize_t sent = ::write(kit.CallerFd(), "\x1b", 1);  // the bench's own line
    });
    rusage before, after;
    ::getrusage(RUSAGE_THREAD, &before);
    const auto start = SteadyClock::now();
    std::int32_t key;
    do key = GetKey();
    while (key != 27);
    const double wall = std::chrono::duration<double>(SteadyClock::now() - start).count();
    ::getrusage(RUSAGE_THREAD, &after);
    caller.join();
    state.counters["cpu_pct_of_core"] = 100.0 * (CpuSeconds(after) - CpuSeconds(before)) / wall;
    state.counters["wakeups_per_s"] =
        static_cast<double>((after.ru_nvcsw - before.ru_nvcsw) + (after.ru_nivcsw - before.ru_nivcsw)) / wall;
    state.counters["status_redraws_per_s"] = static_cast<double>(idleRuns) / wall;
    state.counters["seconds"] = wall;
  }
}
BENCHMARK(BM_WaitForKey)
    ->ArgName("console_served")
    ->Arg(0)
    ->Arg(1)
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

// Round trips of single keys from the caller's side; the echo side is either
// the kit (GetKey, then EmitText of the key) or a bare poll/read/write loop.
std::vector<double> CallerRoundTrips(int fd, int keys) {
  std::vector<double> us;
  us.reserve(static_cast<std::size_t>(keys));
  char c;
  for (int i = 0; i < keys; ++i) {
    const char k = static_cast<char>('a' + i % 26);
    const auto t0 = SteadyClock::now();
    [[maybe_unused]] const ssize_t sent = ::write(fd, &k, 1);  // the bench's own line
    while (::read(fd, &c, 1) != 1) {
    }
    us.push_back(std::chrono::duration<double, std::micro>(SteadyClock::now() - t0).count());
    std::this_thread::sleep_for(std::chrono::microseconds(200));  // a key at a time, not a burst
  }
  [[maybe_unused]] const ssize_t sent = ::write(fd, "\x1b", 1);  // the bench's own line
  return us;
}

void Percentiles(benchmark::State& state, std::vector<double> us, const std::string& prefix) {
  std::sort(us.begin(), us.end());
  state.counters[prefix + "median_us"] = us[us.size() / 2];
  state.counters[prefix + "p99_us"] = us[us.size() * 99 / 100];
}

constexpr int kKeys = 1000;

void BM_KeyToEcho(benchmark::State& state) {
  for (auto _ : state) {
    // The kit.
    std::vector<double> kitUs;
    {
      KitOnSocket kit;
      std::thread caller([&] { kitUs = CallerRoundTrips(kit.CallerFd(), kKeys); });
      for (;;) {
        const std::int32_t key = GetKey();
        if (key == 27) break;
        const char ch = static_cast<char>(key);
        EmitText(std::string_view(&ch, 1));  // the next GetKey sends it
      }
      caller.join();
    }
    // A bare echo loop on the same kind of socket, in the same run.
    std::vector<double> bareUs;
    {
      int sv[2];
      ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv);
      std::thread caller([&] { bareUs = CallerRoundTrips(sv[1], kKeys); });
      char c;
      for (;;) {
        pollfd p{sv[0], POLLIN, 0};
        ::poll(&p, 1, 10);
        if (::recv(sv[0], &c, 1, MSG_DONTWAIT) != 1) continue;
        if (c == 27) break;
        ::send(sv[0], &c, 1, MSG_DONTWAIT | MSG_NOSIGNAL);
      }
      caller.join();
      ::close(sv[0]);
      ::close(sv[1]);
    }
    Percentiles(state, kitUs, "kit_");
    Percentiles(state, bareUs, "bare_");
    // The bare loop is the floor: how many times its round trip the kit's takes.
    state.counters["median_kit_over_bare"] = state.counters["kit_median_us"] / state.counters["bare_median_us"];
    state.counters["p99_kit_over_bare"] = state.counters["kit_p99_us"] / state.counters["bare_p99_us"];
  }
}
BENCHMARK(BM_KeyToEcho)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// A screen file's worth of text: coloured lines of box and block characters,
// cut into the strings of at most 255 bytes that the output pipeline takes.
std::vector<std::string> ScreenFileStrings(std::size_t total) {
  std::vector<std::string> out;
  std::size_t bytes = 0;
  for (int row = 0; bytes < total; ++row) {
    std::string s = "\x1b[1;3" + std::to_string(row % 8) + ";4" + std::to_string((row / 8) % 8) + "m";
    while (s.size() < 240) s += (s.size() % 7 == 0) ? '\xDB' : (s.size() % 5 == 0 ? '\xB0' : 'x');
    s += "\r\n";
    bytes += s.size();
    out.push_back(std::move(s));
  }
  return out;
}

// Drains fd in a thread until the writer closes; returns the bytes taken.
std::thread Drainer(int fd, std::atomic<std::size_t>& got) {
  return std::thread([fd, &got] {
    char buf[65536];
    for (;;) {
      const ssize_t n = ::read(fd, buf, sizeof buf);
      if (n <= 0) return;
      got += static_cast<std::size_t>(n);
    }
  });
}

// A screen file shown over and over to a reader that keeps up: the rate in
// steady state, beside `cat` of the same bytes into the same kind of socket,
// on a raw socket line (fd:) and on a telnet one (telnet:, which doubles
// every 255 of the screen and so sends a little more).
void BM_OutputRate(benchmark::State& state) {
  const std::size_t screenBytes = static_cast<std::size_t>(state.range(0));
  const bool telnet = state.range(1) != 0;
  state.SetLabel(telnet ? "telnet:N" : "fd:N");
  const std::vector<std::string> screen = ScreenFileStrings(screenBytes);
  std::string once;
  for (const auto& s : screen) once += s;
  const std::size_t shows = std::max<std::size_t>(1, (8u << 20) / once.size());
  std::string all;
  for (std::size_t i = 0; i < shows; ++i) all += once;
  char path[] = "/tmp/line-bench-XXXXXX";
  const int tmp = ::mkstemp(path);
  [[maybe_unused]] const ssize_t sent = ::write(tmp, all.data(), all.size());  // the bench's own line
  ::close(tmp);

  for (auto _ : state) {
    double kitSeconds, catSeconds;
    {
      KitOnSocket kit(/*serveConsole=*/false, telnet ? "telnet:" : "fd:");
      std::atomic<std::size_t> got{0};
      std::thread drain = Drainer(kit.CallerFd(), got);
      const std::size_t offer = telnet ? TelnetFilter::Offer().size() : 0;
      const std::size_t doubled = telnet ? static_cast<std::size_t>(std::count(all.begin(), all.end(), '\xFF')) : 0;
      const auto t0 = SteadyClock::now();
      for (std::size_t i = 0; i < shows; ++i)
        for (const auto& s : screen) EmitText(s);
      FlushLineOutput();  // as the door's next wait would
      while (got < all.size() + offer + doubled) std::this_thread::yield();
      kitSeconds = std::chrono::duration<double>(SteadyClock::now() - t0).count();
      ::shutdown(kit.CallerFd(), SHUT_RD);
      Sys.CurrentLine->SetDtr(false);
      drain.join();
    }
    {
      int sv[2];
      ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv);
      std::atomic<std::size_t> got{0};
      std::thread drain = Drainer(sv[1], got);
      const auto t0 = SteadyClock::now();
      const pid_t pid = ::fork();
      if (pid == 0) {
        ::dup2(sv[0], 1);
        ::execlp("cat", "cat", path, static_cast<char*>(nullptr));
        ::_exit(127);
      }
      int status;
      ::waitpid(pid, &status, 0);
      while (got < all.size()) std::this_thread::yield();
      catSeconds = std::chrono::duration<double>(SteadyClock::now() - t0).count();
      ::shutdown(sv[0], SHUT_RDWR);
      drain.join();
      ::close(sv[0]);
      ::close(sv[1]);
    }
    state.counters["kit_MB_per_s"] = static_cast<double>(all.size()) / kitSeconds / 1e6;
    state.counters["cat_MB_per_s"] = static_cast<double>(all.size()) / catSeconds / 1e6;
    state.counters["kit_over_cat"] = catSeconds / kitSeconds;
  }
  ::unlink(path);
}
// A screen of 4 KB and a large one of 64 KB, each shown until 8 MB have gone.
BENCHMARK(BM_OutputRate)
    ->Args({4 << 10, 0})
    ->Args({64 << 10, 0})
    ->Args({64 << 10, 1})
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

}  // namespace dudazir
