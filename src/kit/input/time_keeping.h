// The clock, the caller's time account and the three delays.
#pragma once

#include <cstdint>

void GetTimeOfDay(std::uint32_t& hour, std::uint32_t& minute, std::uint32_t& second, std::uint32_t& hundredths);
// Hundredths of a second since midnight.
std::int32_t ClockHundredths();
std::int32_t MinutesLeft();
void GiveTime(std::int32_t minutes);
void TakeTime(std::int32_t minutes);
void DelayAnyKey(std::int32_t hundredths);
void DelayRemoteKey(std::int32_t hundredths);
void DelayFixed(std::int32_t hundredths);
