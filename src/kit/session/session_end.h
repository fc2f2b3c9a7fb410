// The end of a session: node activity, the record written back, the exit.
#pragma once

#include <cstdint>
#include <string_view>

// WriteNodeActivity, CloseSession, KitExit and EndProgram are declared in the
// public header.
#include <dudazir/session.h>

// A failed file operation with no test of its own: "Runtime error N" on the
// local screen, exit code N, nothing written back.
[[noreturn]] void RuntimeError(int code);
