// Random bytes into the local renderer, over the local screen (through the
// pipeline's VT path, in a mirror mode the input picks) and over a model of
// its own with a random window in every mirror mode: the cursor never leaves
// the window and nothing crashes. Each model of its own is drawn twice, in
// pieces through the bulk paths and a byte at a time through the state
// machine alone, and the two must agree after every piece.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "fuzz_target.h"
#include "kit/door/kit_init.h"
#include "kit/drivers/local_screen.h"
#include "kit/screen/cell_model.h"
#include "kit/screen/renderer.h"
#include "kit/session/startup.h"
#include "kit/state/kit_state.h"
#include "support/fake_platform.h"
#include "support/test_state.h"

using namespace dudazir;

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

void CheckCursorInWindow(const CellModel& m) {
  Check(m.CursorCol() >= m.WindowLeft() && m.CursorCol() <= m.WindowRight());
  Check(m.CursorRow() >= m.WindowTop() && m.CursorRow() <= m.WindowBottom());
  Check(m.WhereX() >= 1 && m.WhereY() >= 1);
}

FakePlatform fakes;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fakes.Install();
  ResetKitState();
  TestState().session.LocalMode = true;
  SetLocalWindow(1, 1, 80, 24);
  if (size < 4) return 0;

  // The first bytes choose a window for the model of its own and a chunk size.
  const int left = 1 + data[0] % 80;
  const int right = left + data[1] % (81 - left);
  const int top = 1 + data[2] % 25;
  const int bottom = top + data[3] % (26 - top);
  const std::size_t chunk = 1 + (data[0] ^ data[3]) % 64;
  const std::string_view bytes(reinterpret_cast<const char*>(data) + 4, size - 4);

  constexpr MirrorMode kModes[] = {MirrorMode::kPart, MirrorMode::kBbs, MirrorMode::kXterm};
  SetMirrorMode(TestState().drivers.Renderer, kModes[data[2] % 3]);
  struct Own {
    CellModel bulk, byByte;
    RendererState bulkState, byByteState;
  } own[3];
  for (int m = 0; m < 3; ++m) {
    own[m].bulk.SetWindow(left, top, right, bottom);
    own[m].byByte = own[m].bulk;
    SetMirrorMode(own[m].bulkState, kModes[m]);
    SetMirrorMode(own[m].byByteState, kModes[m]);
  }
  try {
    for (std::size_t at = 0; at < bytes.size(); at += chunk) {
      const std::string_view piece = bytes.substr(at, chunk);
      RenderLocal(piece);
      CheckCursorInWindow(LocalScreen);
      Check(TestState().drivers.Renderer.AnsiParams.size() <= 255);
      for (Own& o : own) {
        RenderInto(o.bulk, o.bulkState, piece);
        CheckCursorInWindow(o.bulk);
        for (const char c : piece) RenderCharInto(o.byByte, o.byByteState, static_cast<std::uint8_t>(c));
        Check(o.bulk == o.byByte && o.bulkState == o.byByteState);
        Check(o.bulkState.AnsiParams.size() <= 255);
      }
    }
  } catch (const ProgramEnded&) {
    // The pipeline may end a session; the renderer itself never does.
  }
  return 0;
}
