/*
 * Turns numbers, bit flags and dates into short texts, each returned as a new ShortString. Digits
 * are written by std::to_chars into a stack buffer with room for the longest 32-bit value, and
 * padding is added afterwards.
 */
#include "util/formatting.h"

#include <charconv>
#include <utility>

namespace dudazir {

// Slot 0 is empty so that a month number indexes directly; 13 is already out of bounds.
const std::array<std::string_view, 13> MonthNames = {"",    "Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                     "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

ShortString NumToStr(std::int32_t n) {
  char buf[16];
  const auto res = std::to_chars(buf, buf + sizeof buf, n);
  return ShortString(std::string_view(buf, static_cast<std::size_t>(res.ptr - buf)));
}

ShortString ZeroPadNumber(std::uint16_t n) {
  ShortString s = NumToStr(n);
  // One digit is the only length that falls short: 7 becomes "07", 123 stays as it is.
  if (s.size() == 1) s.Insert(0, "0");
  return s;
}

ShortString ZeroPad2(std::string_view digits) {
  ShortString s(digits);
  while (s.size() < 2) s.Insert(0, "0");
  return s;
}

ShortString PadText(std::string_view text, std::size_t width) {
  ShortString s(text);
  if (s.size() < width) s.Append(width - s.size(), ' ');
  s.Truncate(width);
  return s;
}

ShortString FlagString(std::uint8_t bits) {
  ShortString s;
  // Bit 0 comes first, so 5 gives "X-X-----".
  for (int bit = 0; bit < 8; ++bit) s.Append((bits >> bit) & 1 ? 'X' : '-');
  return s;
}

namespace {

// n in at least `width` characters, zeros after any sign, as "%0*d" writes it.
void AppendPadded(ShortString& out, int n, std::size_t width) {
  char buf[16];
  const auto res = std::to_chars(buf, buf + sizeof buf, n);
  std::string_view digits(buf, static_cast<std::size_t>(res.ptr - buf));
  if (n < 0) {
    out.Append('-');
    digits.remove_prefix(1);
    // The sign takes one of the places: -5 in width 4 gives "-005".
    if (width > 0) --width;
  }
  if (digits.size() < width) out.Append(width - digits.size(), '0');
  out.Append(digits);
}

}  // namespace

ShortString DateTimeStamp(int year, int month, int day, int hour, int minute, int second) {
  ShortString s;
  AppendPadded(s, year, 4);
  // The fields are not range-checked: a month of 13 is written as "13".
  for (const auto& [separator, n] : {std::pair{'-', month}, {'-', day}, {' ', hour}, {':', minute}, {':', second}}) {
    s.Append(separator);
    AppendPadded(s, n, 2);
  }
  return s;
}

}  // namespace dudazir
