#include "kit/drivers/local_screen.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "kit/screen/renderer.h"
#include "kit/state/kit_state.h"
#include "platform/platform.h"

namespace dudazir {

namespace {

// Installed once by the output stage (wiring, not state: no reset forgets it).
void (*ClearBoth)() = nullptr;

RendererState& LocalRenderer() {
  RendererState& r = OwnSys().Renderer;
  r.ClearBothScreens = ClearBoth;
  return r;
}

}  // namespace

void RenderLocal(std::string_view text) { RenderInto(LocalScreen, LocalRenderer(), text); }

void RenderChar(std::uint8_t ch) { RenderCharInto(LocalScreen, LocalRenderer(), ch); }

void SetLocalWindow(int left, int top, int right, int bottom) { LocalScreen.SetWindow(left, top, right, bottom); }

void SetClearBothScreens(void (*clear)()) { ClearBoth = clear; }

void SetLocalMirror(MirrorMode mode, bool homeAfterClear) {
  RendererState& r = OwnSys().Renderer;
  SetMirrorMode(r, mode);
  r.HomeAfterClear = homeAfterClear;
}

namespace {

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
  // What the sysop's terminal shows, as far as the kit knows: a target whose
  // terminal is the installed one.
  PresentationTarget& shown = OwnSys().Terminal;
  if (!term.Headless()) {
    if (shown.term != &term) {
      shown.term = &term;
      shown.known = false;
    }
    PresentOn(shown, force, now);
  }
  // A target may leave while it is drawn on (its console gone): by index.
  for (std::size_t i = 0; i < Sys.Watching.size(); ++i) PresentOn(*Sys.Watching[i], force, now);
}

}  // namespace

void PresentIfDue() { PresentLocal(false); }
void PresentNow() { PresentLocal(true); }
void InvalidatePresentation() {
  OwnSys().Terminal.known = false;
  for (PresentationTarget* t : Sys.Watching) t->known = false;
}

void AddPresentationTarget(PresentationTarget& target) {
  std::vector<PresentationTarget*>& watching = OwnSys().Watching;
  if (std::find(watching.begin(), watching.end(), &target) == watching.end()) watching.push_back(&target);
}

void RemovePresentationTarget(PresentationTarget& target) { std::erase(OwnSys().Watching, &target); }

}  // namespace dudazir
