// "@X" colour codes and the measures of texts that hold them.
#pragma once

#include <cstdint>
#include <string_view>

#include <dudazir/short_string.h>
// DrawTitleBar is declared in the public header.
#include <dudazir/colours.h>

namespace dudazir {

// Turns every "@Xbf" code of text into the shortest SGR change from the
// caller's present colours (CurrentFg/CurrentBg), updating them as it goes.
void TranslateColourCodes(ShortString& text);

std::int32_t CountOccurrences(std::string_view text, std::string_view pattern);
ShortString PadVisible(std::string_view text, int width);

}  // namespace dudazir
