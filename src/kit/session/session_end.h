// The end of a session: node activity, the record written back, the exit.
#pragma once

#include <cstdint>
#include <string_view>

// WriteNodeActivity, CloseSession, KitExit and EndProgram are declared in the
// public header.
#include <dudazir/session.h>
#include "kit/drivers/program_end.h"

namespace dudazir {

// The same for a file the door needs and cannot make or write (MOXRUN.CFG
// in a directory it may not write): the line goes on to say which file and
// why ("Runtime error 5: cannot create C:\RA\MOXRUN.CFG, access denied"),
// told to the sysop where no terminal shows the screen, and logged in the
// host's log (TellSysop, LogForSysop).
[[noreturn]] void RuntimeErrorFor(int code, std::string_view doing, std::string_view file);

// The session's side of the watch's ends, installed in the input links: the
// caller gone (the node activity line, the door's hook), then the session
// going on in local mode or ended with the carrier-loss screen; the call hung
// up (HangUp); the caller's time up (the sysop may answer the notice with
// Backspace for 30 more minutes); the caller idle past the limit.
void CallerGone();
void AfterCarrierLoss(bool goOn);
[[noreturn]] void HangUpCall(std::uint16_t first, std::uint16_t second);
void TimeLimitReached();
[[noreturn]] void InactivityReached();

}  // namespace dudazir
