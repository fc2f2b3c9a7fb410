// Throughput of the output path on a large ANSI screen stream, in local mode
// (no line): EmitText (expansion, rendering, colour state) and the renderer alone.
#include <benchmark/benchmark.h>

#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "kit/door/kit_init.h"
#include "kit/drivers/local_screen.h"
#include "kit/output/emit_text.h"
#include "kit/output/text_file.h"
#include "kit/screen/cell_model.h"
#include "kit/screen/renderer.h"
#include "kit/session/startup.h"
#include "kit/state/kit_state.h"
#include "local_session.h"
#include "screen_streams.h"
#include "support/fake_platform.h"
#include "support/test_state.h"

namespace dudazir {

namespace {

FakePlatform fakes;

void LocalSession() { StartLocalSession(fakes); }

// Colour changes as ANSI sequences, and the same colours as "@X" codes, as
// the kit's own screens write them.
const char* const kAnsiColours[8] = {"\x1b[0;37m",    "\x1b[1;33;44m", "\x1b[0;36m", "\x1b[1;37;40m",
                                     "\x1b[0;31;47m", "\x1b[1;32m",    "\x1b[5;35m", "\x1b[0m"};
const char* const kColourCodes[8] = {"@X07", "@X1E", "@X03", "@X0F", "@X74", "@X0A", "@X05", "@X07"};

// A screen file as drawing programs write them: colour changes every few
// characters, cursor positioning, box-drawing characters, CR LF line ends.
std::string ScreenStream(std::size_t bytes, const char* const (&colours)[8]) {
  std::string out;
  unsigned n = 0;
  while (out.size() < bytes) {
    ++n;
    out += "\x1b[" + std::to_string(1 + n % 24) + ";1H";
    for (int seg = 0; seg < 8; ++seg) {
      out += colours[(n + seg) % 8];
      out += (seg % 3 == 0) ? "\xc4\xc4\xc4\xb3\xb3 " : "News of the day ";
    }
    out += "\x1b[K\r\n";
  }
  out.resize(bytes);
  return out;
}

// The stream as the kit hands it over: texts of at most 255 characters.
std::vector<std::string> Texts(const std::string& stream) {
  std::vector<std::string> texts;
  for (std::size_t at = 0; at < stream.size(); at += 255) texts.push_back(stream.substr(at, 255));
  return texts;
}

// Hands every text of the stream to `output`, reporting the bytes per second.
void Run(benchmark::State& state, const std::string& stream, void (*output)(std::string_view)) {
  LocalSession();
  const std::vector<std::string> texts = Texts(stream);
  for (auto _ : state) {
    for (const auto& t : texts) output(t);
    benchmark::DoNotOptimize(LocalScreen.Cells().data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(stream.size()));
}

void BM_EmitTextLocal(benchmark::State& state) { Run(state, ScreenStream(1 << 20, kAnsiColours), EmitText); }
BENCHMARK(BM_EmitTextLocal)->Unit(benchmark::kMillisecond);

void BM_EmitTextColourCodes(benchmark::State& state) { Run(state, ScreenStream(1 << 20, kColourCodes), EmitText); }
BENCHMARK(BM_EmitTextColourCodes)->Unit(benchmark::kMillisecond);

void BM_RenderLocal(benchmark::State& state) { Run(state, ScreenStream(1 << 20, kAnsiColours), RenderLocal); }
BENCHMARK(BM_RenderLocal)->Unit(benchmark::kMillisecond);

// Plain text only: the renderer's path for ordinary characters.
void BM_RenderLocalPlainText(benchmark::State& state) {
  std::string stream;
  while (stream.size() < (1 << 20)) stream += "The quick brown fox jumps over the lazy dog. ";
  Run(state, stream, RenderLocal);
}
BENCHMARK(BM_RenderLocalPlainText)->Unit(benchmark::kMillisecond);

// The renderer alone over a model of its own, in the kit's rules, on the
// corpus of BBS art cut as a screen file is shown (chunks of 170).
void BM_RenderArtScreens(benchmark::State& state) {
  const std::string all = ArtScreenStream(4u << 20);
  std::vector<std::string> texts;
  for (std::size_t at = 0; at < all.size(); at += 170) texts.push_back(all.substr(at, 170));
  CellModel model;
  model.SetWindow(1, 1, 80, 24);
  RendererState renderer;
  for (auto _ : state) {
    for (const auto& t : texts) RenderInto(model, renderer, t);
    benchmark::DoNotOptimize(model.Cells().data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(all.size()));
}
BENCHMARK(BM_RenderArtScreens)->Unit(benchmark::kMillisecond);

// The renderer alone over a model of its own, in each mirror mode, on the
// dense screen cut into the kit's texts of 255.
void BM_RenderDenseScreen(benchmark::State& state, MirrorMode mode) {
  const std::vector<std::string> texts = Texts(DenseScreenStream(1 << 20));
  CellModel model;
  model.SetWindow(1, 1, 80, 24);
  RendererState renderer;
  SetMirrorMode(renderer, mode);
  std::size_t bytes = 0;
  for (const auto& t : texts) bytes += t.size();
  for (auto _ : state) {
    for (const auto& t : texts) RenderInto(model, renderer, t);
    benchmark::DoNotOptimize(model.Cells().data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(bytes));
}
BENCHMARK_CAPTURE(BM_RenderDenseScreen, part, MirrorMode::kPart)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_RenderDenseScreen, bbs, MirrorMode::kBbs)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_RenderDenseScreen, xterm, MirrorMode::kXterm)->Unit(benchmark::kMillisecond);

// A screen file shown in local mode: the door's own work per byte (reading
// the file, cutting its lines, expanding and rendering them), with no line.
void BM_ShowTextFileLocal(benchmark::State& state) {
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("emit-text-bench-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const std::string screens = ScreenStream(10u << 20, kAnsiColours);
  { std::ofstream(dir / "screens.ans", std::ios::binary) << screens; }
  LocalSession();
  for (auto _ : state) ShowTextFile("screens.ans", dir.string());
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(screens.size()));
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_ShowTextFileLocal)->Unit(benchmark::kMillisecond);

}  // namespace

}  // namespace dudazir
