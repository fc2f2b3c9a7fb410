#include "kit/drivers/caller_line.h"

#include "kit/drivers/line_stack.h"
#include "kit/drivers/waits.h"
#include "kit/state/kit_state.h"

namespace dudazir {

bool OpenLineForPort(std::uint8_t port) {
  // Port 0 is local mode: no line is opened and every later call finds none.
  if (port == 0) {
    OwnSys().CurrentLine.reset();
    return true;
  }
  // Opened again after a child program or a reread of the host files: the
  // line already open stays, as the driver stayed resident, in the mode the
  // door keeps it in, whatever a child did to it.
  if (Sys.CurrentLine) Sys.CurrentLine->Reclaim();
  if (!Sys.CurrentLine) {
    OwnSys().CurrentLine =
        Session.LineName.empty() ? Plat().lines->Open(port) : Plat().lines->OpenNamed(Session.LineName.view());
    // However the line was named, the sysop's terminal is never the caller's:
    // the sysop's screen would be drawn there and the caller's bytes read as
    // sysop keys. The door goes on headless instead.
    Terminal& term = *Plat().terminal;
    if (Sys.CurrentLine && (term.IsDeviceOf(Sys.CurrentLine->Fd()) || term.IsDeviceOf(Sys.CurrentLine->WriteFd())))
      term.Disconnect();
    if (Sys.CurrentLine) StackOpened();
  }
  return Sys.CurrentLine != nullptr;
}

void DrainLineOutput() {
  if (!Sys.CurrentLine) return;
  FlushLineOutput();
  // A caller who took nothing of the ending's last output will not take
  // what the kernel holds for him either.
  if (Sys.CurrentLine && !Sys.Stack.gaveUp) Sys.CurrentLine->FlushOutput();
}

void WriteLineBlock(std::uint16_t count, const std::uint8_t* data) {
  if (!Sys.CurrentLine) return;
  StackWrite(data, count);
}

void SetLineDtr(bool raise) {
  if (!Sys.CurrentLine) return;
  // What was gathered goes before the line drops, as it would have left a
  // driver that sent every string at once.
  if (!raise) FlushLineOutput();
  if (Sys.CurrentLine) Sys.CurrentLine->SetDtr(raise);
}

bool LineCarrier() { return StackCarrier(); }

bool LineInputReady() { return StackInputReady(); }

std::uint8_t ReadLineByte() { return StackRead(); }

void UnreadLineByte(std::uint8_t b) {
  if (Sys.CurrentLine) StackUnread(b);
}

void PurgeLineOutput() {
  if (Session.LocalMode) return;
  if (!Sys.CurrentLine) return;
  // Only what the line itself holds is purged. The gathered bytes are the
  // strings the door already sent, which a socket line never took back:
  // they go first, so that purging loses nothing the caller saw before.
  FlushLineOutput();
  if (Sys.CurrentLine) Sys.CurrentLine->PurgeOutput();
}

void PurgeLineInput() { StackPurgeInput(); }

}  // namespace dudazir
