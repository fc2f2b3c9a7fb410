// How a test sets the kit's state up: the one writable door to every part
// outside the folders that own them. The kit's own code never uses it.
#pragma once

#include "kit/state/kit_state.h"

namespace dudazir {

inline KitState& TestState() { return detail::kit; }
inline ProgramFacts& TestProgram() { return detail::program; }

}  // namespace dudazir
