// Start-up: the kit's defaults, the command line and the help screen. The
// door-facing calls are declared in the public header.
#pragma once

#include <dudazir/startup.h>

namespace dudazir {

// Restores every default KitInit sets (state, hooks); test fixtures call it.
void ResetKitState();

}  // namespace dudazir
