// How the program ends, whichever way: the last output to the caller, the
// local screen shown a last time, the consoles told, the exit code.
#pragma once

#include <string_view>

// EndProgram is declared in the public header.
#include <dudazir/session.h>

namespace dudazir {

// A failed file operation with no test of its own: "Runtime error N" on the
// local screen, exit code N, nothing written back.
[[noreturn]] void RuntimeError(int code);

// The local screen shows what the caller of TellSysop drew there; a node with
// no sysop terminal has nobody looking at that screen, so the same line goes
// to the door's standard error too (never when that is the caller's line).
void TellSysop(std::string_view line);

// The line on the door's standard error, also on a node whose sysop
// terminal shows the local screen, where standard error goes elsewhere (a
// file); never when standard error is the sysop's terminal or the caller's line.
void NoticeOnStandardError(std::string_view line);

// The program-end slot of the drivers' links (links.cpp).
void RunProgramEndLink();

}  // namespace dudazir
