// Carrier loss and hang-up.
#pragma once

#include <cstdint>

namespace dudazir {

bool CheckCarrier();
[[noreturn]] void HangUp(std::uint16_t first, std::uint16_t second);
void StuffKey(std::uint8_t ch, std::uint8_t scan);
// Acts on a SIGHUP or SIGTERM that has arrived: the carrier-loss path, which
// ends the program in local mode too.
void ServiceSignals();

}  // namespace dudazir
