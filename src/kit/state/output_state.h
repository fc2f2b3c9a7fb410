// The caller's colour state as the output pipeline believes it.
#pragma once

#include <cstdint>

namespace dudazir {

struct OutputState {
  bool MacrosEnabled = true;    // session-value macros expanded by EmitText
  std::int16_t CurrentFg = -1;  // the caller's foreground 0-15; -1 unknown
  std::int16_t CurrentBg = -1;  // the caller's background nibble 0-15 (blink as 8); -1 unknown
};

}  // namespace dudazir
