// Boxes and windows. The door-facing calls are declared in the public header.
#pragma once

#include <dudazir/windows.h>

namespace dudazir {

// A box's place cut to the screen's rows 1-24 and columns 1-80; false when
// too little of it is left to draw (fewer than 2 rows or 2 columns).
bool FitBox(int& row, int& column, int& height, int& width);

}  // namespace dudazir
