// The sysop's Ctrl-Break (the terminal's interrupt).
#pragma once

namespace dudazir {

// Acts on a pending Ctrl-Break: "^C" and a new line on the local screen, exit code 255.
void ServiceBreak();

}  // namespace dudazir
