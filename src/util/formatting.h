// Number, date and time texts.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include <dudazir/short_string.h>

namespace dudazir {

extern const std::array<std::string_view, 13> MonthNames;  // 1-12: "Jan" to "Dec"

ShortString NumToStr(std::int32_t n);
ShortString ZeroPadNumber(std::uint16_t n);                     // at least two digits
ShortString ZeroPad2(std::string_view digits);                  // leading zeros up to two characters
ShortString PadText(std::string_view text, std::size_t width);  // exactly width characters
ShortString FlagString(std::uint8_t bits);                      // "X"/"-" per bit, bit 0 first
// "2026-01-31 09:05:00": the year in at least four digits, the rest in at least two.
ShortString DateTimeStamp(int year, int month, int day, int hour, int minute, int second);

}  // namespace dudazir
