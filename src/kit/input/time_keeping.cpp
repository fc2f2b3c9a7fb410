#include "kit/input/time_keeping.h"

#include "kit/input/input_state.h"
#include "kit/input/keys.h"
#include "kit/session/host_state.h"
#include "platform/multitasker.h"
#include "platform/platform.h"
#include "util/formatting.h"

void GetTimeOfDay(std::uint32_t& hour, std::uint32_t& minute, std::uint32_t& second, std::uint32_t& hundredths) {
  const DateTime now = Plat().clock->Now();
  hour = static_cast<std::uint32_t>(now.hour);
  minute = static_cast<std::uint32_t>(now.minute);
  second = static_cast<std::uint32_t>(now.second);
  hundredths = static_cast<std::uint32_t>(now.hundredths);
}

std::int32_t ClockHundredths() {
  const DateTime now = Plat().clock->Now();
  return now.hour * 360000 + now.minute * 6000 + now.second * 100 + now.hundredths;
}

std::int32_t MinutesLeft() {
  // A call that passes midnight counts on into the next day.
  const std::int32_t elapsed = SecondsSince(Input.TimeBase, SecondsOfDay());
  return static_cast<std::int32_t>(Host.Record.U16(ExitInfo::minutes_left)) - elapsed / 60;
}

void GiveTime(std::int32_t minutes) {
  const auto n = static_cast<std::uint16_t>(minutes);
  Host.Record.SetU16(ExitInfo::minutes_left, static_cast<std::uint16_t>(Host.Record.U16(ExitInfo::minutes_left) + n));
  Host.Record.SetU16(ExitInfo::time_used_today,
                     static_cast<std::uint16_t>(Host.Record.U16(ExitInfo::time_used_today) - n));
}

void TakeTime(std::int32_t minutes) {
  const auto n = static_cast<std::uint16_t>(minutes);
  const std::uint16_t left = Host.Record.U16(ExitInfo::minutes_left);
  // Time taken stops at 0 rather than wrapping to 65535 minutes.
  Host.Record.SetU16(ExitInfo::minutes_left, static_cast<std::uint16_t>(left > n ? left - n : 0));
  Host.Record.SetU16(ExitInfo::time_used_today,
                     static_cast<std::uint16_t>(Host.Record.U16(ExitInfo::time_used_today) + n));
}

namespace {

enum class DelayKind { kAnyKey, kRemoteKey, kFixed };

void Delay(std::int32_t hundredths, DelayKind kind) {
  const std::int32_t start = ClockHundredths();
  const std::int32_t first = ClockHundredths() - start;
  for (;;) {
    const std::int32_t elapsed = ClockHundredths() - start;
    if (elapsed < first || elapsed >= hundredths) return;
    if (kind == DelayKind::kAnyKey && (RemoteKeyReady() || LocalKeyReady())) return;
    if (kind == DelayKind::kRemoteKey && RemoteKeyReady()) return;
    ReleaseTimeSlice();
    if (Input.CarrierLost) return;
  }
}

}  // namespace

void DelayAnyKey(std::int32_t hundredths) { Delay(hundredths, DelayKind::kAnyKey); }
void DelayRemoteKey(std::int32_t hundredths) { Delay(hundredths, DelayKind::kRemoteKey); }
void DelayFixed(std::int32_t hundredths) { Delay(hundredths, DelayKind::kFixed); }
