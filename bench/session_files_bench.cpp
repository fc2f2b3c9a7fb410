// What the session's file work costs a node: the record written around every
// child program and at the end (a whole new file, flushed to disk, renamed
// into place), the host files read at start and on a security change, the
// node activity line and a log line; and for another host's drop file, its
// reading, finding it at start, and a reread on defaults (no file written).
#include <benchmark/benchmark.h>

#include <unistd.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "kit/door/kit_init.h"
#include "kit/session/drop_file_session.h"
#include "kit/session/drop_files.h"
#include "kit/session/host_files.h"
#include "kit/session/session_end.h"
#include "kit/session/session_record.h"
#include "kit/session/startup.h"
#include "kit/session/system_log.h"
#include "kit/state/kit_state.h"
#include "support/fake_platform.h"
#include "support/test_state.h"

namespace dudazir {

namespace {

template <std::size_t N>
void Put(const std::filesystem::path& p, const Record<N>& r) {
  std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(r.bytes.data()), N);
}

// A scratch directory made the current one, with the fakes for everything but files.
struct Scratch {
  FakePlatform platform;
  std::filesystem::path dir, oldCwd;

  Scratch() {
    oldCwd = std::filesystem::current_path();
    char templ[] = "/tmp/session-bench-XXXXXX";
    dir = ::mkdtemp(templ);
    std::filesystem::current_path(dir);
    platform.Install();
  }
  ~Scratch() {
    std::filesystem::current_path(oldCwd);
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
};

// A node laid out as the EXITINFO.BBS host leaves it.
struct Node : Scratch {
  Node() {
    std::filesystem::create_directories(dir / "ra");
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
    TestState().session.LocalMode = true;
    TestState().session.ComPort = 0;
    TestState().session.SessionSpeed = 0;
    ReadHostFiles();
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

// A node started from a DOOR.SYS, with no host files of the kind the kit knows.
struct DropNode : Scratch {
  std::string text;

  DropNode() {
    ::unsetenv("RA");
    ::unsetenv("DUDAZIR_DROPFILE");
    for (int line = 1; line <= 52; ++line) {
      static const std::map<int, std::string> kLines = {{1, "COM1:"},         {2, "57600"}, {4, "2"},
                                                        {10, "MARY O'BRIEN"}, {11, "Cork"}, {15, "30"},
                                                        {19, "45"},           {20, "GR"},   {36, "Maz"}};
      const auto it = kLines.find(line);
      text += (it == kLines.end() ? std::string("0") : it->second) + "\r\n";
    }
    std::ofstream(dir / "DOOR.SYS", std::ios::binary) << text;
    ResetKitState();
    TestState().session.LocalMode = true;
    TestState().session.ComPort = 0;
    TestState().session.SessionSpeed = 0;
  }
};

void BM_ReadDoorSys(benchmark::State& state) {
  DropNode node;
  for (auto _ : state) benchmark::DoNotOptimize(ReadDoorSys(node.text));
}
BENCHMARK(BM_ReadDoorSys)->Unit(benchmark::kMicrosecond);

// The directory searched (EXITINFO.BBS, DOOR32.SYS, then DOOR.SYS) and the file read.
void BM_FindAndLoadDropFile(benchmark::State& state) {
  DropNode node;
  for (auto _ : state) {
    FindDropFile("", -1);
    benchmark::DoNotOptimize(LoadDropFile());
  }
}
BENCHMARK(BM_FindAndLoadDropFile)->Unit(benchmark::kMicrosecond);

void BM_ReadHostFilesOnDefaults(benchmark::State& state) {
  DropNode node;
  ReadHostFiles();
  for (auto _ : state) ReadHostFiles();  // the record goes back to memory, not to a file
}
BENCHMARK(BM_ReadHostFilesOnDefaults)->Unit(benchmark::kMicrosecond);

}  // namespace

}  // namespace dudazir
