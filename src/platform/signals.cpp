#include "platform/signals.h"

#include <csignal>

namespace dudazir {

namespace signal_flags {
volatile std::sig_atomic_t stopPending = 0;
volatile std::sig_atomic_t breakPending = 0;
}  // namespace signal_flags

namespace {

using signal_flags::breakPending;
using signal_flags::stopPending;

void OnStop(int) { stopPending = 1; }
void OnBreak(int) { breakPending = 1; }
// A handler rather than SIG_IGN: a write to a vanished reader still fails
// with EPIPE, and child programs start with the default action again (an
// ignored SIGPIPE would be inherited across exec).
void OnPipe(int) {}

void Catch(int sig, void (*handler)(int)) {
  struct sigaction sa {};
  sa.sa_handler = handler;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = 0;  // no SA_RESTART: a wait in poll() returns at once
  sigaction(sig, &sa, nullptr);
}

}  // namespace

void InstallSignalHandlers() {
  Catch(SIGHUP, OnStop);
  Catch(SIGTERM, OnStop);
  Catch(SIGINT, OnBreak);
  Catch(SIGPIPE, OnPipe);
}

void ClearPendingSignals() {
  stopPending = 0;
  breakPending = 0;
}

}  // namespace dudazir
