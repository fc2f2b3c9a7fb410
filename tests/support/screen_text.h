// Reading a screen model back as text, for tests.
#pragma once

#include <string>

#include "kit/screen/cell_model.h"

namespace dudazir {

// The characters of one screen row from column `from` to `to`, inclusive.
inline std::string RowText(const CellModel& m, int row, int from = 1, int to = CellModel::kCols) {
  std::string s;
  for (int col = from; col <= to; ++col) s += static_cast<char>(m.CellAt(row, col).ch);
  return s;
}

}  // namespace dudazir
