// The local screen as the kit keeps it (Sys.Screen, read and drawn on as
// LocalScreen): the caller's bytes rendered on it, and the screen shown on
// the sysop's terminal and on every console watching the node.
#pragma once

#include <cstdint>
#include <string_view>

#include "kit/screen/presenter.h"
#include "kit/screen/renderer.h"

namespace dudazir {

// Feeds text (or one byte) to the renderer over the local screen.
void RenderLocal(std::string_view text);
void RenderChar(std::uint8_t ch);
// Sets the local text window (1-based columns and rows).
void SetLocalWindow(int left, int top, int right, int bottom);
// The rules the local screen follows from now on, and whether the line adds
// a home after every clear the caller gets (so that a clear homes whatever
// the rules say).
void SetLocalMirror(MirrorMode mode, bool homeAfterClear);
// What a VT clears: installed by the output stage, so that the clear reaches
// the caller too; without it a VT clears the local screen alone.
void SetClearBothScreens(void (*clear)());

// Presents the local screen when it changed and the last presentation is a
// few tens of milliseconds old. Called before every wait.
void PresentIfDue();
// Presents the local screen now (at exit, before a child program).
void PresentNow();
// Forgets what the terminals show, so that the next presentation draws every cell.
void InvalidatePresentation();
// A console watching the node: one more place the local screen is shown,
// fed at the same moments as the sysop's terminal.
void AddPresentationTarget(PresentationTarget& target);
void RemovePresentationTarget(PresentationTarget& target);

}  // namespace dudazir
