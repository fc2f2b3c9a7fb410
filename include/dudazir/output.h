// Output to the caller and the local screen. Every text goes through
// EmitText: its @-codes and "@X" colour codes are expanded, the bytes go to
// the caller's line and are drawn on the sysop's copy of the screen, and
// the watch (time limit, inactivity, carrier) has its tick. A text is at
// most 255 bytes of code page 437, before and after expansion.
#pragma once

#include <cstdint>
#include <string_view>

namespace dudazir {

void EmitText(std::string_view text);
// Sets the colours (PC colours, dudazir/colours.h) with the shortest ANSI
// change from the caller's present ones, then EmitText(text). The third
// number is not used.
void WriteColour(std::int32_t background, std::int32_t foreground, std::int32_t third, std::string_view text);
// WriteColour of text and a line end (CR LF).
void WriteLineColour(std::int32_t background, std::int32_t foreground, std::int32_t third, std::string_view text);
// WriteColour of no text: only the colour change.
void SetColour(std::int32_t background, std::int32_t foreground, std::int32_t third);
// Clears both screens and resets the colours.
void ClearScreen();
// Moves the cursor of both screens (1-based).
void GotoRowCol(std::int16_t row, std::int16_t column);

}  // namespace dudazir
