// The caller's line on Linux: an inherited descriptor (fd:N), an inherited
// socket that speaks telnet (telnet:N), the door's standard input and output
// (stdio), or a serial device or pty (a path).
#pragma once

#include <memory>

#include "platform/platform.h"

namespace dudazir {

std::unique_ptr<LineOpener> MakeLineOpener();

}  // namespace dudazir
