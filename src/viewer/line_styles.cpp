#include <algorithm>
#include <cstdint>
#include <limits>

#include "kit/drivers/dos_services.h"
#include "kit/input/time_keeping.h"
#include "kit/macros/macros.h"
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

// How many characters from pos make one ANSI sequence: ESC "[", parameters
// and intermediates, a final byte (to the end of the text when it has none);
// ESC and one more character; 0 when no ESC stands there.
std::size_t EscapeLengthAt(std::string_view text, std::size_t pos) {
  if (text[pos] != '\x1b') return 0;
  if (pos + 1 >= text.size()) return 1;
  if (text[pos + 1] != '[') return 2;
  std::size_t end = pos + 2;
  while (end < text.size() && static_cast<unsigned char>(text[end]) >= 0x20 &&
         static_cast<unsigned char>(text[end]) <= 0x3F)
    ++end;
  return (end < text.size() ? end + 1 : end) - pos;
}

// The style applied to the line's text, and to none of its codes: an
// @-code's name and modifiers, a colour code's digits and an ANSI
// sequence's letters pass as they stand, or they would stop working and
// show as text ("@x0e" is no colour code).
ShortString Styled(Style style, std::string_view line) {
  ShortString out;
  std::size_t runStart = 0, pos = 0;
  auto flushRun = [&](std::size_t end) {
    if (end > runStart) out += style(line.substr(runStart, end - runStart));
  };
  while (pos < line.size()) {
    std::size_t code = EscapeLengthAt(line, pos);
    if (code == 0) code = CodeLengthAt(line, pos);
    if (code == 0) {
      ++pos;
      continue;
    }
    flushRun(pos);
    out += line.substr(pos, code);
    pos += code;
    runStart = pos;
  }
  flushRun(pos);
  return out;
}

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
    line = Styled(kRandomStyles[RandomNumber(6)], line.view());
  }
  if (Program.Params.empty()) return;
  const ShortString last = UpperCase(Program.Params.back().view());
  for (const LastParamStyle& s : kLastParamStyles)
    if (last.StartsWith(s.prefix)) line = Styled(s.style, line.view());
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
