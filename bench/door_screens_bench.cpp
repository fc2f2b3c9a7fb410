// A whole door process showing 10 MB of ANSI screens to its caller: from
// the exec to the last byte the caller gets, on a raw socket line (fd:N) and
// on a telnet one (telnet:N), beside `cat` of the same file into the same
// kind of socket, read the same way; the two interleaved, each figure the
// median of its runs. The door is show_file_door (the kit started as a door
// starts it, the status line on its first page, one ShowTextFile, the end),
// with no sysop terminal, as a node of a BBS daemon runs; the line is a TCP
// connection on the loopback interface, as a BBS hands its door a caller's.
//
// Two inputs (screen_streams.h): the corpus of BBS art screens one after the
// other, and a sequence-dense screen; real art screens are not at hand.
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/telnet.h"
#include "screen_streams.h"

namespace dudazir {

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t kBytes = 10u << 20;
constexpr int kRuns = 7;

struct Scratch {
  std::filesystem::path dir;
  Scratch() {
    char templ[] = "/tmp/door-screens-XXXXXX";
    dir = ::mkdtemp(templ);
  }
  ~Scratch() {
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
};

// The input written to the scratch directory as `name`.
std::string MakeInput(const Scratch& s, bool dense, const std::string& name) {
  const std::string bytes = dense ? DenseScreenStream(kBytes) : ArtScreenStream(kBytes);
  std::ofstream(s.dir / name, std::ios::binary) << bytes;
  return bytes;
}

// Reads the caller's end to its close as fast as it comes, comparing it with
// what should come (nothing is kept, so the reader costs cat and the door
// alike little); the time of the last byte, and whether all of it came intact.
struct Caller {
  std::string_view want;
  Clock::time_point last;
  bool intact = false;
  void ReadToEnd(int fd) {
    static char buf[1 << 16];
    std::size_t got = 0;
    bool same = true;
    for (;;) {
      const ssize_t n = ::read(fd, buf, sizeof buf);
      if (n <= 0) break;
      last = Clock::now();
      const auto size = static_cast<std::size_t>(n);
      same = same && got + size <= want.size() && std::memcmp(buf, want.data() + got, size) == 0;
      got += size;
    }
    intact = same && got == want.size();
  }
};

// A connected pair of TCP sockets on the loopback interface: the caller's
// connection as a BBS hands it to its door ([0] the door's end).
bool Connection(int (&sv)[2]) {
  const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  bool ok = listener >= 0 && ::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
            ::listen(listener, 1) == 0 && ::getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len) == 0;
  sv[1] = ok ? ::socket(AF_INET, SOCK_STREAM, 0) : -1;
  ok = ok && sv[1] >= 0 && ::connect(sv[1], reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  sv[0] = ok ? ::accept(listener, nullptr, nullptr) : -1;
  if (listener >= 0) ::close(listener);
  return ok && sv[0] >= 0;
}

// Starts argv with its output on the door's end of a fresh connection (as
// the line `line` names it, or as its standard output), reads the caller's
// end to its close; seconds from the fork to the last byte.
double Run(const std::vector<std::string>& argv, const std::string& line, const std::filesystem::path& cwd,
           Caller& caller) {
  int sv[2];
  if (!Connection(sv)) return -1;
  const Clock::time_point start = Clock::now();
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(sv[1]);
    if (line.empty()) {
      ::dup2(sv[0], 1);
    } else {
      ::setenv("DUDAZIR_LINE", (line + std::to_string(sv[0])).c_str(), 1);
      const int null = ::open("/dev/null", O_RDWR);
      ::dup2(null, 0);
      ::dup2(null, 1);
    }
    if (::chdir(cwd.c_str()) != 0) ::_exit(126);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    ::execvp(args[0], args.data());
    ::_exit(127);
  }
  ::close(sv[0]);
  caller.ReadToEnd(sv[1]);
  ::close(sv[1]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  return std::chrono::duration<double>(caller.last - start).count();
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

// range(0): 0 the art screens, 1 the dense screen; range(1): 0 fd:N, 1 telnet:N.
void BM_ScreensExecToLastByte(benchmark::State& state) {
  const bool dense = state.range(0) != 0;
  const bool telnet = state.range(1) != 0;
  state.SetLabel(std::string(dense ? "dense screen, " : "art screens, ") + (telnet ? "telnet:N" : "fd:N"));
  Scratch s;
  const std::string name = dense ? "dense.ans" : "art.ans";
  const std::string input = MakeInput(s, dense, name);
  // What the caller should get: the file as it is (it holds no code, no
  // Ctrl-Z, and CR LF line ends), then the door's closing mark; on telnet
  // the offer first and every 255 doubled.
  std::string want = telnet ? std::string(TelnetFilter::Offer()) : std::string();
  for (const char c : input) {
    want += c;
    if (telnet && c == '\xff') want += c;
  }
  want += "[done]";

  ::setenv("DUDAZIR_CONSOLE", "none", 1);
  ::setenv("SHOW_STATUS_PAGE", "1", 1);  // as a session record keeps it
  ::setenv("DUDAZIR_RUN_DIR", (s.dir / "run").c_str(), 1);
  const std::vector<std::string> door = {DOORS_DIR "/show_file_door", name, s.dir.string()};
  const std::vector<std::string> cat = {"cat", (s.dir / name).string()};
  bool intact = true;
  for (auto _ : state) {
    std::vector<double> kit, floor;
    Caller caller;
    for (int i = 0; i < kRuns; ++i) {
      caller.want = want;
      kit.push_back(Run(door, telnet ? "telnet:" : "fd:", s.dir, caller));
      intact = intact && caller.intact;
      caller.want = input;
      floor.push_back(Run(cat, "", s.dir, caller));
      intact = intact && caller.intact;
    }
    const double k = Median(kit), c = Median(floor);
    state.SetIterationTime(k);
    state.counters["kit_MB_per_s"] = static_cast<double>(kBytes) / k / 1e6;
    state.counters["cat_MB_per_s"] = static_cast<double>(kBytes) / c / 1e6;
    state.counters["kit_over_cat"] = c / k;
  }
  state.counters["intact"] = intact ? 1 : 0;
  ::unsetenv("DUDAZIR_CONSOLE");
  ::unsetenv("SHOW_STATUS_PAGE");
  ::unsetenv("DUDAZIR_RUN_DIR");
}
BENCHMARK(BM_ScreensExecToLastByte)
    ->Args({0, 0})
    ->Args({0, 1})
    ->Args({1, 0})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

}  // namespace dudazir
