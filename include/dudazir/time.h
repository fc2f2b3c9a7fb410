// The clock, the caller's time and the three delays (hundredths of a second).
#pragma once

#include <cstdint>

namespace dudazir {

// The caller's minutes left in this call.
std::int32_t MinutesLeft();
// More or less time for the caller, in minutes.
void GiveTime(std::int32_t minutes);
void TakeTime(std::int32_t minutes);
// Waits, ending early on a key from either side (the key stays unread).
void DelayAnyKey(std::int32_t hundredths);
// Waits, ending early on a key from the caller.
void DelayRemoteKey(std::int32_t hundredths);
// Waits the whole time.
void DelayFixed(std::int32_t hundredths);

void GetTimeOfDay(std::uint32_t& hour, std::uint32_t& minute, std::uint32_t& second, std::uint32_t& hundredths);
// hour * 3600 + minute * 60 + second.
std::int32_t SecondsOfDay();
// Seconds from `earlier` to `later`, both SecondsOfDay values: the kit's one
// rule for time across midnight. A passed midnight counts on into the next
// day; a clock set back by less than half a day (the end of daylight saving
// time, a correction) counts as no time rather than as nearly a whole day.
std::int32_t ElapsedSeconds(std::int32_t earlier, std::int32_t later);

}  // namespace dudazir
