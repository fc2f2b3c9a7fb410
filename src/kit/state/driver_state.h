// What the kit's drivers keep: the caller's line, the environment found at
// start, and the local screen with the places it is shown. Owned by
// src/kit/drivers/.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include <dudazir/short_string.h>
#include "kit/screen/cell_model.h"
#include "kit/screen/presenter.h"
#include "kit/screen/renderer.h"
#include "kit/state/line_stack_state.h"
#include "platform/platform.h"

namespace dudazir {

struct DriverState {
  std::unique_ptr<Line> CurrentLine;  // the line OpenLineForPort opened; null in local mode
  LineStackState Stack;               // what the kit does with the bytes on it
  std::uint16_t Multitasker = 0;
  std::uint16_t MultitaskerVersion = 0;
  ShortString SystemName;  // what code 0 is called: the system found ("Linux"); empty for DOS

  // The local screen: the one record of what the sysop sees, the renderer's
  // parse state over it, and where it is shown (the sysop's terminal, and
  // every console watching the node).
  CellModel Screen;
  RendererState Renderer;
  PresentationTarget Terminal;
  std::vector<PresentationTarget*> Watching;
};
}  // namespace dudazir
