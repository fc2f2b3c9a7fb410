// The local ANSI renderer: the interpreter between the bytes the caller gets
// and the local screen model. It holds only parse state and never draws
// anything but cells.
#pragma once

#include <cstdint>
#include <string_view>

#include <dudazir/short_string.h>
#include "kit/screen/cell_model.h"

namespace dudazir {

enum AnsiStates : std::uint8_t { AnsiText = 0, AnsiEscape = 1, AnsiSequence = 2 };

struct RendererState {
  std::uint8_t AnsiState = AnsiText;
  ShortString AnsiParams;
  std::uint8_t SavedCursorX = 0, SavedCursorY = 0;
  // A VT clears both screens. The output stage installs this on the local
  // screen's state so that the clear reaches the caller too (it re-enters the
  // renderer); without it the model alone is cleared, as the pipeline's
  // ESC[0m ESC[2J would clear it.
  void (*ClearBothScreens)() = nullptr;
  friend bool operator==(const RendererState&, const RendererState&) = default;
};

// Feeds text to the renderer over a model and its parse state (the kit's
// local screen is fed through RenderLocal; a test may rebuild the caller's
// screen). Runs of plain characters go to the model in bulk; the cells, cursor and
// state come out as RenderCharInto would leave them a byte at a time.
void RenderInto(CellModel& model, RendererState& state, std::string_view text);
// One byte through the state machine over any model and state.
void RenderCharInto(CellModel& model, RendererState& state, std::uint8_t ch);
// Removes the next parameter from params and returns its value.
std::int32_t TakeParam(ShortString& params);

}  // namespace dudazir
