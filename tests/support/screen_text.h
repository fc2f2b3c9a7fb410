// Reading a screen model back as text, for tests.
#pragma once

#include <string>
#include <string_view>

#include "kit/screen/cell_model.h"
#include "kit/screen/renderer.h"

namespace dudazir {

// The characters of one screen row from column `from` to `to`, inclusive.
inline std::string RowText(const CellModel& m, int row, int from = 1, int to = CellModel::kCols) {
  std::string s;
  for (int col = from; col <= to; ++col) s += static_cast<char>(m.CellAt(row, col).ch);
  return s;
}

// The caller's screen rebuilt from every byte he was sent, on an 80 x 24
// terminal as the kit's mirror takes it, by the rules of a mirror mode.
inline CellModel ScreenFromBytes(std::string_view bytes, MirrorMode mode = MirrorMode::kPart) {
  CellModel model;
  model.SetWindow(1, 1, 80, 24);
  RendererState state;
  SetMirrorMode(state, mode);
  RenderInto(model, state, bytes);
  return model;
}

}  // namespace dudazir
