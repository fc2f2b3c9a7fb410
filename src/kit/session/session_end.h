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
