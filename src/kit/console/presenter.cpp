#include "kit/console/presenter.h"

int Present(const CellModel& now, CellModel& shown, Terminal& term) {
  int drawn = 0;
  for (int row = 1; row <= CellModel::kRows; ++row)
    for (int col = 1; col <= CellModel::kCols; ++col)
      if (!(now.CellAt(row, col) == shown.CellAt(row, col))) {
        term.Draw(row - 1, col - 1, now.CellAt(row, col).ch, now.CellAt(row, col).attr);
        shown.CellAt(row, col) = now.CellAt(row, col);
        ++drawn;
      }
  return drawn;
}
void PresentIfDue() {}
void PresentNow() {}
void InvalidatePresentation() {}
