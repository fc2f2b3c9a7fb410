// Signals: SIGHUP and SIGTERM take the carrier-loss path, SIGPIPE is ignored,
// SIGINT is the local Ctrl-Break.
#pragma once

namespace dudazir {

void InstallSignalHandlers();
// A SIGHUP or SIGTERM has arrived.
bool StopSignalPending();
// A SIGINT has arrived and not yet been acted on.
bool BreakPending();
// True once for each SIGINT: the break is taken and no longer pending.
bool TakeBreak();
// Forgets signals that arrived and were not acted on.
void ClearPendingSignals();

}  // namespace dudazir
