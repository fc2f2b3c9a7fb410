// Asking the caller: InputLine, EditField, AskChoice (ShowMenu is with the
// screens). The door-facing calls are declared in the public header.
#pragma once

#include <string_view>

#include <dudazir/prompts.h>

namespace dudazir {

// Whether a key code is one of `keys`, letters in either case: the key as
// `keys` has it, else 0.
char ChoiceFor(std::int32_t key, std::string_view keys);

}  // namespace dudazir
