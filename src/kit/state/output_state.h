// The caller's colour state as the output pipeline believes it.
#pragma once

#include <cstdint>

#include <dudazir/short_string.h>

namespace dudazir {

struct OutputState {
  bool MacrosEnabled = true;    // session-value macros expanded by EmitText
  std::int16_t CurrentFg = -1;  // the caller's foreground 0-15; -1 unknown
  std::int16_t CurrentBg = -1;  // the caller's background nibble 0-15 (blink as 8); -1 unknown
  // The screen file the sysop was last told cannot be shown: told once while
  // the same one goes on missing, not at every page of a door.
  ShortString LastMissingScreen;
};

}  // namespace dudazir
