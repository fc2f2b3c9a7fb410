// Code page 437 as Unicode, for showing the local screen's cells on a
// Unicode terminal and for taking the sysop's typed characters back.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace dudazir {

// The glyph of a code page 437 byte. The control range 1-31 and 127 give
// their pictures (smiley, arrows, house), never a control character; 0 is a blank.
char32_t Cp437ToUnicode(std::uint8_t ch);
// The code page 437 byte showing a code point, or -1 when it has none.
// Code points below 128 give themselves (control characters included).
int UnicodeToCp437(char32_t cp);
// Appends the UTF-8 of a code point of the Basic Multilingual Plane.
void AppendUtf8(std::string& out, char32_t cp);
// Code page 437 text as the UTF-8 of its glyphs: no byte of it a control.
std::string Cp437ToUtf8(std::string_view text);

}  // namespace dudazir
