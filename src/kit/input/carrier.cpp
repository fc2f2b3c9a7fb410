#include "kit/input/carrier.h"

#include <string_view>

#include "kit/drivers/caller_line.h"
#include "kit/drivers/line_stack.h"
#include "kit/drivers/program_end.h"
#include "kit/input/keys.h"
#include "kit/input/links.h"
#include "kit/input/time_keeping.h"
#include "kit/state/kit_state.h"
#include "platform/platform.h"
#include "platform/signals.h"

namespace dudazir {

namespace {

// Wiring, not state: set once at start.
InputLinks Wired;

// The caller is gone. Ends the program unless the door asked to go on
// without him (HaltOnCarrierLoss clear) and this is not a stop signal.
void CarrierGone(bool mustEnd) {
  // The hook or the node activity write may send text, whose carrier check
  // would come back here; the first pass finishes the job.
  if (Input.InCarrierLoss) return;
  OwnInput().InCarrierLoss = true;
  if (Wired.callerGone) Wired.callerGone();
  OwnInput().CarrierLost = true;
  const bool goOn = !Input.HaltOnCarrierLoss && !mustEnd;
  if (Wired.afterCarrierLoss) Wired.afterCarrierLoss(goOn);
  if (goOn) {
    OwnInput().InCarrierLoss = false;
    return;
  }
  EndProgram(0);  // the session's end was not installed
}

}  // namespace

void SetInputLinks(const InputLinks& links) { Wired = links; }

const InputLinks& WiredInput() { return Wired; }

std::int32_t NextSysopKey() {
  if (Wired.sysopKey) return Wired.sysopKey();
  const std::uint8_t key = ReadLocalKey();
  return key == 0 ? KeyCode::kExtended + ReadLocalKey() : key;
}

void RefreshStatusLine() {
  if (Wired.statusLine) Wired.statusLine();
}

void HangUp(std::uint16_t first, std::uint16_t second) {
  if (Wired.hangUp) Wired.hangUp(first, second);
  // With nothing installed, the call ends as the program does.
  EndProgram(0);
}

void ArmWatch(bool armed) { OwnInput().WatchArmed = armed; }

void ActOnStopSignal() {
  if (!StopSignalPending() || Input.InCarrierLoss) return;
  ClearPendingSignals();
  CarrierGone(/*mustEnd=*/true);
}

bool CheckCarrier() {
  ServiceSignals();
  const bool carrier = LineCarrier();
  if (Session.LocalMode) return carrier;
  if (carrier) return true;
  // With no line opened yet there is no caller to lose.
  if (!Sys.CurrentLine) return false;
  CarrierGone(/*mustEnd=*/false);
  return false;
}

void StuffKey(std::uint8_t ch, std::uint8_t scan) { Plat().terminal->StuffKey(ch, scan); }

}  // namespace dudazir
