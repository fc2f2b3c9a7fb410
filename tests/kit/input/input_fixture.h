// A kit with the host records loaded in memory, a remote caller on a fake
// line, and helpers to read the local screen and to script the caller's
// bytes against the fake clock.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "kit/drivers/dos_services.h"
#include "kit/screen/cell_model.h"
#include "kit/session/startup.h"
#include "kit/state/kit_state.h"
#include "platform/platform.h"
#include "support/kit_fixture.h"
#include "support/test_state.h"
#include "util/formatting.h"

namespace dudazir {

// A line whose bytes arrive at given moments of the fake clock.
class TimedLine : public FakeLine {
 public:
  explicit TimedLine(FakeClock& clock) : clock_(clock) {}
  // Queues a byte that arrives atMs after the test started.
  void ArriveAt(long long atMs, std::string bytes) { script_.emplace_back(atMs, std::move(bytes)); }
  // The caller hangs up atMs after the test started: a read that waits for
  // more than the script holds ends there instead of waiting for ever.
  void HangUpAt(long long atMs) { hangUpMs_ = atMs; }
  // Forgets the script and the waiting bytes; times count from now.
  void Restart() {
    start_ = clock_.ElapsedMs();
    script_.clear();
    input.clear();
    hangUpMs_ = -1;
  }
  bool InputReady() override {
    ++readyCalls;
    Deliver();
    return FakeLine::InputReady();
  }
  int Read() override {
    Deliver();
    return FakeLine::Read();
  }
  int readyCalls = 0;

 private:
  void Deliver() {
    const long long now = clock_.ElapsedMs() - start_;
    while (!script_.empty() && script_.front().first <= now) {
      Type(script_.front().second);
      script_.erase(script_.begin());
    }
    if (hangUpMs_ >= 0 && now >= hangUpMs_ && input.empty()) carrier = false;
  }
  FakeClock& clock_;
  long long start_ = clock_.ElapsedMs();
  long long hangUpMs_ = -1;
  std::vector<std::pair<long long, std::string>> script_;
};

class InputTest : public KitTest {
 protected:
  // The session and configuration records as the host left them.
  void LoadRecords(std::uint16_t minutesLeft = 60, std::uint16_t inactivity = 300) {
    TestState().host.HostFilesLoaded = true;
    TestState().host.Record.SetU16(ExitInfo::minutes_left, minutesLeft);
    TestState().host.Record.SetU8(ExitInfo::status_line, 1);
    TestState().host.Config.SetU16(ConfigRa::inactivity_timeout, inactivity);
    TestState().host.TimeBase = SecondsOfDay();
    TestState().input.LastActivity = SecondsOfDay();
  }
  // A remote session on port 1 over the given line instead of the fixture's own.
  void OpenRemoteLineOn(FakeLine& l) {
    opener_ = std::make_unique<FakeLineOpener>(&l);
    Platform p = Plat();
    p.lines = opener_.get();
    InstallPlatform(p);
    OpenRemoteLine();
  }
  void GoLocal() {
    TestState().session.LocalMode = true;
    TestState().session.ComPort = 0;
    TestState().session.SessionSpeed = 0;
  }
  // Row r (1-based) of the local screen as text, trailing blanks dropped.
  static std::string LocalRow(int r) {
    std::string s;
    for (int c = 1; c <= CellModel::kCols; ++c) s += static_cast<char>(LocalScreen.CellAt(r, c).ch);
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
  }
  static std::string LocalText() {
    std::string all;
    for (int r = 1; r <= CellModel::kRows; ++r) all += LocalRow(r) + "\n";
    return all;
  }

 private:
  std::unique_ptr<FakeLineOpener> opener_;
};

}  // namespace dudazir
