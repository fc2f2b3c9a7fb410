// What the session tests share: host records built in memory and written as
// real files, on the fake file system that can hold chosen files locked.
#pragma once

#include <sys/resource.h>
#include <csignal>
#include <cstdlib>
#include <functional>
#include <map>
#include <string>

#include <dudazir/host_records.h>
#include "kit/screen/cell_model.h"
#include "kit/state/kit_state.h"
#include "platform/platform.h"
#include "support/kit_fixture.h"
#include "support/test_state.h"

namespace dudazir {

// True when the local screen, read row after row, holds the text.
inline bool ScreenShows(std::string_view text) {
  std::string all;
  for (const Cell& c : LocalScreen.Cells()) all += static_cast<char>(c.ch);
  return all.find(text) != std::string::npos;
}

template <std::size_t N>
std::string Bytes(const Record<N>& r) {
  return std::string(reinterpret_cast<const char*>(r.bytes.data()), N);
}

template <std::size_t N>
Record<N> RecordOf(const std::string& bytes) {
  Record<N> r;
  std::memcpy(r.bytes.data(), bytes.data(), std::min(bytes.size(), N));
  return r;
}

// Runs f on a disk that takes no more than `bytes` of any file: a write past
// that fails as on a full disk.
template <typename F>
void WithFileSizeLimit(rlim_t bytes, F&& f) {
  struct rlimit saved;
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
  auto* oldHandler = std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = saved;
  small.rlim_cur = bytes;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  f();
  ::setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, oldHandler);
}

// A test with the host's files laid out as a host leaves them: EXITINFO.BBS
// in the current directory, the system files in "ra" (named by RA), the node
// files in "nodes".
class HostFilesTest : public KitTest {
 protected:
  void SetUp() override {
    KitTest::SetUp();
    files.SetRoot(dir.string() + "/root");
    raDir = (dir / "ra").string();
    ::setenv("RA", raDir.c_str(), 1);
    std::filesystem::create_directories(dir / "ra");
    std::filesystem::create_directories(dir / "nodes");
    std::filesystem::create_directories(dir / "root");
    TestState().session.LocalMode = true;
    TestState().session.ComPort = 0;
    TestState().session.SessionSpeed = 0;

    exitInfo.SetU16(ExitInfo::baud, 19200);
    exitInfo.SetStr(ExitInfo::user_name, "John Smith");
    exitInfo.SetStr(ExitInfo::handle, "Johnny");
    exitInfo.SetU16(ExitInfo::security, 30);
    exitInfo.SetU16(ExitInfo::minutes_left, 60);
    exitInfo.SetU8(ExitInfo::language, 2);
    exitInfo.SetU8(ExitInfo::status_line, 1);
    exitInfo.SetU16(ExitInfo::file_area, 1);
    exitInfo.SetU16(ExitInfo::file_group, 1);
    exitInfo.SetU16(ExitInfo::msg_area, 1);
    exitInfo.SetU16(ExitInfo::msg_group, 1);
    exitInfo.SetStr(ExitInfo::creation_time, "11:58");

    config.SetStr(ConfigRa::system_name, "Mox BBS");
    config.SetStr(ConfigRa::userdoes_path, (dir / "nodes").string());
  }

  void WriteExitInfo() { WriteFile("EXITINFO.BBS", Bytes(exitInfo)); }
  void WriteConfig(const std::string& where = "ra/CONFIG.RA") { WriteFile(where, Bytes(config)); }
  void WriteLimits(std::initializer_list<std::pair<int, int>> levelsAndMinutes) {
    std::string bytes;
    for (auto [level, minutes] : levelsAndMinutes) {
      LimitsRecord r;
      r.SetU16(Limits::security, static_cast<std::uint16_t>(level));
      r.SetU16(Limits::daily_minutes, static_cast<std::uint16_t>(minutes));
      bytes += Bytes(r);
    }
    WriteFile("ra/LIMITS.RA", bytes);
  }
  // The usual set of files; ReadHostFiles then finds everything.
  void WriteAllHostFiles() {
    WriteExitInfo();
    WriteConfig();
    WriteLimits({{10, 30}, {20, 45}, {50, 90}});
  }
  SessionRecord ExitInfoOnDisk() const { return RecordOf<SessionRecord::kSize>(ReadFile("EXITINFO.BBS")); }

  SessionRecord exitInfo;
  ConfigRecord config;
  std::string raDir;
};

}  // namespace dudazir
