// The status line over any session and configuration record: every page
// draws into row 25 only, within 80 cells, and moves neither the cursor nor
// the attribute.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "fakes/fake_clock.h"
#include "fuzz_target.h"
#include "kit/console/status_line.h"
#include "kit/door/kit_init.h"
#include "kit/screen/cell_model.h"
#include "kit/session/startup.h"
#include "kit/state/kit_state.h"
#include "platform/platform.h"
#include "support/test_state.h"

using namespace dudazir;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static FakeClock clock;
  static bool installed = false;
  if (!installed) {
    Platform p;
    p.clock = &clock;
    InstallPlatform(p);
    installed = true;
  }
  if (size < 12) return 0;
  ResetKitState();
  TestState().host.HostFilesLoaded = true;
  const int page = data[0];
  std::int32_t idle;
  std::memcpy(&idle, data + 1, 4);
  TestState().input.IdleSeconds = idle;
  // The banner position the door can reach: it is set back to 1 whenever it
  // leaves the banner, so 16 bits cover it.
  std::int32_t pos;
  std::memcpy(&pos, data + 5, 4);
  TestState().console.BannerPos = static_cast<std::int16_t>(pos);
  TestState().console.BannerTick = data[9] % 35;
  TestState().drivers.Multitasker = data[10] % 8;
  TestState().drivers.MultitaskerVersion = data[11];
  data += 12;
  size -= 12;
  const std::size_t rec = std::min(size, Host.Record.bytes.size());
  std::memcpy(TestState().host.Record.bytes.data(), data, rec);
  const std::size_t cfg = std::min(size - rec, Host.Config.bytes.size());
  std::memcpy(TestState().host.Config.bytes.data(), data + rec, cfg);

  LocalScreen.SetWindow(1, 1, 80, 24);
  LocalScreen.GotoXY(3, 4);
  LocalScreen.LocalAttr = 0x5A;
  const CellModel before = LocalScreen;
  DrawStatusLine(page);
  if (Host.Record.U8(ExitInfo::status_line) != static_cast<std::uint8_t>(page)) std::abort();
  if (LocalScreen.WhereX() != 3 || LocalScreen.WhereY() != 4 || LocalScreen.LocalAttr != 0x5A) std::abort();
  for (int row = 1; row <= 24; ++row)
    for (int col = 1; col <= 80; ++col)
      if (!(LocalScreen.CellAt(row, col) == before.CellAt(row, col))) std::abort();
  if (StatusPageText(page).size() > 86) std::abort();
  return 0;
}
