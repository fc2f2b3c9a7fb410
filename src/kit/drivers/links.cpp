#include "kit/drivers/links.h"

#include "kit/drivers/program_end.h"

namespace dudazir {

namespace {

// Wiring, not state: set once at start, never reset with the kit's state.
DriverLinks Wired;

}  // namespace

void SetDriverLinks(const DriverLinks& links) { Wired = links; }

void TickWatch() {
  if (Wired.watchTick) Wired.watchTick();
}

void TickWatchNow() {
  if (Wired.watchTickNow) Wired.watchTickNow();
}

std::span<WaitFd> ConsoleWaitFdsFor(bool keys) {
  return Wired.consoleWaitFds ? Wired.consoleWaitFds(keys) : std::span<WaitFd>();
}

void ServeConsolesAfterWait() {
  if (Wired.serveConsoles) Wired.serveConsoles();
}

void StartConsoles() {
  if (Wired.startConsoles) Wired.startConsoles();
}

void RunProgramEndLink() {
  if (Wired.atProgramEnd) Wired.atProgramEnd();
}

}  // namespace dudazir
