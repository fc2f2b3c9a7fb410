// Whatever bytes a caller's terminal sends, read through GetKey: every key
// code is a character, an extended key, the hot-key code or Enter, and every
// call takes at least one byte off the line (or ends the session).
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz_target.h"
#include "kit/door/kit_init.h"
#include "kit/drivers/caller_line.h"
#include "kit/input/keys.h"
#include "kit/session/startup.h"
#include "kit/state/kit_state.h"
#include "support/fake_platform.h"
#include "support/test_state.h"

using namespace dudazir;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static FakePlatform fakes;
  fakes.line = FakeLine{};
  fakes.terminal = RecordingTerminal{};
  fakes.Install();
  FakeLine& line = fakes.line;
  ResetKitState();
  TestState().session.SessionSpeed = 19200;
  TestState().session.ComPort = 1;
  TestState().session.LocalMode = false;
  if (!OpenLineForPort(1)) std::abort();
  line.Type(std::string(reinterpret_cast<const char*>(data), size));
  // A sequence that names no key is no key: GetKey waits on, until the
  // caller, gone once everything was read, ends the session.
  line.hangUpWhenDrained = true;
  try {
    // Bytes a key sequence gave back wait in the kit's own input.
    auto waiting = [] { return line.input.size() + Sys.Stack.keys.size(); };
    while (waiting() > 0) {
      const std::size_t before = waiting();
      const std::int32_t key = GetKey();
      if (key < 0 || key > 511) __builtin_trap();
      if (waiting() >= before) __builtin_trap();
    }
  } catch (const ProgramEnded&) {
  }
  TestState().drivers.CurrentLine.reset();
  return 0;
}
