// Screens by the caller's terminal, paging, and the hot-key menu. The
// door-facing calls are declared in the public headers.
#pragma once

#include <dudazir/prompts.h>
#include <dudazir/screens.h>
#include <dudazir/short_string.h>

namespace dudazir {

// The file ShowScreen would show for `name`; false when there is none.
bool FindScreen(std::string_view name, std::string_view directory, ShortString& path);

// The lines of a screenful: the caller's rows less the prompt's.
int PageLines();

}  // namespace dudazir
