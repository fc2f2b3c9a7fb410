// A local session on the fakes, for the benchmarks that measure the kit
// without a line: no caller, the local screen's window rows 1-24.
#pragma once

#include "kit/door/kit_init.h"
#include "kit/drivers/local_screen.h"
#include "support/fake_platform.h"
#include "support/test_state.h"

namespace dudazir {

inline void StartLocalSession(FakePlatform& fakes) {
  fakes.Install();
  ResetKitState();
  TestState().session.SessionSpeed = 0;
  TestState().session.ComPort = 0;
  TestState().session.LocalMode = true;
  SetLocalWindow(1, 1, 80, 24);
}

}  // namespace dudazir
