// The sysop's terminal: DUDAZIR_CONSOLE names one (a tty path, or "none");
// otherwise the door's own terminal when it is not the line; otherwise none.
#pragma once

#include <memory>

#include "platform/platform.h"

std::unique_ptr<Terminal> MakeConsoleTerminal();
// A terminal that shows nothing and has no keys.
std::unique_ptr<Terminal> MakeHeadlessTerminal();
