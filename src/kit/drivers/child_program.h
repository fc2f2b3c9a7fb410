// Child programs started for the door: nothing is swapped out on Linux, the
// child is started directly and waited for.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/platform.h"

namespace dudazir {

// Runs a command line (see RunCommand) with the caller's line handed on when
// a child may inherit it. Status: 0x00nn exit code nn; 0x01nn/0x02nn ended by
// a signal nn; 0x03nn not started, nn the DOS error.
std::uint16_t RunChildProgram(std::string_view command);
// The same with the child on a pseudo-terminal relayed to a sysop console
// attached over the node's socket (null: as above).
std::uint16_t RunChildProgram(std::string_view command, ChildRelay* console);

}  // namespace dudazir
