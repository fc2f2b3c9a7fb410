// The @-code language: "@USERFIRST@", "@TIMELEFT@", "@SYSDATE@", "@BOARDNAME@"
// and the others stand for session values in every text EmitText sends; a
// code may carry modifiers for its width and alignment. docs/sysop-guide.md
// lists them.
#pragma once

#include <string_view>

#include <dudazir/short_string.h>

namespace dudazir {

// A text with every code expanded, as EmitText would send it.
ShortString ExpandMacros(std::string_view text);
// The text as it stands, for EmitText: nothing in it is taken for an @-code
// or a colour code, and an ESC shows as "^[" (never the start of a terminal
// sequence). Use it for what callers typed and other nodes wrote.
ShortString LiteralText(std::string_view text);

}  // namespace dudazir
