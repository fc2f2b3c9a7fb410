// The caller's line on Linux: an inherited descriptor (fd:N), an inherited
// socket that speaks telnet (telnet:N), an inherited socket that speaks
// telnet when it is a network connection and carries plain bytes when it is a
// host's socket pair (socket:N, what DOOR32.SYS comm type 2 names), the
// door's standard input and output (stdio), a connection the door makes to a
// host that listens for it (tcp:HOST:PORT, telnet-tcp:HOST:PORT), or a serial
// device or pty (a path).
#pragma once

#include <memory>

#include "platform/platform.h"

namespace dudazir {

std::unique_ptr<LineOpener> MakeLineOpener();

}  // namespace dudazir
