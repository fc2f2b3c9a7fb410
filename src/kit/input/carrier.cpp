#include "kit/input/carrier.h"

#include <string_view>

#include "kit/drivers/driver_state.h"
#include "kit/drivers/fossil.h"
#include "kit/drivers/line_stack.h"
#include "kit/input/input_state.h"
#include "kit/input/keys.h"
#include "kit/input/time_keeping.h"
#include "kit/output/emit_text.h"
#include "kit/screen/cell_model.h"
#include "kit/session/host_state.h"
#include "kit/session/session_end.h"
#include "kit/session/session_state.h"
#include "kit/session/sysop_notice.h"
#include "kit/session/system_log.h"
#include "platform/platform.h"
#include "platform/signals.h"
#include "util/formatting.h"
#include "util/string_helpers.h"

namespace dudazir {

namespace {

// Kept scrambled in the program; Unscramble makes it readable.
constexpr std::string_view kHangUpLog =
    "\xFD\xC6\x95\xC2\x8E\x90\xE4\xA5\xD4\xE5\xA0\xB9\xC8\xC0\xA9\x8B\xBC\xA0\x8B\xE8\xD3\xD5\xD8\xBA\x85\xA7\xA6"
    "\xF6\xF0\xD4\x85\xE2\x88";

void LocalLine(std::string_view label, std::string_view value = {}) {
  LocalScreen.WriteText("\xFE");
  LocalScreen.WriteText(label);
  LocalScreen.WriteText(value);
  LocalScreen.WriteText("\r\n");
}

// The caller is gone. Ends the program unless the door asked to go on
// without him (HaltOnCarrierLoss clear) and this is not a stop signal.
void CarrierGone(bool mustEnd) {
  // The hook or the node activity write may send text, whose carrier check
  // would come back here; the first pass finishes the job.
  if (Input.InCarrierLoss) return;
  Input.InCarrierLoss = true;
  WriteNodeActivity("MOX-DOOR, USER LOST CARRIER!");
  Session.Hooks.OnCarrierLost();
  Input.CarrierLost = true;
  if (!Input.HaltOnCarrierLoss && !mustEnd) {
    Session.LocalMode = true;
    Input.InCarrierLoss = false;
    return;
  }
  LocalScreen.LocalAttr = 0x0F;
  LocalScreen.ClrScr();
  LocalLine(" Error Carrier Lost");
  LocalLine(" Port ", NumToStr(Session.ComPort).view());
  LocalLine(" Speed ", NumToStr(Session.SessionSpeed).view());
  LocalLine(" Node ", NumToStr(Session.NodeNumber).view());
  KitExit(0);
}

}  // namespace

void ServiceSignals() {
  if (!StopSignalPending() || Input.InCarrierLoss) return;
  ClearPendingSignals();
  CarrierGone(/*mustEnd=*/true);
}

bool CheckCarrier() {
  ServiceSignals();
  const bool carrier = FossilCarrier();
  if (Session.LocalMode) return carrier;
  if (carrier) return true;
  // With no line opened yet there is no caller to lose.
  if (!Sys.CurrentLine) return false;
  CarrierGone(/*mustEnd=*/false);
  return false;
}

void HangUp(std::uint16_t first, std::uint16_t second) {
  const bool announced = first == 0 && second == 0;
  StackEnding(true);
  if (announced) WriteLog(Unscramble(kHangUpLog).view());
  if (Session.LocalMode) {
    if (Host.HostFilesLoaded) {
      CloseSession();
      while (LocalKeyReady()) ReadLocalKey();
      if (announced) {
        LocalScreen.ClrScr();
        LocalScreen.WriteText("ALT-H STUFFED IN KEYBOARD BUFFER\r\n");
        LocalScreen.WriteText("THIS MAY NOT WORK ON EVERY PC/RA VERSION\r\n");
        DelayFixed(3);
      }
      StuffKey(0, 0x23);  // Alt-H, for the host once the door has ended
    }
    KitExit(0);
  }
  FossilPurgeInput();
  FossilPurgeOutput();
  // A line the host relays is let go as any other, but the caller stays
  // with the host: only the door ends. Said before the line goes, since
  // standard error may be that line (a pty the host relays).
  const bool relayed = Sys.Stack.traits.relayed;
  if (relayed)
    TellSysop("\xFE Hang-up on node " + std::to_string(Session.NodeNumber) +
              ": the door ends; the host relays this line and keeps the caller");
  // DTR down for 0.8 seconds. On a line with no modem behind it (a socket,
  // stdio, a pty) this lets the connection go, so the loop below is skipped.
  FossilSetDtr(false);
  if (relayed && !FossilCarrier()) {
    LocalScreen.LocalAttr = 0x0F;
    LocalScreen.ClrScr();
    LocalLine(" Hang-up: the door has ended");
    LocalLine(" The host relays this line and keeps the caller");
  }
  DelayFixed(80);
  FossilSetDtr(true);
  if (FossilCarrier()) {
    // Each string sent ends with a carrier check, which ends the door
    // through the carrier-loss path once the modem has let the line go.
    for (int pass = 0; pass < 19; ++pass) {
      FossilPurgeInput();
      FossilPurgeOutput();
      DelayFixed(50);
      EmitText("+++");
      DelayFixed(150);
      EmitText("ATH0\r\n");
      DelayFixed(150);
    }
  }
  KitExit(0);
}

void StuffKey(std::uint8_t ch, std::uint8_t scan) { Plat().terminal->StuffKey(ch, scan); }

}  // namespace dudazir
