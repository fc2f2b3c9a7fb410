// Whatever a node sends to dudazir-console, read by the console's reader of
// screen messages: no crash, no write outside the 80 x 25 model (guard
// bytes on both sides stay as they were), the cursor on the screen, and the
// model presented on a terminal with every draw inside it.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "fakes/recording_terminal.h"
#include "fuzz_target.h"
#include "kit/console/console_protocol.h"
#include "kit/screen/cell_model.h"
#include "kit/screen/presenter.h"

using namespace dudazir;

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

// Draws must stay on the screen.
class CheckingTerminal : public RecordingTerminal {
 public:
  void Draw(int row, int col, std::uint8_t ch, std::uint8_t attr) override {
    Check(row >= 0 && row < 25 && col >= 0 && col < 80);
    RecordingTerminal::Draw(row, col, ch, attr);
  }
};

struct Guarded {
  std::uint8_t before[64];
  CellModel model;
  std::uint8_t after[64];
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  Guarded g;
  std::memset(g.before, 0xA5, sizeof g.before);
  std::memset(g.after, 0x5A, sizeof g.after);
  ScreenMessageReader reader(g.model);
  std::vector<ScreenEvent> events;
  // The first byte sets how the bytes are cut into feeds, as packets and
  // partial reads would cut them.
  const std::size_t chunk = 1 + data[0] % 64;
  bool ok = true;
  for (std::size_t at = 1; at < size && ok; at += chunk) {
    ok = reader.Feed({data + at, std::min(chunk, size - at)}, events);
    Check(g.model.CursorRow() >= 1 && g.model.CursorRow() <= 25);
    Check(g.model.CursorCol() >= 1 && g.model.CursorCol() <= 80);
  }
  for (std::uint8_t b : g.before) Check(b == 0xA5);
  for (std::uint8_t b : g.after) Check(b == 0x5A);
  for (const ScreenEvent& e : events) {
    Check(e.info.caller.size() <= 255 && e.info.door.size() <= 255 && e.info.doing.size() <= 255);
    if (e.kind == ScreenEvent::Kind::kOutput) Check(!e.output.empty() && e.output.size() <= ConsoleMsg::kMaxPayload);
  }
  CheckingTerminal term;
  CellModel shown;
  PresentAll(g.model, shown, term);
  Check(shown == g.model);
  return 0;
}
