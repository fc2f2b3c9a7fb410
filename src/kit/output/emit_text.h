// The output pipeline: every text the door shows goes through EmitText, which
// expands it, sends it to the caller and draws it on the local screen.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include <dudazir/short_string.h>
// EmitText and the operations that build ANSI sequences are declared in the
// public header.
#include <dudazir/output.h>

namespace dudazir {

// SGR parameter texts for the PC colours.
extern const std::array<std::string_view, 16> ForegroundSgr;
extern const std::array<std::string_view, 8> BackgroundSgr;

// Gives the local renderer what it needs of the output stage (a VT clears the
// caller's screen too); KitInit calls it.
void InstallOutputStage();
// What expands a text's @-codes and colour codes before it is sent (the
// macro expander, src/kit/macros/); installed once at start. Without it a
// text is sent as it stands. `triggers` are the bytes without which the
// expander gives a text back as it stands (cut to 255): a text holding none
// of them is sent without passing through it. None given: every text does.
void SetTextExpander(ShortString (*expand)(std::string_view text), std::string_view triggers = {});
// Turns the expansion of session-value macros on or off; returns what it was.
bool SetMacroExpansion(bool on);

}  // namespace dudazir
