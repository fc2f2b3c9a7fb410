// The cost of the macro expander on one line of output, and the throughput
// of a large ANSI screen file sent through ShowTextFile to a socket line.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <utility>

#include "fakes/fake_children.h"
#include "fakes/fake_ender.h"
#include "kit/door/kit_init.h"
#include "kit/drivers/caller_line.h"
#include "kit/drivers/dos_services.h"
#include "kit/drivers/line_stack.h"
#include "kit/macros/macros.h"
#include "kit/output/text_file.h"
#include "kit/session/startup.h"
#include "kit/state/kit_state.h"
#include "platform/curses_terminal.h"
#include "platform/posix_clock.h"
#include "platform/posix_files.h"
#include "platform/posix_lines.h"
#include "platform/utf8.h"
#include "support/test_state.h"
#include "util/formatting.h"

namespace dudazir {

namespace {

// Stands in for the real socket line where that is not built yet: writes
// what the socket takes now, never blocks.
class MinimalSocketLine : public Line {
 public:
  explicit MinimalSocketLine(int fd) : fd_(fd) {}
  std::size_t Write(std::span<const std::uint8_t> bytes) override {
    const ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    return n > 0 ? static_cast<std::size_t>(n) : 0;
  }
  bool InputReady() override { return false; }
  int Read() override { return -1; }
  bool Carrier() override { return true; }
  void SetDtr(bool) override {}
  void PurgeInput() override {}
  void PurgeOutput() override {}
  void FlushOutput() override {}
  int Fd() const override { return fd_; }

 private:
  int fd_;
};

class BenchLineOpener : public LineOpener {
 public:
  explicit BenchLineOpener(int fd) : fd_(fd) {}
  std::unique_ptr<Line> Open(int port) override {
    const std::string value = "fd:" + std::to_string(fd_);
    ::setenv("DUDAZIR_LINE1", value.c_str(), 1);
    if (auto real = MakeLineOpener()->Open(port)) {
      realLine = true;
      return real;
    }
    return std::make_unique<MinimalSocketLine>(fd_);
  }
  std::unique_ptr<Line> OpenNamed(std::string_view) override { return Open(1); }
  bool realLine = false;

