#include "kit/door/kit_init.h"

#include <cstdint>
#include <memory>

#include <dudazir/hooks.h>

#include "kit/console/chat.h"
#include "kit/console/console_server.h"
#include "kit/console/hot_keys.h"
#include "kit/console/status_line.h"
#include "kit/drivers/links.h"
#include "kit/drivers/local_screen.h"
#include "kit/drivers/waits.h"
#include "kit/input/keys.h"
#include "kit/input/links.h"
#include "kit/macros/macros.h"
#include "kit/output/emit_text.h"
#include "kit/output/text_file.h"
#include "kit/session/session_end.h"
#include "kit/session/sysop_notice.h"
#include "kit/state/kit_state.h"
#include "platform/real_platform.h"

namespace dudazir {

namespace {

void DrawStatusPage() { DrawStatusLine(Host.Record.U8(ExitInfo::status_line)); }

bool ConsoleAttached() { return AttachedConsoles() > 0; }

HookTable DefaultHooks() {
  HookTable hooks;
  hooks.OnUserEdit = [] {};
  hooks.OnChat = [] { Chat(); };
  hooks.BeforeRun = [] {};
  hooks.BeforeExit = [] {};
  hooks.OnHelp = [] { ShowHelp(); };
  hooks.OnCarrierLost = [] {};
  hooks.OnIdle = [] {};
  hooks.OnWho = [](std::int16_t) {};
  return hooks;
}

// A fresh state built where the old one stood, not beside it: the state runs
// to tens of kilobytes, and a temporary would keep as many pages of the
// stack resident for the rest of the run. A state that cannot be built (no
// memory for its first buffers) ends the program, as an assignment whose
// temporary could not be built would.
void RebuildKitState() noexcept {
  std::destroy_at(&detail::kit);
  std::construct_at(&detail::kit);
}

}  // namespace

void WireKit() {
  DriverLinks drivers;
  drivers.watchTick = &WatchTick;
  drivers.watchTickNow = &WatchTickNow;
  drivers.consoleWaitFds = &ConsoleWaitFds;
  drivers.serveConsoles = &ServeConsoles;
  drivers.startConsoles = &StartConsoleServer;
  drivers.atProgramEnd = &StopConsoleServer;
  SetDriverLinks(drivers);

  InputLinks input;
  input.timeUp = &TimeLimitReached;
  input.inactive = &InactivityReached;
  input.callerGone = &CallerGone;
  input.afterCarrierLoss = &AfterCarrierLoss;
  input.hangUp = &HangUpCall;
  input.statusLine = &DrawStatusPage;
  input.sysopKey = &SysopKey;
  input.consoleKeyReady = &ConsoleKeyReady;
  input.readConsoleKey = &ReadConsoleKey;
  input.terminalKeyRead = &NoteTerminalKey;
  input.consolePresent = &ConsoleAttached;
  SetInputLinks(input);

  SetTextExpander(&ExpandMacros, ExpansionTriggers());
  SetScreenMissingLog(&LogForSysop);
  InstallOutputStage();
}

void ResetKitState() {
  // The consoles' connections are closed first: their screens are not part
  // of the state below.
  StopConsoleServer();
  RebuildKitState();
  DoorHooks() = DefaultHooks();
  WireKit();
}

void KitInit() {
  ResetKitState();
  FindRunningSystem();
}

void StartDoor(int argc, char** argv) {
  InstallRealPlatform();
  SetProgramParams(argc, argv);
  KitInit();
}

}  // namespace dudazir
