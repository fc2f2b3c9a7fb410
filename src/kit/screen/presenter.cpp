/*
 * Keeps a terminal in step with a cell model by using `shown` as the record of what it displays:
 * PresentAll sets that record, and Present draws only the differences from it.
 */
#include "kit/screen/presenter.h"

#include <cstring>

#include "platform/platform.h"

namespace dudazir {

int PresentAll(const CellModel& now, CellModel& shown, Terminal& term) {
  for (int row = 1; row <= CellModel::kRows; ++row)
    for (int col = 1; col <= CellModel::kCols; ++col) {
      const Cell c = now.CellAt(row, col);
      term.Draw(row - 1, col - 1, c.ch, c.attr);
    }
  shown = now;
  term.PlaceCursor(now.CursorRow() - 1, now.CursorCol() - 1);
  term.Flush();
  return CellModel::kRows * CellModel::kCols;
}

int Present(const CellModel& now, CellModel& shown, Terminal& term) {
  int drawn = 0;
  const bool cursorMoved = now.CursorRow() != shown.CursorRow() || now.CursorCol() != shown.CursorCol();
  for (int row = 1; row <= CellModel::kRows; ++row) {
    const Cell* a = &now.CellAt(row, 1);
    Cell* b = &shown.CellAt(row, 1);
    // CellAt maps each row to where it is stored, so models turned differently by scrolling still
    // compare by screen position.
    if (std::memcmp(a, b, sizeof(Cell) * CellModel::kCols) == 0) continue;
    for (int col = 0; col < CellModel::kCols; ++col)
      if (!(a[col] == b[col])) {
        term.Draw(row - 1, col, a[col].ch, a[col].attr);
        b[col] = a[col];
        ++drawn;
      }
  }
  // A cursor move alone is still placed and flushed but returns 0.
  if (drawn == 0 && !cursorMoved) return 0;
  shown.SetCursor(now.CursorCol(), now.CursorRow());
  term.PlaceCursor(now.CursorRow() - 1, now.CursorCol() - 1);
  term.Flush();
  return drawn;
}

}  // namespace dudazir
