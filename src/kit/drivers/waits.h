// Every wait of the kit, each a poll of the line, the sysop's terminal and
// the consoles attached to the node; and the system the door runs on.
#pragma once

namespace dudazir {

// Notes the system the door runs on for the status line: environment code 0,
// the system's name ("Linux") and its kernel's version.
void FindRunningSystem();
// What ends a wait early besides its time.
enum class WakeOn {
  kNothing,   // a fixed pause: input waits for whoever reads it
  kLine,      // input from the caller
  kAnyInput,  // input from the caller or the sysop
};
// Blocks for a few milliseconds (the retry loops' pause).
void PauseBriefly();
// Blocks for at most maxMs (0: only what is due, no sleep), waking at once on
// the input that ends the caller's wait. A side that does not end the wait is
// left out, so unread input there cannot turn the wait into a spin.
void WaitForInput(int maxMs, WakeOn wake);
// The same, waking when the line can take more output.
void WaitForLineRoom();

}  // namespace dudazir
