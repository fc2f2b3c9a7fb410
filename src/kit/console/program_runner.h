// Child programs started from the sysop's keys.
#pragma once

#include <string_view>

namespace dudazir {

void RunProgram(std::string_view command);

}  // namespace dudazir
