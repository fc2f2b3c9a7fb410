// The kit put together: its folders wired to one another, its state at its
// defaults. The door-facing calls (StartDoor, KitInit) are declared in the
// public header.
#pragma once

#include <dudazir/startup.h>

namespace dudazir {

// Every part of the kit's state back to its defaults, the hooks to theirs;
// test fixtures call it.
void ResetKitState();

// Installs the calls the lower folders make in the upper ones (the links of
// src/kit/drivers/, src/kit/input/, src/kit/output/); KitInit and
// ResetKitState call it. The same every time: installing again changes nothing.
void WireKit();

}  // namespace dudazir
