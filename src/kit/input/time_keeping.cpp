#include "kit/input/time_keeping.h"

#include <algorithm>

#include "kit/drivers/dos_services.h"
#include "kit/drivers/line_stack.h"
#include "kit/drivers/waits.h"
#include "kit/input/keys.h"
#include "kit/state/kit_state.h"
#include "platform/platform.h"
#include "util/formatting.h"

namespace dudazir {

void GetTimeOfDay(std::uint32_t& hour, std::uint32_t& minute, std::uint32_t& second, std::uint32_t& hundredths) {
  const DateTime now = Plat().clock->Now();
  hour = static_cast<std::uint32_t>(now.hour);
  minute = static_cast<std::uint32_t>(now.minute);
  second = static_cast<std::uint32_t>(now.second);
  hundredths = static_cast<std::uint32_t>(now.hundredths);
}

std::int32_t ElapsedSeconds(std::int32_t earlier, std::int32_t later) {
  constexpr std::int32_t kDay = 86400;
  const std::int32_t d = later - earlier;
  if (d >= 0) return d;
  return d <= -kDay / 2 ? d + kDay : 0;
}

std::int32_t MinutesLeft() {
  const std::int32_t elapsed = ElapsedSeconds(Host.TimeBase, SecondsOfDay());
  return static_cast<std::int32_t>(Host.Record.U16(ExitInfo::minutes_left)) - elapsed / 60;
}

namespace {

enum class DelayKind { kAnyKey, kRemoteKey, kFixed };

// How often a door waiting for a key runs the watch body (status line,
// limits, carrier): four times a second.
constexpr int kWatchPeriodMs = 250;

// How long one pass of a delay sleeps. The slice wakes at once on a key from
// either side, so the passes of a key wait between two runs of the watch body
// only count ticks: they run back to back, and the pass after the body sleeps
// for the whole watch period. A waiting door so wakes a few times a second
// instead of a hundred. A fixed delay sleeps through. Never past the end of
// the delay.
int PassSleepMs(DelayKind kind, std::int32_t hundredthsLeft) {
  const int left = static_cast<int>(std::min<std::int32_t>(hundredthsLeft, kWatchPeriodMs / 10)) * 10;
  if (kind == DelayKind::kFixed) return left;
  return Input.TickCount < 2 ? left : 0;  // the body has just run
}

// The input that ends a delay early wakes its sleep at once; other input waits.
WakeOn WakeFor(DelayKind kind) {
  switch (kind) {
    case DelayKind::kAnyKey:
      return WakeOn::kAnyInput;
    case DelayKind::kRemoteKey:
      return WakeOn::kLine;
    default:
      return WakeOn::kNothing;
  }
}

// A key that ends the delay is there.
bool KeyEnds(DelayKind kind) {
  if (kind == DelayKind::kAnyKey) return RemoteKeyReady() || LocalKeyReady();
  return kind == DelayKind::kRemoteKey && RemoteKeyReady();
}

void Delay(std::int32_t hundredths, DelayKind kind) {
  // A delay times what the caller sees: a fade step's bytes reach him
  // before its pause begins, also when a key ends the pause at once.
  FlushLineOutput();
  if (hundredths <= 0) return;
  // A key already there ends the delay before the clock is looked at: a
  // caller's typeahead (or a flood) costs no clock reads per key.
  if (KeyEnds(kind)) return;
  bool looked = true;
  const std::int32_t start = ClockHundredths();
  const std::int32_t first = ClockHundredths() - start;
  for (;;) {
    const std::int32_t elapsed = ClockHundredths() - start;
    // A clock that goes back (midnight, or set back) ends the wait: a
    // pause never outlasts a change of the clock. Durations across
    // midnight are ElapsedSeconds' to count.
    if (elapsed < first || elapsed >= hundredths) return;
    if (!looked && KeyEnds(kind)) return;
    looked = false;
    WaitForInput(PassSleepMs(kind, hundredths - elapsed), WakeFor(kind));
    if (Input.CarrierLost) return;
  }
}

}  // namespace

void DelayAnyKey(std::int32_t hundredths) { Delay(hundredths, DelayKind::kAnyKey); }
void DelayRemoteKey(std::int32_t hundredths) { Delay(hundredths, DelayKind::kRemoteKey); }
void DelayFixed(std::int32_t hundredths) { Delay(hundredths, DelayKind::kFixed); }

}  // namespace dudazir
