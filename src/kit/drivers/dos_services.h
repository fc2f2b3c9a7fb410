// What a program once asked DOS for: the time of day, free disk space,
// deleting a file, a seed from the timer.
#pragma once

#include <cstdint>
#include <string_view>

// SecondsOfDay is declared in the public header.
#include <dudazir/time.h>

// The free bytes of the drives C: to W: that exist, summed in 32 signed bits.
std::int32_t TotalFreeSpace();

// Deletes a file after making it writable; 0 when deleted, else the DOS
// error (2 when there is no such file). Nothing is reported.
std::uint16_t DeleteFile(std::string_view name);

// Reseeds the shared generator from the clock.
void Randomize();
