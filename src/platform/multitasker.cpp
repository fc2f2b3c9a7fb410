#include "platform/multitasker.h"

#include <chrono>
#include <cstdio>
#include <sys/utsname.h>

#include "kit/console/presenter.h"
#include "platform/platform.h"
#include "platform/platform_state.h"

namespace {

// The kernel's release ("6.8.0-31-generic") as a major and a minor number.
void KernelVersion(unsigned& major, unsigned& minor) {
  major = minor = 0;
  utsname u;
  if (::uname(&u) == 0) std::sscanf(u.release, "%u.%u", &major, &minor);
}

// How long one time slice blocks: a few milliseconds, so that the retry
// loops that give up slices between attempts keep their pace.
constexpr int kSliceMs = 10;

// A wait that came back at once was woken by input nobody has read yet (a
// fixed delay does not read keys). Then the next slice leaves out the side
// that still holds input, so that it sleeps instead of spinning.
bool lastWaitWasShort = false;

void Wait(bool forWrite, int maxMs) {
  WaitSet set;
  if (Sys.CurrentLine) {
    if (forWrite) {
      set.lineFd = Sys.CurrentLine->WriteFd();
      set.lineWritable = true;
    } else if (!(lastWaitWasShort && Sys.CurrentLine->InputReady())) {
      set.lineFd = Sys.CurrentLine->Fd();
    }
  }
  if (!forWrite && !(lastWaitWasShort && Plat().terminal->KeyReady())) set.consoleFd = Plat().terminal->InputFd();
  const auto start = std::chrono::steady_clock::now();
  Plat().clock->Wait(maxMs, set);
  lastWaitWasShort = std::chrono::steady_clock::now() - start < std::chrono::milliseconds(1);
}

}  // namespace

void DetectMultitasker() {
  // No multitasker to find: plain code 0, with the kernel's version where the
  // system's version went (major in the low byte, minor in the high byte).
  unsigned major, minor;
  KernelVersion(major, minor);
  Sys.Multitasker = 0;
  Sys.MultitaskerVersion = static_cast<std::uint16_t>((major & 0xFF) | ((minor & 0xFF) << 8));
}

void ReleaseTimeSlice() { ReleaseTimeSliceFor(kSliceMs); }

void ReleaseTimeSliceFor(int maxMs) {
  PresentIfDue();
  Wait(false, maxMs < 0 ? 0 : maxMs);
}

void ReleaseTimeSliceForWrite() {
  PresentIfDue();
  Wait(true, kSliceMs);
}
