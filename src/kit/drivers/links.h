// What the drivers call in the folders above them. The drivers sit below
// everything that decides what the door does, yet a write that waits must
// keep the watch running, every wait serves the consoles attached to the
// node, and the program's end tells them. Each slot is installed once at
// start by the folder that carries it out (src/kit/door/ wires them all);
// an empty slot does nothing.
#pragma once

#include <span>

#include "platform/platform.h"

namespace dudazir {

struct DriverLinks {
  // The watch (src/kit/input/ WatchTick, WatchTickNow): a write or a read
  // that waits ticks it, and runs its body at once while a write stalls.
  void (*watchTick)() = nullptr;
  void (*watchTickNow)() = nullptr;
  // The consoles attached to the node (src/kit/console/): their descriptors
  // for a wait (every console for its keys only when `keys`), and serving
  // them once the wait has ended.
  std::span<WaitFd> (*consoleWaitFds)(bool keys) = nullptr;
  void (*serveConsoles)() = nullptr;
  // The node is known: its console is served from here on.
  void (*startConsoles)() = nullptr;
  // The last thing before the program ends (src/kit/console/: the consoles
  // get the last screen and the end, the node's socket goes).
  void (*atProgramEnd)() = nullptr;
};

void SetDriverLinks(const DriverLinks& links);

// The slots, called as if they were the drivers' own.
void TickWatch();
void TickWatchNow();
std::span<WaitFd> ConsoleWaitFdsFor(bool keys);
void ServeConsolesAfterWait();
void StartConsoles();

}  // namespace dudazir
