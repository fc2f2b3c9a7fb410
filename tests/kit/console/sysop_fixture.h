// A session as the sysop's keys meet it: the host's files written and read,
// a caller on the fake line, a log file, and a console whose keys are scripted.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <stdexcept>
#include <string>

#include "kit/drivers/dos_services.h"
#include "kit/drivers/local_screen.h"
#include "kit/input/time_keeping.h"
#include "kit/screen/cell_model.h"
#include "kit/screen/renderer.h"
#include "kit/session/host_files.h"
#include "kit/state/kit_state.h"
#include "support/e2e_harness.h"
#include "support/kit_fixture.h"
#include "support/screen_text.h"
#include "support/test_state.h"
#include "util/formatting.h"

namespace dudazir {

// Keys from a script. Running out of keys fails the test instead of waiting
// for ever; onRead runs before each key is handed out (a test looks at the
// screen there, in the middle of a hot key).
class ScriptedTerminal : public RecordingTerminal {
 public:
  bool KeyReady() override {
    if (!gate || gate()) {
      if (!keys.empty()) return true;
    }
    Idle();
    return false;
  }
  int ReadKey() override {
    if (keys.empty() || (gate && !gate())) {
      Idle();
      return -1;
    }
    idle_ = 0;
    if (onRead) onRead(keys.front());
    return RecordingTerminal::ReadKey();
  }
  std::function<void(int key)> onRead;
  std::function<bool()> gate;  // keys are offered only while it says so

 private:
  void Idle() {
    if (++idle_ > 200000) throw std::runtime_error("the kit waited for a key the test never gave");
  }
  long idle_ = 0;
};

class SysopTest : public KitTest {
 protected:
  void SetUp() override {
    KitTest::SetUp();
    Platform p = Plat();
    p.terminal = &console;
    InstallPlatform(p);
    if (const char* shell = std::getenv("SHELL")) savedShell_ = shell;
    ::setenv("SHELL", "/bin/sh", 1);
    ra = dir / "ra";
    ::setenv("RA", ra.c_str(), 1);
    e2e::HostSetup setup;
    setup.logFile = (dir / "host.log").string();
    setup.security = 20;
    setup.minutesLeft = 60;
    e2e::WriteHostFiles(dir, ra, setup);
    OpenRemoteLine();
    SetLocalWindow(1, 1, 80, 24);  // row 25 is the status line's
    TestState().session.NodeNumber = 1;
    ReadHostFiles();
    TestState().session.SessionSpeed = 19200;
    TestState().host.TimeBase = SecondsOfDay();
  }
  void TearDown() override {
    if (savedShell_.empty())
      ::unsetenv("SHELL");
    else
      ::setenv("SHELL", savedShell_.c_str(), 1);
    ::unsetenv("RA");
    KitTest::TearDown();
  }

  std::string Log() const { return ReadFile("host.log"); }
  // The caller's screen rebuilt from every byte the line carried, on an
  // 80 x 24 terminal of the kind the mirror follows.
  CellModel CallerScreen() const { return ScreenFromBytes(line.sent, Sys.Renderer.Mode); }
  static std::string RowText(const CellModel& m, int row) {
    std::string s;
    for (int col = 1; col <= 80; ++col) s += static_cast<char>(m.CellAt(row, col).ch);
    return s;
  }
  static bool ScreenHolds(const CellModel& m, std::string_view text) {
    for (int row = 1; row <= 25; ++row)
      if (RowText(m, row).find(text) != std::string::npos) return true;
    return false;
  }
  // Rows 1-24 of two screens: what the screen stack saves and restores.
  static bool SameRows(const CellModel& a, const CellModel& b) {
    for (int row = 1; row <= 24; ++row)
      for (int col = 1; col <= 80; ++col)
        if (!(a.CellAt(row, col) == b.CellAt(row, col))) return false;
    return true;
  }

  ScriptedTerminal console;
  std::filesystem::path ra;

 private:
  std::string savedShell_;
};

}  // namespace dudazir
