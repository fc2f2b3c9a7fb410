// The PC colours, and the title bar. In any text sent with EmitText the
// code "@X" and two hexadecimal digits, background first, sets the colours:
// "@X1E" is yellow on blue, "@X0F" bright white on black.
#pragma once

#include <string_view>

namespace dudazir {

namespace PcColour {
inline constexpr int kBlack = 0, kBlue = 1, kGreen = 2, kCyan = 3, kRed = 4, kMagenta = 5, kBrown = 6;
inline constexpr int kLightGrey = 7, kDarkGrey = 8, kLightBlue = 9, kLightGreen = 10, kLightCyan = 11;
inline constexpr int kLightRed = 12, kLightMagenta = 13, kYellow = 14, kWhite = 15;
}  // namespace PcColour

// A title in bright white, centred, and a dark grey rule of `fill`
// characters on `row`: style 0 puts the title on the row above the rule,
// 1 in the rule's gap, 2 on the row below. The cursor ends on the row after
// the rule (style 2: the row before it). Both screens.
void DrawTitleBar(int row, int style, std::string_view title, char fill);

}  // namespace dudazir
