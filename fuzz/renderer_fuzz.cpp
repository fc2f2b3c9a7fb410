// Random bytes into the local renderer, over the local screen (through the
// pipeline's VT path) and over a model of its own with a random window: the
// cursor never leaves the window and nothing crashes.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "fakes/fake_children.h"
#include "fakes/fake_clock.h"
#include "fakes/fake_ender.h"
#include "fakes/fake_line.h"
#include "fakes/recording_terminal.h"
#include "kit/console/cell_model.h"
#include "kit/console/renderer.h"
#include "kit/session/session_state.h"
#include "kit/session/startup.h"
#include "platform/platform.h"
#include "platform/posix_files.h"

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

void CheckCursorInWindow(const CellModel& m) {
  Check(m.CursorCol() >= m.WindowLeft() && m.CursorCol() <= m.WindowRight());
  Check(m.CursorRow() >= m.WindowTop() && m.CursorRow() <= m.WindowBottom());
  Check(m.WhereX() >= 1 && m.WhereY() >= 1);
}

void InstallFakes() {
  static FakeClock clock;
  static PosixFiles files;
  static RecordingTerminal terminal;
  static FakeChildren children;
  static FakeEnder ender;
  static FakeLine line;
  static FakeLineOpener lines(&line);
  Platform p;
  p.clock = &clock;
  p.files = &files;
  p.terminal = &terminal;
  p.children = &children;
  p.ender = &ender;
  p.lines = &lines;
  InstallPlatform(p);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  InstallFakes();
  ResetKitState();
  Session.LocalMode = true;
  SetLocalWindow(1, 1, 80, 24);
  if (size < 4) return 0;

  // The first bytes choose a window for the model of its own and a chunk size.
  const int left = 1 + data[0] % 80;
  const int right = left + data[1] % (81 - left);
  const int top = 1 + data[2] % 25;
  const int bottom = top + data[3] % (26 - top);
  const std::size_t chunk = 1 + (data[0] ^ data[3]) % 64;
  const std::string_view bytes(reinterpret_cast<const char*>(data) + 4, size - 4);

  CellModel own;
  own.SetWindow(left, top, right, bottom);
  RendererState state;
  try {
    for (std::size_t at = 0; at < bytes.size(); at += chunk) {
      const std::string_view piece = bytes.substr(at, chunk);
      RenderLocal(piece);
      CheckCursorInWindow(LocalScreen);
      RenderInto(own, state, piece);
      CheckCursorInWindow(own);
      Check(state.AnsiParams.size() <= 255 && Renderer.AnsiParams.size() <= 255);
    }
  } catch (const ProgramEnded&) {
    // The pipeline may end a session; the renderer itself never does.
  }
  return 0;
}
