// Shows the local screen model on the sysop's terminal, and on every console
// watching the node (one more presentation target each).
#pragma once

#include "kit/screen/cell_model.h"
#include "platform/platform.h"

namespace dudazir {

// Draws the cells of `now` that differ from `shown` and updates it; returns how many.
int Present(const CellModel& now, CellModel& shown, Terminal& term);
// Draws every cell of `now` and the cursor, and makes `shown` a copy; returns how many.
int PresentAll(const CellModel& now, CellModel& shown, Terminal& term);
// Presents LocalScreen when it changed and the last presentation is a few
// tens of milliseconds old. Called before every wait.
void PresentIfDue();
// Presents LocalScreen now (at exit, before a child program).
void PresentNow();
// Forgets what the terminals show, so that the next presentation draws every cell.
void InvalidatePresentation();

// One more place where LocalScreen is shown: a console watching the node.
// It is fed at the same moments as the sysop's terminal, each with its own
// copy of what it shows. `paused` skips it (a console that fell behind).
struct PresentationTarget {
  Terminal* term = nullptr;
  CellModel shown;
  bool known = false;     // false: the next presentation draws every cell
  long long lastMs = -1;  // when the last presentation was made
  bool paused = false;
};
void AddPresentationTarget(PresentationTarget& target);
void RemovePresentationTarget(PresentationTarget& target);

}  // namespace dudazir
