#include "kit/input/keys.h"

#include "kit/console/hot_keys.h"
#include "kit/input/input_state.h"
#include "kit/input/time_keeping.h"
#include "kit/session/session_state.h"
#include "platform/fossil.h"
#include "platform/platform.h"
#include "util/formatting.h"

void WatchTick() {
  if (++Input.TickCount < 50) return;
  Input.TickCount = 0;
}

bool LocalKeyReady() {
  WatchTick();
  return Input.PendingScan >= 0 || Plat().terminal->KeyReady();
}

std::uint8_t ReadLocalKey() {
  if (Input.PendingScan >= 0) {
    const int scan = Input.PendingScan;
    Input.PendingScan = -1;
    return static_cast<std::uint8_t>(scan);
  }
  int key;
  while ((key = Plat().terminal->ReadKey()) < 0) Plat().clock->Wait(10, WaitSet{-1, Plat().terminal->InputFd()});
  if (key >= 256) {
    Input.PendingScan = key - 256;
    return 0;
  }
  return static_cast<std::uint8_t>(key);
}

bool RemoteKeyReady() {
  const bool ready = !Session.LocalMode && FossilInputReady();
  WatchTick();
  return ready;
}

std::uint8_t RemoteReadKey() {
  for (;;) {
    DelayAnyKey(5);
    if (!RemoteKeyReady()) WatchTick();
    if (Input.CarrierLost) return 13;
    if (RemoteKeyReady()) break;
  }
  Input.LastActivity = SecondsOfDay();
  return FossilReadChar();
}

std::int32_t GetKey() {
  for (;;) {
    DelayAnyKey(100);
    if (Input.CarrierLost) return 13;
    if (RemoteKeyReady() || LocalKeyReady()) break;
  }
  Input.LastKeyLocal = true;
  if (LocalKeyReady()) return SysopKey();
  Input.LastKeyLocal = false;
  return RemoteReadKey();
}
