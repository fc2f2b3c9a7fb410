#include "platform/launcher.h"

std::uint16_t SpawnSwapped(std::string_view) { return 0x0300 | 2; }

ShortString NthWord(std::string_view text, int) { return ShortString(text); }
