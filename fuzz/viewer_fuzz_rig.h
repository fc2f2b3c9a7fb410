// What the viewer's fuzz bodies share: the fakes installed, a scratch
// directory with the host's files, and one run of the viewer over it that
// always ends (the caller keeps pressing keys; a runaway run loses its carrier).
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include <dudazir/host_records.h>
#include "kit/session/startup.h"
#include "kit/state/kit_state.h"
#include "support/fake_platform.h"
#include "support/test_state.h"
#include "viewer/viewer.h"

namespace moxnews {

class ViewerFuzzRig {
 public:
  ViewerFuzzRig() {
    char templ[] = "/tmp/viewer-fuzz-XXXXXX";
    dir_ = ::mkdtemp(templ);
    std::filesystem::create_directories(dir_ / "ra");
    std::filesystem::create_directories(dir_ / "news");
    std::filesystem::create_directories(dir_ / "prompts");
    ::setenv("RA", (dir_ / "ra").c_str(), 1);
    ::setenv("PROMPTS", ((dir_ / "prompts").string() + "/").c_str(), 1);
    for (const char* var : {"TEMP", "TMP", "COMSPEC", "DUDAZIR_LINE", "DUDAZIR_LINE1"}) ::unsetenv(var);

    ConfigRecord cfg;
    cfg.SetStr(ConfigRa::system_name, "Fuzz Board");
    cfg.SetStr(ConfigRa::sysop_name, "Fuzz Sysop");
    cfg.SetU16(ConfigRa::inactivity_timeout, 300);
    cfg.SetStr(ConfigRa::userdoes_path, (dir_ / "ra").string());
    Write("ra/CONFIG.RA", cfg.bytes);
    LimitsRecord lim;
    lim.SetU16(Limits::security, 20);
    lim.SetU16(Limits::daily_minutes, 90);
    Write("ra/LIMITS.RA", lim.bytes);
    MoxRunRecord run;
    Write("ra/MOXRUN.CFG", run.bytes);
    session_.SetU16(ExitInfo::baud, 19200);
    session_.SetStr(ExitInfo::user_name, "Fuzz Caller");
    session_.SetU16(ExitInfo::security, 20);
    session_.SetU16(ExitInfo::minutes_left, 60);
    session_.SetU8(ExitInfo::status_line, 1);
    session_.SetU8(ExitInfo::language, 1);
  }

  ~ViewerFuzzRig() {
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  ViewerFuzzRig(const ViewerFuzzRig&) = delete;
  ViewerFuzzRig& operator=(const ViewerFuzzRig&) = delete;

  template <typename Bytes>
  void Write(const std::string& relative, const Bytes& bytes) const {
    std::ofstream out(dir_ / relative, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  void Remove(const std::string& relative) const {
    std::error_code ec;
    std::filesystem::remove(dir_ / relative, ec);
  }

  // The caller's keys, typed once `quietWrites` writes have gone out and
  // again whenever the line has taken them all; a run that writes more than
  // `maxWrites` times loses its carrier, which ends it.
  struct Script {
    std::string keys = "\r";
    int quietWrites = 0;
    int maxWrites = 20000;
  };

  // Runs the viewer once over the files as they stand; returns its exit code.
  int RunViewer(const Script& script) {
    fakes_.line = FakeLine{};
    fakes_.terminal = RecordingTerminal{};
    fakes_.Install();
    Write("EXITINFO.BBS", session_.bytes);
    int writes = 0;
    fakes_.line.onWrite = [this, &writes, &script] {
      ++writes;
      if (writes > script.maxWrites) fakes_.line.carrier = false;
      if (writes >= script.quietWrites && fakes_.line.input.empty()) fakes_.line.Type(script.keys);
      fakes_.line.sent.clear();
    };
    Viewer = ViewerState{};
    TestProgram().Params = {"/B19200", "/P1", "/N1", ShortString("/T=" + (dir_ / "news").string())};
    // The door's current directory holds EXITINFO.BBS; the fuzzer's own
    // (where its corpus may be named relatively) is given back afterwards.
    const std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path(dir_);
    int code = -1;
    try {
      ViewerMain();
    } catch (const ProgramEnded& e) {
      code = e.code;
    }
    TestState().drivers.CurrentLine.reset();
    std::filesystem::current_path(before);
    return code;
  }

 private:
  std::filesystem::path dir_;
  SessionRecord session_;
  FakePlatform fakes_;
};

}  // namespace moxnews
