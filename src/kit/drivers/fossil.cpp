#include "kit/drivers/fossil.h"

#include "kit/console/cell_model.h"
#include "kit/input/input_state.h"
#include "kit/input/keys.h"
#include "kit/input/time_keeping.h"
#include "kit/session/host_state.h"
#include "kit/session/session_end.h"
#include "kit/session/session_state.h"
#include "kit/drivers/multitasker.h"
#include "kit/drivers/driver_state.h"

bool FossilInit(std::uint8_t port) {
  // Port 0 is local mode: no line is opened and every later call finds none.
  if (port == 0) {
    Sys.CurrentLine.reset();
    return true;
  }
  // Opened again after a child program or a reread of the host files: the
  // line already open stays, as the driver stayed resident, in the mode the
  // door keeps it in, whatever a child did to it.
  if (Sys.CurrentLine) Sys.CurrentLine->Reclaim();
  if (!Sys.CurrentLine) {
    Sys.CurrentLine = Session.LineName.empty() ? Plat().lines->Open(port) : Plat().lines->OpenNamed(Session.LineName.view());
    // However the line was named, the sysop's terminal is never the caller's:
    // the sysop's screen would be drawn there and the caller's bytes read as
    // sysop keys. The door goes on headless instead.
    Terminal& term = *Plat().terminal;
    if (Sys.CurrentLine && (term.IsDeviceOf(Sys.CurrentLine->Fd()) || term.IsDeviceOf(Sys.CurrentLine->WriteFd())))
      term.Disconnect();
  }
  return Sys.CurrentLine != nullptr;
}

void FossilFlushOutput() {
  if (Sys.CurrentLine) Sys.CurrentLine->FlushOutput();
}

namespace {
// About five seconds of time slices.
constexpr std::uint32_t kDisarmedGiveUp = 500;
}  // namespace

void FossilWriteBlock(std::uint16_t count, const std::uint8_t* data) {
  if (!Sys.CurrentLine) return;
  std::size_t pos = 0;
  std::uint32_t attempts = 0, waits = 0;
  do {
    if (++attempts > 1) {
      ReleaseTimeSliceForWrite();
      // There is no time-out: only the watch tick can end a write to a
      // caller who takes nothing. While the watch is disarmed it is itself
      // ending the call, and its notice would wait forever; it is dropped.
      if (++waits > kDisarmedGiveUp && !Input.WatchArmed) return;
    }
    if (attempts == 25) {
      attempts = 1;
      if (Host.HostFilesLoaded) WatchTick();
    }
    // The tick may have ended the session's line (local mode after a carrier loss).
    if (!Sys.CurrentLine) return;
    pos += Sys.CurrentLine->Write({data + pos, count - pos});
  } while (pos < count);
}

void FossilSetDtr(bool raise) {
  if (Sys.CurrentLine) Sys.CurrentLine->SetDtr(raise);
}

bool FossilCarrier() { return Sys.CurrentLine && Sys.CurrentLine->Carrier(); }

bool FossilInputReady() { return Sys.CurrentLine && Sys.CurrentLine->InputReady(); }

std::uint8_t FossilReadChar() {
  if (!Sys.CurrentLine) return 0;
  const int c = Sys.CurrentLine->Read();
  return static_cast<std::uint8_t>(c < 0 ? 0 : c);
}

void FossilPurgeOutput() {
  if (Session.LocalMode) return;
  if (Sys.CurrentLine) Sys.CurrentLine->PurgeOutput();
}

void FossilPurgeInput() {
  if (Sys.CurrentLine) Sys.CurrentLine->PurgeInput();
}

void OpenFossil() {
  if (Session.LocalMode) {
    FossilInit(0);
    return;
  }
  if (FossilInit(static_cast<std::uint8_t>(Session.ComPort))) return;
  LocalScreen.WriteText("\xFE Error initing fossil\r\n");
  DelayAnyKey(150);
  CloseSession();
  KitExit(0);
}
