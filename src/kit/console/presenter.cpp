#include "kit/console/presenter.h"

#include <cstring>

#include "platform/platform.h"

namespace {

// What the sysop's terminal shows, as far as the presenter knows.
struct PresenterState {
  CellModel shown;
  const Terminal* term = nullptr;  // the terminal `shown` describes
  bool known = false;              // false: the next presentation draws every cell
  long long lastMs = -1;           // when the last presentation was made
};
PresenterState P;

constexpr long long kMinIntervalMs = 30;

long long NowMs() {
  const DateTime t = Plat().clock->Now();
  return ((static_cast<long long>(t.day) * 24 + t.hour) * 60 + t.minute) * 60000LL + t.second * 1000LL + t.hundredths * 10LL;
}

bool SameCells(const CellModel& a, const CellModel& b) {
  return std::memcmp(a.Cells().data(), b.Cells().data(), sizeof(Cell) * a.Cells().size()) == 0;
}

int DrawAll(const CellModel& now, CellModel& shown, Terminal& term) {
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

// Presents LocalScreen on the installed terminal; `force` skips the wait between presentations.
void PresentLocal(bool force) {
  Terminal& term = *Plat().terminal;
  if (term.Headless()) return;
  if (P.term != &term) {
    P.term = &term;
    P.known = false;
  }
  if (P.known && SameCells(LocalScreen, P.shown) && LocalScreen.CursorRow() == P.shown.CursorRow() &&
      LocalScreen.CursorCol() == P.shown.CursorCol())
    return;
  const long long now = NowMs();
  // A clock that went back (midnight, a new month) counts as due.
  if (!force && P.known && P.lastMs >= 0 && now >= P.lastMs && now - P.lastMs < kMinIntervalMs) return;
  if (P.known) Present(LocalScreen, P.shown, term);
  else DrawAll(LocalScreen, P.shown, term);
  P.known = true;
  P.lastMs = now;
}

}  // namespace

int Present(const CellModel& now, CellModel& shown, Terminal& term) {
  int drawn = 0;
  const bool cursorMoved = now.CursorRow() != shown.CursorRow() || now.CursorCol() != shown.CursorCol();
  for (int row = 1; row <= CellModel::kRows; ++row) {
    const Cell* a = &now.CellAt(row, 1);
    Cell* b = &shown.CellAt(row, 1);
    if (std::memcmp(a, b, sizeof(Cell) * CellModel::kCols) == 0) continue;
    for (int col = 0; col < CellModel::kCols; ++col)
      if (!(a[col] == b[col])) {
        term.Draw(row - 1, col, a[col].ch, a[col].attr);
        b[col] = a[col];
        ++drawn;
      }
  }
  if (drawn == 0 && !cursorMoved) return 0;
  shown.SetCursor(now.CursorCol(), now.CursorRow());
  term.PlaceCursor(now.CursorRow() - 1, now.CursorCol() - 1);
  term.Flush();
  return drawn;
}

void PresentIfDue() { PresentLocal(false); }
void PresentNow() { PresentLocal(true); }
void InvalidatePresentation() { P.known = false; }
