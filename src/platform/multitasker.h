// The environment the door runs under, and giving time back while waiting.
#pragma once

void DetectMultitasker();
// Blocks for a few milliseconds, waking at once on input from either side.
void ReleaseTimeSlice();
// The same, waking when the line can take more output.
void ReleaseTimeSliceForWrite();
