// What showing the local screen costs on the sysop's terminal: a restore of
// 1,919 cells (the screen stack putting a saved screen back after a hot key)
// as redraws and bytes a real curses terminal on a pty sends, and the check
// made before every wait when nothing changed.
#include <benchmark/benchmark.h>

#include "fakes/recording_terminal.h"
#include "kit/drivers/local_screen.h"
#include "platform/curses_terminal.h"
#include "restore_rig.h"

namespace dudazir {

namespace {

using namespace restore_rig;

void BM_RestoreOnCursesPty(benchmark::State& state) {
  PtyReader pty;
  auto curses = MakeCursesTerminal(pty.Slave(), pty.Slave(), "xterm-256color");
  if (!curses) {
    state.SkipWithError("no curses terminal on a pty");
    return;
  }
  CountingTerminal term(*curses);
  Kit kit;
  kit.Install(&term);
  ShowClearedOverSaved(kit);  // the first presentation draws every cell; not counted
  RestoreAndWait(kit);
  long bytes = 0, flushes = 0, draws = 0, restores = 0;
  for (auto _ : state) {
    state.PauseTiming();
    ShowClearedOverSaved(kit, static_cast<int>(state.range(0)));
    const long before = pty.Settled();
    const long f0 = term.flushes, d0 = term.draws;
    state.ResumeTiming();
    RestoreAndWait(kit);
    state.PauseTiming();
    bytes += pty.Settled() - before;
    flushes += term.flushes - f0;
    draws += term.draws - d0;
    ++restores;
    state.ResumeTiming();
  }
  state.counters["redraws_per_restore"] = static_cast<double>(flushes) / static_cast<double>(restores);
  state.counters["cells_drawn_per_restore"] = static_cast<double>(draws) / static_cast<double>(restores);
  state.counters["terminal_bytes_per_restore"] = static_cast<double>(bytes) / static_cast<double>(restores);
}
BENCHMARK(BM_RestoreOnCursesPty)->Arg(0)->Arg(1)->Iterations(20)->Unit(benchmark::kMicrosecond);

// The same restore against a terminal that only records: the presenter's own share.
void BM_RestorePresenterOnly(benchmark::State& state) {
  RecordingTerminal recorder;
  CountingTerminal term(recorder);
  Kit kit;
  kit.Install(&term);
  long flushes = 0, restores = 0;
  for (auto _ : state) {
    state.PauseTiming();
    recorder.drawn.clear();
    ShowClearedOverSaved(kit);
    const long f0 = term.flushes;
    state.ResumeTiming();
    RestoreAndWait(kit);
    flushes += term.flushes - f0;
    ++restores;
  }
  state.counters["redraws_per_restore"] = static_cast<double>(flushes) / static_cast<double>(restores);
}
BENCHMARK(BM_RestorePresenterOnly)->Unit(benchmark::kMicrosecond);

// The check before every wait when nothing changed: what a door idling at a prompt pays.
void BM_PresentIfDueUnchanged(benchmark::State& state) {
  RecordingTerminal recorder;
  Kit kit;
  kit.Install(&recorder);
  PaintTextScreen();
  PresentNow();
  for (auto _ : state) {
    kit.clock.Advance(10);
    PresentIfDue();
  }
  if (!recorder.drawn.empty() && recorder.drawn.size() != 2000u) state.SkipWithError("drew while unchanged");
}
BENCHMARK(BM_PresentIfDueUnchanged);

}  // namespace

}  // namespace dudazir
