// What the session's file work costs a node: the record written around every
// child program and at the end (a whole new file, flushed to disk, renamed
// into place), the host files read at start and on a security change, the
// node activity line and a log line.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "kit/session/host_files.h"
#include "kit/session/host_state.h"
#include "kit/session/session_end.h"
#include "kit/session/session_record.h"
#include "kit/session/session_state.h"
#include "kit/session/startup.h"
#include "kit/session/system_log.h"
#include "support/fake_platform.h"

namespace {

template <std::size_t N>
void Put(const std::filesystem::path& p, const Record<N>& r) {
  std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(r.bytes.data()), N);
}

// A node laid out in a scratch directory, with the fakes for everything but files.
struct Node {
  FakePlatform platform;
  std::filesystem::path dir, oldCwd;

  Node() {
    oldCwd = std::filesystem::current_path();
    char templ[] = "/tmp/session-bench-XXXXXX";
    dir = ::mkdtemp(templ);
    std::filesystem::create_directories(dir / "ra");
    std::filesystem::current_path(dir);
    platform.Install();
    ::setenv("RA", (dir / "ra").c_str(), 1);

    SessionRecord rec;
    rec.SetStr(ExitInfo::user_name, "John Smith");
    rec.SetU16(ExitInfo::security, 30);
    rec.SetU16(ExitInfo::minutes_left, 60);
    rec.SetU16(ExitInfo::file_area, 1);
    Put(dir / "EXITINFO.BBS", rec);
    ConfigRecord cfg;
    cfg.SetStr(ConfigRa::log_file, (dir / "RA.LOG").string());
    cfg.SetStr(ConfigRa::userdoes_path, dir.string());
    Put(dir / "ra" / "CONFIG.RA", cfg);
    std::ofstream limits(dir / "ra" / "LIMITS.RA", std::ios::binary);
    for (int level = 10; level <= 100; level += 10) {
      LimitsRecord l;
      l.SetU16(Limits::security, static_cast<std::uint16_t>(level));
      limits.write(reinterpret_cast<const char*>(l.bytes.data()), LimitsRecord::kSize);
    }
    limits.close();
    Record<Areas::kFileAreaSize> area;
    area.SetStr(Areas::file_area_name, "Uploads");
    Put(dir / "ra" / "files.RA", area);
    Put(dir / "ra" / "MOXRUN.CFG", MoxRunRecord{});
    std::ofstream(dir / "RA.LOG");

    ResetKitState();
    Session.LocalMode = true;
    Session.ComPort = 0;
    Session.SessionSpeed = 0;
    ReadHostFiles();
  }
  ~Node() {
    std::filesystem::current_path(oldCwd);
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
};

void BM_WriteSessionRecord(benchmark::State& state) {
  Node node;
  for (auto _ : state) WriteSessionRecord();
}
BENCHMARK(BM_WriteSessionRecord)->Unit(benchmark::kMicrosecond);

void BM_ReadHostFiles(benchmark::State& state) {
  Node node;
  for (auto _ : state) ReadHostFiles();  // a reread writes the record first, as the security key does
}
BENCHMARK(BM_ReadHostFiles)->Unit(benchmark::kMicrosecond);

void BM_WriteNodeActivity(benchmark::State& state) {
  Node node;
  for (auto _ : state) WriteNodeActivity("Reading the news");
}
BENCHMARK(BM_WriteNodeActivity)->Unit(benchmark::kMicrosecond);

void BM_WriteLog(benchmark::State& state) {
  Node node;
  for (auto _ : state) WriteLog("MOX-DOOR :  sysop is editing user");
}
BENCHMARK(BM_WriteLog)->Unit(benchmark::kMicrosecond);

}  // namespace
