#include "kit/screen/presenter.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/platform.h"

namespace dudazir {

namespace {

// What the sysop's terminal shows, as far as the presenter knows: a target
// whose terminal is the installed one.
PresentationTarget P;
std::vector<PresentationTarget*> Watching;

constexpr long long kMinIntervalMs = 30;

long long NowMs() {
  const DateTime t = Plat().clock->Now();
  return ((static_cast<long long>(t.day) * 24 + t.hour) * 60 + t.minute) * 60000LL + t.second * 1000LL +
         t.hundredths * 10LL;
}

bool SameCells(const CellModel& a, const CellModel& b) {
  return std::memcmp(a.Cells().data(), b.Cells().data(), sizeof(Cell) * a.Cells().size()) == 0;
}

// Presents LocalScreen on one target; `force` skips the wait between presentations.
void PresentOn(PresentationTarget& t, bool force, long long& now) {
  if (t.paused) return;
  if (t.known && SameCells(LocalScreen, t.shown) && LocalScreen.CursorRow() == t.shown.CursorRow() &&
      LocalScreen.CursorCol() == t.shown.CursorCol())
    return;
  if (now < 0) now = NowMs();
  // A clock that went back (midnight, a new month) counts as due.
  if (!force && t.known && t.lastMs >= 0 && now >= t.lastMs && now - t.lastMs < kMinIntervalMs) return;
  const bool known = t.known;
  // Set first: a target whose terminal drops what it was sent (a console
  // that fell behind) clears it again while it is drawn on.
  t.known = true;
  t.lastMs = now;
  if (known)
    Present(LocalScreen, t.shown, *t.term);
  else
    PresentAll(LocalScreen, t.shown, *t.term);
}

// Presents LocalScreen on the installed terminal and on the watching consoles.
void PresentLocal(bool force) {
  long long now = -1;  // read once, and only when something is to be drawn
  Terminal& term = *Plat().terminal;
  if (!term.Headless()) {
    if (P.term != &term) {
      P.term = &term;
      P.known = false;
    }
    PresentOn(P, force, now);
  }
  // A target may leave while it is drawn on (its console gone): by index.
  for (std::size_t i = 0; i < Watching.size(); ++i) PresentOn(*Watching[i], force, now);
}

}  // namespace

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
void InvalidatePresentation() {
  P.known = false;
  for (PresentationTarget* t : Watching) t->known = false;
}

void AddPresentationTarget(PresentationTarget& target) {
  if (std::find(Watching.begin(), Watching.end(), &target) == Watching.end()) Watching.push_back(&target);
}

void RemovePresentationTarget(PresentationTarget& target) { std::erase(Watching, &target); }

}  // namespace dudazir
