#include "kit/drivers/waits.h"

#include "kit/drivers/line_stack.h"
#include "kit/drivers/links.h"
#include "kit/drivers/local_screen.h"
#include "kit/state/kit_state.h"
#include "platform/platform.h"
#include "platform/system_name.h"

namespace dudazir {

namespace {

// How long a brief pause blocks: a few milliseconds, so that the retry
// loops that give up slices between attempts keep their pace.
constexpr int kSliceMs = 10;

void Wait(bool forWrite, int maxMs, WakeOn wake) {
  WaitSet set;
  if (Sys.CurrentLine) {
    if (forWrite) {
      set.lineFd = Sys.CurrentLine->WriteFd();
      set.lineWritable = true;
    } else if (wake != WakeOn::kNothing) {
      set.lineFd = Sys.CurrentLine->Fd();
    }
  }
  const bool sysopKeys = !forWrite && wake == WakeOn::kAnyInput;
  if (sysopKeys) set.consoleFd = Plat().terminal->InputFd();
  // The node's console socket: a console connecting wakes any wait; its keys
  // wake only the waits that sysop keys end.
  set.sysop = ConsoleWaitFdsFor(sysopKeys);
  Plat().clock->Wait(maxMs, set);
  ServeConsolesAfterWait();
}

}  // namespace

void FindRunningSystem() {
  // No multitasker to find: plain code 0, naming the system the door runs
  // on, with the kernel's version where the system's version went (major in
  // the low byte, minor in the high byte).
  const SystemName system = RunningSystem();
  OwnSys().Multitasker = 0;
  OwnSys().MultitaskerVersion = static_cast<std::uint16_t>((system.major & 0xFF) | ((system.minor & 0xFF) << 8));
  OwnSys().SystemName = ShortString(system.name);
}

void PauseBriefly() { WaitForInput(kSliceMs, WakeOn::kNothing); }

void WaitForInput(int maxMs, WakeOn wake) {
  // Every wait of the kit passes here: what was gathered for the caller
  // leaves before the door sleeps, so that what he sees and when is as if
  // every string had gone at once.
  FlushLineOutput();
  PresentIfDue();
  Wait(false, maxMs < 0 ? 0 : maxMs, wake);
}

void WaitForLineRoom() {
  PresentIfDue();
  Wait(true, kSliceMs, WakeOn::kNothing);
}

}  // namespace dudazir
