// The environment the door runs under, and giving time back while waiting.
#pragma once

namespace dudazir {

void DetectMultitasker();
// What ends a time slice early besides its time.
enum class WakeOn {
  kNothing,   // a fixed pause: input waits for whoever reads it
  kLine,      // input from the caller
  kAnyInput,  // input from the caller or the sysop
};
// Blocks for a few milliseconds (the retry loops' pause).
void ReleaseTimeSlice();
// Blocks for at most maxMs (0: only what is due, no sleep), waking at once on
// the input that ends the caller's wait. A side that does not end the wait is
// left out, so unread input there cannot turn the wait into a spin.
void ReleaseTimeSliceFor(int maxMs, WakeOn wake);
// The same, waking when the line can take more output.
void ReleaseTimeSliceForWrite();

}  // namespace dudazir
