// The sysop's hot keys.
#pragma once

#include <cstdint>

namespace dudazir {

// Reads one local key and carries out hot keys; 2 after a hot key.
std::int32_t SysopKey();

}  // namespace dudazir
