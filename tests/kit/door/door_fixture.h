// The kit with a remote caller on a fake line, for the door author's calls:
// what the caller was sent, his screen rebuilt from it, and the sysop's copy.
#pragma once

#include <string>
#include <vector>

#include "kit/door/kit_init.h"
#include "kit/drivers/caller_line.h"
#include "kit/drivers/dos_services.h"
#include "kit/drivers/local_screen.h"
#include "kit/screen/cell_model.h"
#include "kit/screen/renderer.h"
#include "kit/state/kit_state.h"
#include "support/kit_fixture.h"
#include "support/screen_text.h"
#include "support/test_state.h"

namespace dudazir {

class DoorTest : public KitTest {
 protected:
  void SetUp() override {
    KitTest::SetUp();
    Restart();
  }
  // Every kit default again, the caller on his line with a blank screen.
  void Restart() {
    ResetKitState();
    OpenRemoteLine();
    SetLocalWindow(1, 1, 80, 24);  // as ParseCommandLine leaves it: row 25 is the status line's
    // A door still waiting long after the caller's keys ran out has lost
    // him: the test ends instead of hanging.
    idleWaits_ = 0;
    script_.clear();
    clock.onWait = [this](int, const WaitSet&) {
      if (line.input.empty() && !script_.empty()) {
        cursorAtLastKey = LocalScreen.CursorCol();
        line.Type(script_.front());
        script_.erase(script_.begin());
      }
      if (!line.input.empty() || !terminal.keys.empty())
        idleWaits_ = 0;
      else if (++idleWaits_ > 1000)
        line.carrier = false;
    };
    line.carrier = true;
    line.input.clear();
    line.sent.clear();
    line.writeSizes.clear();
  }
  // The caller's screen, rebuilt from every byte he was sent.
  CellModel CallerScreen() const { return ScreenFromBytes(line.sent, Sys.Renderer.Mode); }
  // The caller's keys one at a time: each arrives while the door waits for
  // one, so that what the door showed before it can be looked at.
  void Script(std::vector<std::string> keys) { script_ = std::move(keys); }
  int cursorAtLastKey = 0;  // the sysop's cursor column when the last scripted key came

  int idleWaits_ = 0;
  std::vector<std::string> script_;

  // Host records in memory, as ReadHostFiles leaves them, for the @-codes.
  void LoadRecords(std::string_view userName = "John Smith") {
    TestState().host.HostFilesLoaded = true;
    TestState().host.Record.SetStr(ExitInfo::user_name, userName);
    TestState().host.Record.SetStr(ExitInfo::handle, "Johnny");
    TestState().host.Record.SetU16(ExitInfo::minutes_left, 60);
    TestState().host.Record.SetU8(ExitInfo::attribute, ExitInfo::kAnsiAttribute);  // a caller with ANSI
    TestState().host.Config.SetU16(ConfigRa::inactivity_timeout, 300);
    TestState().host.TimeBase = TestState().input.LastActivity = SecondsOfDay();
    const std::size_t blank = userName.find(' ');
    TestState().host.FirstName = userName.substr(0, blank);
  }
};

}  // namespace dudazir
