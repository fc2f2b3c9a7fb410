// Keys from both sides and the watch.
#pragma once

#include <cstdint>

void WatchTick();
bool LocalKeyReady();
std::uint8_t ReadLocalKey();
bool RemoteKeyReady();
std::uint8_t RemoteReadKey();
std::int32_t GetKey();
