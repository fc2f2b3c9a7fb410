#include "platform/multitasker.h"

#include "kit/console/presenter.h"
#include "platform/platform.h"
#include "platform/platform_state.h"

void DetectMultitasker() {
  Sys.Multitasker = 0;
  Sys.MultitaskerVersion = 0;
}

namespace {
WaitSet CurrentWaitSet(bool forWrite) {
  WaitSet set;
  set.lineFd = Sys.CurrentLine ? Sys.CurrentLine->Fd() : -1;
  set.consoleFd = Plat().terminal->InputFd();
  set.lineWritable = forWrite;
  return set;
}
}  // namespace

void ReleaseTimeSlice() {
  PresentIfDue();
  Plat().clock->Wait(10, CurrentWaitSet(false));
}

void ReleaseTimeSliceForWrite() {
  PresentIfDue();
  Plat().clock->Wait(10, CurrentWaitSet(true));
}
