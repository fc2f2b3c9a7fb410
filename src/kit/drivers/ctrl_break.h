// The sysop's Ctrl-Break (the terminal's interrupt).
#pragma once

#include "platform/signals.h"

namespace dudazir {

// "^C" and a new line on the local screen, exit code 255.
[[noreturn]] void ActOnBreak();
// Acts on a pending Ctrl-Break (inline: asked at every key and output).
inline void ServiceBreak() {
  if (TakeBreak()) ActOnBreak();
}

}  // namespace dudazir
