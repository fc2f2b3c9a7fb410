// Carrier loss and hang-up.
#pragma once

#include <cstdint>

#include "platform/signals.h"

namespace dudazir {

bool CheckCarrier();
// Ends the call: the session's hang-up (the sysop's Alt-H, the watch's
// limits): DTR dropped, the modem told, the session's end.
[[noreturn]] void HangUp(std::uint16_t first, std::uint16_t second);
// Arms or disarms the watch's limits (a notice being shown, a field edited).
void ArmWatch(bool armed);
void StuffKey(std::uint8_t ch, std::uint8_t scan);
// The carrier-loss path for a SIGHUP or SIGTERM that has arrived (unless
// that path already runs), which ends the program in local mode too.
void ActOnStopSignal();
// Acts on a SIGHUP or SIGTERM that has arrived (inline: asked at every key
// and output).
inline void ServiceSignals() {
  if (StopSignalPending()) ActOnStopSignal();
}

}  // namespace dudazir
