#include "platform/signals.h"

void InstallSignalHandlers() {}
bool StopSignalPending() { return false; }
bool BreakPending() { return false; }
void ServiceBreak() {}
