// The door author's calls against what a door wrote before them, in local
// mode (no line): a formatted line with a caller's name in it through
// EmitFormat, beside the same line built by hand for EmitText with
// LiteralText; a window opened and closed over a full screen; a field of
// input typed into and ended.
#include <benchmark/benchmark.h>

#include <string>

#include <dudazir/format.h>
#include <dudazir/prompts.h>
#include <dudazir/windows.h>
#include "kit/door/kit_init.h"
#include "kit/drivers/local_screen.h"
#include "kit/macros/macros.h"
#include "kit/output/emit_text.h"
#include "kit/state/kit_state.h"
#include "local_session.h"
#include "support/fake_platform.h"
#include "support/test_state.h"

namespace dudazir {

namespace {

FakePlatform fakes;

void LocalSession() { StartLocalSession(fakes); }

const std::string kName = "Ada @X1F Lindqvist";

void BM_EmitFormatLine(benchmark::State& state) {
  LocalSession();
  int n = 0;
  for (auto _ : state) EmitFormat("@X0E{}@X07 has {} minutes, {:>6} points\r\n", kName, 42, ++n);
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}
BENCHMARK(BM_EmitFormatLine);

void BM_EmitTextLineByHand(benchmark::State& state) {
  LocalSession();
  int n = 0;
  for (auto _ : state) {
    std::string points = std::to_string(++n);
    points.insert(0, 6 - std::min<std::size_t>(6, points.size()), ' ');
    const std::string line = "@X0E" + std::string(LiteralText(kName).view()) + "@X07 has " + std::to_string(42) +
                             " minutes, " + points + " points\r\n";
    EmitText(line);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}
BENCHMARK(BM_EmitTextLineByHand);

void BM_WindowOpenAndClose(benchmark::State& state) {
  LocalSession();
  for (int row = 1; row <= 24; ++row) {
    GotoRowCol(static_cast<std::int16_t>(row), 1);
    EmitText("@X1FThe screen under the window, a row of text in colour @X2E and more @X07text to the end.");
  }
  for (auto _ : state) {
    Window w(5, 20, 14, 42, "High scores");
    w.Goto(1, 1);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}
BENCHMARK(BM_WindowOpenAndClose);

void BM_InputLineOfTwentyKeys(benchmark::State& state) {
  LocalSession();
  for (auto _ : state) {
    for (char c : std::string("twenty keys typed in")) fakes.terminal.Press(static_cast<unsigned char>(c));
    fakes.terminal.Press(13);
    GotoRowCol(5, 10);
    benchmark::DoNotOptimize(InputLine(InputField(30)).text.size());
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * 21);
}
BENCHMARK(BM_InputLineOfTwentyKeys);

}  // namespace

}  // namespace dudazir
