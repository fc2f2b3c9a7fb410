// The output pipeline: every text the door shows goes through EmitText, which
// expands it, sends it to the caller and draws it on the local screen.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "util/short_string.h"

// SGR parameter texts for the PC colours.
extern const std::array<std::string_view, 16> ForegroundSgr;
extern const std::array<std::string_view, 8> BackgroundSgr;

void EmitText(std::string_view text);
// Gives the local renderer what it needs of the output stage (a VT clears the
// caller's screen too); KitInit calls it.
void InstallOutputStage();
void WriteColour(std::int32_t background, std::int32_t foreground, std::int32_t third, std::string_view text);
void WriteLineColour(std::int32_t background, std::int32_t foreground, std::int32_t third, std::string_view text);
void SetColour(std::int32_t background, std::int32_t foreground, std::int32_t third);
void ClearScreen();
void GotoRowCol(std::int16_t row, std::int16_t column);
