// The session codes by group, each with the source of its value.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include <dudazir/short_string.h>

namespace dudazir {

struct SessionCode {
  std::string_view name;  // "@NAME": the code without its closing "@"
  ShortString (*value)();
};

// The codes whose name begins with "@" and letter, worked through only when
// that prefix stands in the text; letter 0 marks codes looked for in every text.
struct CodeGroup {
  char letter;
  std::span<const SessionCode> codes;
};

// Every group in the order the expander works through them.
extern const std::span<const CodeGroup> kSessionGroups;

// The caller's daily download limit in KB for the session speed: the word of
// LimitsEntry chosen by the low 16 bits of SessionSpeed.
std::uint16_t SpeedBandLimit();
// The offset of that word in LimitsEntry.
int SpeedBandOffset(std::uint16_t speed);

// a div b, ".", a mod b in two characters, ":1"; a divisor of 0 counts as 1.
ShortString RatioText(std::int32_t dividend, std::int32_t divisor);

}  // namespace dudazir
