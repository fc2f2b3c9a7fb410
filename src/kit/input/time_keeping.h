// The clock, the caller's time account and the three delays.
#pragma once

#include <cstdint>

void GetTimeOfDay(std::uint32_t& hour, std::uint32_t& minute, std::uint32_t& second, std::uint32_t& hundredths);
// Hundredths of a second since midnight.
std::int32_t ClockHundredths();
// The kit's one rule for time across midnight. Seconds from `earlier` to
// `later`, both seconds since midnight. A passed midnight counts on into the next day; a clock set back by less than half a
// day (the end of daylight saving time, a correction) counts as no time
// rather than as nearly a whole day.
std::int32_t ElapsedSeconds(std::int32_t earlier, std::int32_t later);
std::int32_t MinutesLeft();
void GiveTime(std::int32_t minutes);
void TakeTime(std::int32_t minutes);
void DelayAnyKey(std::int32_t hundredths);
void DelayRemoteKey(std::int32_t hundredths);
void DelayFixed(std::int32_t hundredths);
