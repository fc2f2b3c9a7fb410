// Shows the local screen model on the sysop's terminal.
#pragma once

#include "kit/console/cell_model.h"
#include "platform/platform.h"

// Draws the cells of `now` that differ from `shown` and updates it; returns how many.
int Present(const CellModel& now, CellModel& shown, Terminal& term);
// Presents LocalScreen when it changed and the last presentation is a few
// tens of milliseconds old. Called before every wait.
void PresentIfDue();
// Presents LocalScreen now (at exit, before a child program).
void PresentNow();
// Forgets what the terminal shows, so that the next presentation draws every cell.
void InvalidatePresentation();
