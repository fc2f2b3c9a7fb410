// The "@USERONk...@" codes: who is on the other nodes.
#pragma once

#include <string_view>

#include <dudazir/short_string.h>

namespace dudazir {

ShortString ExpandWhoIsOnline(std::string_view text);

}  // namespace dudazir
