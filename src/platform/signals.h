// Signals: SIGHUP and SIGTERM take the carrier-loss path, SIGPIPE is ignored,
// SIGINT is the local Ctrl-Break.
#pragma once

#include <csignal>

namespace dudazir {

// What the handlers set; read through the calls below.
namespace signal_flags {
extern volatile std::sig_atomic_t stopPending;
extern volatile std::sig_atomic_t breakPending;
}  // namespace signal_flags

void InstallSignalHandlers();
// Inline: the kit asks at every key and every output.
// A SIGHUP or SIGTERM has arrived.
inline bool StopSignalPending() { return signal_flags::stopPending != 0; }
// A SIGINT has arrived and not yet been acted on.
inline bool BreakPending() { return signal_flags::breakPending != 0; }
// True once for each SIGINT: the break is taken and no longer pending.
inline bool TakeBreak() {
  if (!signal_flags::breakPending) return false;
  signal_flags::breakPending = 0;
  return true;
}
// Forgets signals that arrived and were not acted on.
void ClearPendingSignals();

}  // namespace dudazir
