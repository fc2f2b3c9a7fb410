#include <algorithm>
#include <cstdint>
#include <limits>

#include "kit/drivers/dos_services.h"
#include "kit/input/time_keeping.h"
#include "kit/output/emit_text.h"
#include "kit/state/kit_state.h"
#include "util/random.h"
#include "util/string_helpers.h"
#include "viewer/viewer.h"

namespace moxnews {

namespace {

using Style = ShortString (*)(std::string_view);

ShortString Unchanged(std::string_view text) { return ShortString(text); }

// The styles "/RD" draws from, by the number drawn.
constexpr Style kRandomStyles[6] = {Unchanged, VowelLowerStyle, VowelUpperStyle, FixedMixStyle, UpperCase, LowerCase};

struct LastParamStyle {
  std::string_view prefix;
  Style style;
};
// Tested in this order, each applied when the last parameter begins with it.
constexpr LastParamStyle kLastParamStyles[] = {
    {"/E", VowelLowerStyle}, {"/R", VowelUpperStyle}, {"/F", FixedMixStyle}, {"/U", UpperCase}, {"/L", LowerCase}};

constexpr std::int32_t kFadeColours[4] = {8, 7, 15, 15};

// A 16-bit screen position from a wider computation, wrapping as a 16-bit
// register would; the renderers keep the cursor on the screen.
std::int16_t To16(std::int64_t value) { return static_cast<std::int16_t>(value); }

std::int32_t Saturate32(std::int64_t value) {
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(value, std::numeric_limits<std::int32_t>::min(),
                                                            std::numeric_limits<std::int32_t>::max()));
}

}  // namespace

void ApplyLineStyles() {
  ShortString& line = Viewer.CurrentLine;
  for (const ShortString& param : Program.Params) {
    if (!UpperCase(param.view()).StartsWith("/RD")) continue;
    // Reseeded for every line: lines within one clock tick get the same draw.
    Randomize();
    line = kRandomStyles[RandomNumber(6)](line.view());
  }
  if (Program.Params.empty()) return;
  const ShortString last = UpperCase(Program.Params.back().view());
  for (const LastParamStyle& s : kLastParamStyles)
    if (last.StartsWith(s.prefix)) line = s.style(line.view());
}

void ShowNewsLine(ShortString line, std::int32_t delay) {
  for (const std::int32_t colour : kFadeColours) {
    DelayAnyKey(delay);
    const std::int64_t row = std::int64_t{StrToNum(Viewer.TopRow.view())} + Viewer.LineCounter;
    const std::int64_t column =
        std::int64_t{StrToNum(Viewer.CentreColumn.view())} - static_cast<std::int64_t>(line.size() / 2);
    GotoRowCol(To16(row), To16(column));
    if (line.front() == '~') line.Clear();
    WriteColour(0, colour, 0, line.view());
  }
  DelayAnyKey(Saturate32(std::int64_t{StrToNum(Viewer.StepDelay.view())} * delay));
}

}  // namespace moxnews
