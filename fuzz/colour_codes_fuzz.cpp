// Random texts through the colour-code translation: it ends, never holds
// more than 255 characters, leaves no code behind and keeps the colour state
// to colours it can send.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include <dudazir/short_string.h>
#include "fuzz_target.h"
#include "kit/output/colour_codes.h"
#include "kit/state/kit_state.h"
#include "support/test_state.h"

using namespace dudazir;

namespace {
void Check(bool ok) {
  if (!ok) std::abort();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  TestState().output = {};
  // The caller's colours before: unknown (-1) or any 0-15.
  TestState().output.CurrentFg = static_cast<std::int16_t>(data[0] % 17 - 1);
  TestState().output.CurrentBg = static_cast<std::int16_t>(data[1] % 17 - 1);
  const std::string_view bytes(reinterpret_cast<const char*>(data) + 2, size - 2);
  // Long inputs are taken a text (255 characters) at a time, as the pipeline gives them.
  for (std::size_t at = 0; at < bytes.size() || at == 0; at += ShortString::kMax) {
    ShortString text(bytes.substr(at, ShortString::kMax));
    const std::int16_t fgBefore = Output.CurrentFg, bgBefore = Output.CurrentBg;
    TranslateColourCodes(text);
    Check(text.size() <= ShortString::kMax);
    Check(!text.Contains("@X"));
    // Either untouched or a colour the tables can send (no blink background).
    Check(Output.CurrentFg == fgBefore || (Output.CurrentFg >= 0 && Output.CurrentFg <= 15));
    Check(Output.CurrentBg == bgBefore || (Output.CurrentBg >= 0 && Output.CurrentBg <= 7));
    if (bytes.empty()) break;
  }
  return 0;
}
