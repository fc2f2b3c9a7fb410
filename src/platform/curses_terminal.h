// The sysop's terminal: DUDAZIR_CONSOLE names one (a tty path, or "none");
// otherwise the door's own terminal when it is not the line; otherwise none.
// A terminal is set up only when it is first used, so that one the drop
// file turns out to name as the line can be given up (Disconnect) untouched.
#pragma once

#include <memory>
#include <string>

#include "platform/platform.h"

namespace dudazir {

std::unique_ptr<Terminal> MakeConsoleTerminal();
// A terminal that shows nothing and has no keys.
std::unique_ptr<Terminal> MakeHeadlessTerminal();
// A curses terminal on an open tty (inFd for keys, outFd for drawing) of the
// given terminfo type (empty: $TERM); null when curses cannot drive it. The
// descriptors stay the caller's.
std::unique_ptr<Terminal> MakeCursesTerminal(int inFd, int outFd, const std::string& termType = {});

// Whether a terminal descriptor may be the caller's line: a line setting of
// any port (DUDAZIR_LINE, DUDAZIR_LINE<n>) names the same device, or names
// something whose device cannot be told, or (with no DUDAZIR_LINE) it is a
// serial port. The sysop's screen is never drawn on such a terminal.
bool MayBeTheLine(int fd);

}  // namespace dudazir