 private:
  int fd_;
};

PosixClock realClock;
PosixFiles realFiles;
const std::unique_ptr<Terminal> headless = MakeHeadlessTerminal();
FakeChildren children;
FakeEnder ender;

void InstallBenchPlatform(LineOpener* lines) {
  Platform p;
  p.clock = &realClock;
  p.files = &realFiles;
  p.terminal = headless.get();
  p.children = &children;
  p.ender = &ender;
  p.lines = lines;
  InstallPlatform(p);
  ResetKitState();
}

void LoadHostRecords() {
  TestState().host.HostFilesLoaded = true;
  TestState().host.Record.SetStr(ExitInfo::user_name, "John Smith");
  TestState().host.Record.SetStr(ExitInfo::location, "Springfield");
  TestState().host.Record.SetU16(ExitInfo::minutes_left, 60);
  TestState().host.Config.SetU16(ConfigRa::inactivity_timeout, 300);
  TestState().host.TimeBase = SecondsOfDay();
  TestState().input.LastActivity = SecondsOfDay();
}

std::string Line170(std::string_view codes) {
  std::string line(codes);
  while (line.size() < 170) line += "The quick brown fox jumps over the lazy dog. ";
  line.resize(170);
  return line;
}

void ExpandLine(benchmark::State& state, const std::string& line) {
  InstallBenchPlatform(nullptr);
  LoadHostRecords();
  for (auto _ : state) {
    TestState().output.CurrentFg = -1;  // so that every colour code is translated afresh
    benchmark::DoNotOptimize(ExpandMacros(line));
  }
}

void BM_ExpandNoCode(benchmark::State& state) { ExpandLine(state, Line170("")); }
void BM_ExpandOneColourCode(benchmark::State& state) { ExpandLine(state, Line170("@X1FHello ")); }
void BM_ExpandThreeSessionCodes(benchmark::State& state) {
  ExpandLine(state, Line170("Hi @NAME20CU@, from @CITY15R@, @TIMELEFT@ minutes left. "));
}
BENCHMARK(BM_ExpandNoCode);
BENCHMARK(BM_ExpandOneColourCode);
BENCHMARK(BM_ExpandThreeSessionCodes);

// ANSI screens: colour sequences, CP437 box characters, CR LF line ends, a
// few lines longer than a chunk; no @-codes, so what arrives is the file.
std::string AnsiScreens(std::size_t size) {
  std::string out;
  int n = 0;
  while (out.size() < size) {
    out += "\x1b[2J\x1b[H";
    for (int row = 0; row < 24; ++row, ++n) {
      out += "\x1b[1;3" + std::to_string(n % 8) + ";4" + std::to_string((n / 8) % 8) + "m";
      out += "\xc9\xcd\xcd\xbb ";
      const std::size_t width = (n % 7 == 0) ? 300 : 72;
      for (std::size_t i = 0; i < width; ++i) out += static_cast<char>(i % 5 == 4 ? ' ' : 'a' + (i + n) % 26);
      out += "\x1b[0m\xb3\r\n";
    }
  }
  return out;
}

std::uint64_t Fnv(std::uint64_t h, const char* p, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) h = (h ^ static_cast<std::uint8_t>(p[i])) * 1099511628211ull;
  return h;
}

// Drains the caller's end until `expected` bytes arrived (or the line closed).
struct Drain {
  std::uint64_t hash = 1469598103934665603ull;
  std::size_t got = 0;
  void Run(int fd, std::size_t expected) {
    static char buf[1 << 16];
    while (got < expected) {
      const ssize_t n = ::read(fd, buf, sizeof buf);
      if (n <= 0) break;
      hash = Fnv(hash, buf, static_cast<std::size_t>(n));
      got += static_cast<std::size_t>(n);
    }
  }
};

// cat writing the same file into a fresh (blocking) socketpair, drained alike.
double CatSeconds(const std::filesystem::path& file, std::size_t expected, std::uint64_t wantHash, bool& whole) {
  int sv[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM, 0, sv) != 0) return 0;
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(sv[0], 1);
    ::close(sv[1]);
    ::execlp("cat", "cat", file.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(sv[0]);  // so that the end of cat is the end of the line
  Drain d;
  d.Run(sv[1], expected);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  int status = 0;
  ::waitpid(pid, &status, 0);
  ::close(sv[1]);
  whole = d.got == expected && d.hash == wantHash;
  return seconds;
}

// range(0): 0 the caller's terminal takes code page 437, 1 UTF-8 (every
// box and block character three bytes on the line).
void BM_ShowTextFileToSocket(benchmark::State& state) {
  const bool utf8 = state.range(0) != 0;
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("macros-bench-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  // Work in the scratch directory: an early end writes the session record
  // into the current one.
  const std::filesystem::path oldCwd = std::filesystem::current_path();
  std::filesystem::current_path(dir);
  struct BackTo {
    std::filesystem::path dir;
    ~BackTo() { std::filesystem::current_path(dir); }
  } backTo{oldCwd};
  const std::string screens = AnsiScreens(10u << 20);
  { std::ofstream(dir / "screens.ans", std::ios::binary) << screens; }
  const std::uint64_t fileHash = Fnv(1469598103934665603ull, screens.data(), screens.size());

  int sv[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM, 0, sv) != 0) {
    state.SkipWithError("socketpair failed");
    return;
  }
  ::fcntl(sv[0], F_SETFL, ::fcntl(sv[0], F_GETFL) | O_NONBLOCK);
  BenchLineOpener opener(sv[0]);
  InstallBenchPlatform(&opener);
  LoadHostRecords();
  TestState().session.SessionSpeed = 115200;
  TestState().session.ComPort = 1;
  TestState().session.LocalMode = false;
  if (utf8) ::setenv("DUDAZIR_CHARSET", "utf8", 1);
  OpenLineForPort(1);
  ::unsetenv("DUDAZIR_CHARSET");
  // What the caller should get: a home after every clear where the line
  // adds one (a UTF-8 caller's clear leaves the cursor where it was, and a
  // socket pair is a host's relay, which may convert the screen), and every
  // glyph as UTF-8 for a UTF-8 caller.
  std::string onLine = screens;
  if (Sys.Renderer.HomeAfterClear) {
    std::string homed;
    for (std::size_t from = 0;;) {
      const std::size_t at = screens.find("\x1b[2J", from);
      homed.append(screens, from, at == std::string::npos ? std::string::npos : at + 4 - from);
      if (at == std::string::npos) break;
      homed += "\x1b[H";
      from = at + 4;
    }
    onLine = std::move(homed);
  }
  if (utf8) {
    std::string converted;
    AppendCp437AsUtf8(converted, onLine);
    onLine = std::move(converted);
  }
  const std::uint64_t wantHash = Fnv(1469598103934665603ull, onLine.data(), onLine.size());

  bool intact = true;
  double showSeconds = 0;
  for (auto _ : state) {
    Drain d;
    std::thread reader([&] { d.Run(sv[1], onLine.size()); });
    const auto start = std::chrono::steady_clock::now();
    try {
      ShowTextFile("screens.ans", dir.string());
      FlushLineOutput();  // as the door's next wait would
    } catch (const ProgramEnded& e) {
      ::shutdown(sv[1], SHUT_RDWR);  // lets the reader go
      reader.join();
      state.SkipWithError(("the door ended with code " + std::to_string(e.code)).c_str());
      return;
    }
    reader.join();
    showSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    intact = intact && d.got == onLine.size() && d.hash == wantHash;
  }
  TestState().drivers.CurrentLine.reset();

  bool catWhole = false;
  const double catSeconds = CatSeconds(dir / "screens.ans", screens.size(), fileHash, catWhole);
  const double mb = static_cast<double>(screens.size()) / 1e6;
  const double perRun = showSeconds / static_cast<double>(state.iterations());
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * screens.size()));
  state.counters["MB_per_s"] = mb / perRun;
  state.counters["cat_MB_per_s"] = mb / catSeconds;
  // cat is the floor: the share of its rate that the door reaches.
  state.counters["kit_over_cat"] = catSeconds / perRun;
  state.counters["intact"] = intact && catWhole ? 1 : 0;
  state.SetLabel(std::string(opener.realLine ? "real socket line" : "minimal socket line of the benchmark") +
                 (utf8 ? ", UTF-8" : ", CP437"));
  ::close(sv[0]);
  ::close(sv[1]);
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_ShowTextFileToSocket)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace

}  // namespace dudazir
