// Keys from both sides and the watch.
#pragma once

#include <cstdint>

// The watch: every output string and every key poll passes here. It may draw
// row 25, run the idle hook, end the call (time limit, inactivity, carrier)
// or end the program.
void WatchTick();
// The watch body at once, as on the 50th tick (a write stalled on a caller
// who takes nothing keeps the watch's pace this way).
void WatchTickNow();
bool LocalKeyReady();
std::uint8_t ReadLocalKey();
bool RemoteKeyReady();
std::uint8_t RemoteReadKey();
std::int32_t GetKey();
