// What a program once asked DOS for: the time of day, free disk space,
// deleting a file, a seed from the timer.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/platform.h"

// SecondsOfDay is declared in the public header.
#include <dudazir/time.h>

namespace dudazir {

// Hundredths of a second since midnight.
std::int32_t ClockHundredths();

// The free bytes of the drives C: to W: that exist, summed in 32 signed bits.
std::int32_t FreeSpaceOfDrives();

// Deletes a file after making it writable; 0 when deleted, else the DOS
// error (2 when there is no such file). Nothing is reported.
std::uint16_t DeleteFile(std::string_view name);

// What a retried open does between two attempts.
enum class RetryPause {
  kNone,   // tries again at once
  kPause,  // pauses briefly first (PauseBriefly)
};

// Opens a file in up to `attempts` tries. Only a failure that may pass (the
// file held by another program for now) is tried again; any other failure
// (no such file, a directory, no access) ends at once, and so does a stop
// signal (the BBS ending the node), whose end the next watch tick carries
// out. A handle that is not open sets error.
FileHandle OpenRetrying(std::string_view dosPath, OpenMode mode, int attempts, RetryPause pause, int& error);

// Reseeds the shared generator from the clock.
void Randomize();

}  // namespace dudazir
