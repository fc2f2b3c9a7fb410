// Key input, the watch and the time account.
#pragma once

#include <cstdint>

namespace dudazir {

struct InputState {
  std::uint32_t TickCount = 0;  // WatchTick calls since the watch body last ran
  bool WatchArmed = true;
  std::int32_t LastActivity = 0;  // seconds since midnight of the last key
  std::int32_t IdleSeconds = 0;
  bool LastKeyLocal = false;
  bool LocalKeysFirst = true;
  bool CarrierLost = false;
  bool HaltOnCarrierLoss = true;
  int PendingScan = -1;        // scan code of an extended local key still to be read
  bool InCarrierLoss = false;  // the carrier-loss path is running
};

}  // namespace dudazir
