// Shows a cell model on a terminal: what changed since the terminal was last
// drawn on, or all of it. The kit's local screen is shown through
// src/kit/drivers/local_screen.h on the sysop's terminal and on every console
// watching the node (one presentation target each).
#pragma once

#include "kit/screen/cell_model.h"
#include "platform/platform.h"

namespace dudazir {

// Draws the cells of `now` that differ from `shown` and updates it; returns how many.
int Present(const CellModel& now, CellModel& shown, Terminal& term);
// Draws every cell of `now` and the cursor, and makes `shown` a copy; returns how many.
int PresentAll(const CellModel& now, CellModel& shown, Terminal& term);

// One place where the local screen is shown: the sysop's terminal, or a
// console watching the node, each with its own copy of what it shows and fed
// at the same moments. `paused` skips it (a console that fell behind).
struct PresentationTarget {
  Terminal* term = nullptr;
  CellModel shown;
  bool known = false;     // false: the next presentation draws every cell
  long long lastMs = -1;  // when the last presentation was made
  bool paused = false;
};

}  // namespace dudazir
