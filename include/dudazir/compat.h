// The kit's short names in the global namespace, for a door written before
// they moved into namespace dudazir: include this instead of dudazir.h.
// A door that defines globals of the same names (Output, Session, ...) is
// still fine, since the kit's own state is not declared in these headers.
#pragma once

#include <dudazir/dudazir.h>

using namespace dudazir;
