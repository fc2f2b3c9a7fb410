// The end of a session: node activity, the record written back, the exit.
#pragma once

#include <cstdint>
#include <string_view>

void WriteNodeActivity(std::string_view text);
void CloseSession();
[[noreturn]] void KitExit(std::uint8_t code);
// Ends the program: the local screen is shown a last time, then the platform ends it.
[[noreturn]] void EndProgram(int code);
// A failed file operation with no test of its own: "Runtime error N" on the
// local screen, exit code N, nothing written back.
[[noreturn]] void RuntimeError(int code);
// The same for a file the door needs and cannot make or write (MOXRUN.CFG
// in a directory it may not write): the line goes on to say which file and
// why ("Runtime error 5: cannot create C:\RA\MOXRUN.CFG, access denied"),
// and the sysop is told as TellSysop does.
[[noreturn]] void RuntimeErrorFor(int code, std::string_view doing, std::string_view file);
// Tells the sysop one line: on the local screen, on standard error when no
// terminal shows that screen (never when standard error is the caller's
// line), and in the host's log where one is configured.
void TellSysop(std::string_view text);
