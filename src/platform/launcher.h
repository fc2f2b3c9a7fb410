// Starts child programs and waits for them.
#pragma once

#include <cstdint>
#include <string_view>

#include "util/short_string.h"

std::uint16_t SpawnSwapped(std::string_view command);
ShortString NthWord(std::string_view text, int n);
