// Signals: SIGHUP and SIGTERM take the carrier-loss path, SIGPIPE is ignored,
// SIGINT is the local Ctrl-Break.
#pragma once

void InstallSignalHandlers();
// A SIGHUP or SIGTERM has arrived.
bool StopSignalPending();
// A SIGINT has arrived and not yet been acted on.
bool BreakPending();
// Acts on a pending Ctrl-Break: "^C" and a new line on the local screen, exit code 255.
void ServiceBreak();
// Forgets signals that arrived and were not acted on.
void ClearPendingSignals();
