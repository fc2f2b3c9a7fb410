// The end of a session: node activity, the record written back, the exit.
#pragma once

#include <cstdint>
#include <string_view>

// WriteNodeActivity, CloseSession, KitExit and EndProgram are declared in the
// public header.
#include <dudazir/session.h>

namespace dudazir {

// A failed file operation with no test of its own: "Runtime error N" on the
// local screen, exit code N, nothing written back.
[[noreturn]] void RuntimeError(int code);
// The same for a file the door needs and cannot make or write (MOXRUN.CFG
// in a directory it may not write): the line goes on to say which file and
// why ("Runtime error 5: cannot create C:\RA\MOXRUN.CFG, access denied"),
// told to the sysop where no terminal shows the screen, and logged in the
// host's log (TellSysop, LogForSysop).
[[noreturn]] void RuntimeErrorFor(int code, std::string_view doing, std::string_view file);

}  // namespace dudazir
