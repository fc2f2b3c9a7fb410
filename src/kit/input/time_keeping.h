// The clock, the caller's time account and the three delays.
#pragma once

#include <cstdint>

// The caller's time, the delays, GetTimeOfDay and ElapsedSeconds (the kit's
// one rule for time across midnight) are declared in the public header.
#include <dudazir/time.h>
#include "kit/drivers/dos_services.h"

namespace dudazir {}  // namespace dudazir
