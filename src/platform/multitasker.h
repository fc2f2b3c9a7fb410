// The environment the door runs under, and giving time back while waiting.
#pragma once

void DetectMultitasker();
// Blocks for a few milliseconds, waking at once on input from either side.
void ReleaseTimeSlice();
// The same for at most maxMs (0: only what is due, no sleep).
void ReleaseTimeSliceFor(int maxMs);
// The same, waking when the line can take more output.
void ReleaseTimeSliceForWrite();
