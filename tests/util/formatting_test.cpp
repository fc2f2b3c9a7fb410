/*
 * Checks the helpers that turn numbers, padded texts, flag bytes and dates into short strings.
 * Several tests walk a table of inputs and wanted texts, with a trace that names the failing row.
 * The date stamps have no fixed answers: snprintf builds the wanted text. The tests share no
 * state, so their order does not matter.
 */
#include "util/formatting.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace dudazir {

namespace {

TEST(NumberTextsTest, NumToStr) {
  // The lowest value is written as a subtraction because 2147483648 does not fit a 32-bit int and
  // so cannot simply be negated.
  const std::pair<std::int32_t, const char*> cases[] = {
      {0, "0"}, {7, "7"}, {-7, "-7"}, {2147483647, "2147483647"}, {-2147483647 - 1, "-2147483648"}};
  for (const auto& [n, want] : cases) {
    SCOPED_TRACE(want);
    EXPECT_EQ(NumToStr(n), want);
  }
  EXPECT_EQ(NumToStr(-2147483647 - 1).size(), 11u);
}

TEST(NumberTextsTest, ZeroPadding) {
  EXPECT_EQ(ZeroPadNumber(0), "00");
  EXPECT_EQ(ZeroPadNumber(7), "07");
  EXPECT_EQ(ZeroPadNumber(12), "12");
  EXPECT_EQ(ZeroPadNumber(123), "123");
  EXPECT_EQ(ZeroPadNumber(65535), "65535");
  EXPECT_EQ(ZeroPad2(""), "00");
  EXPECT_EQ(ZeroPad2("7"), "07");
  EXPECT_EQ(ZeroPad2("12"), "12");
  EXPECT_EQ(ZeroPad2("2026"), "2026");
}

TEST(NumberTextsTest, PadTextHasExactlyTheWidth) {
  struct Case {
    std::string text;
    std::size_t width;
    std::string want;
  };
  const Case cases[] = {
      {"5", 2, "5 "},
      {"234", 2, "23"},
      {std::string(30, 't'), 80, std::string(30, 't') + std::string(50, ' ')},
      {std::string(30, 't'), 0, ""},
      {"", 3, "   "},
      {"ab", 2, "ab"},
      {"x", 255, "x" + std::string(254, ' ')},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text + "/" + std::to_string(c.width));
    const ShortString got = PadText(c.text, c.width);
    EXPECT_EQ(got, c.want);
    EXPECT_EQ(got.size(), c.width);
  }
}

TEST(NumberTextsTest, FlagStringBitZeroFirst) {
  // Bit 0 is the leftmost place: 24 is 8 + 16, bits 3 and 4, so the fourth and fifth places show
  // X.
  EXPECT_EQ(FlagString(0), "--------");
  EXPECT_EQ(FlagString(1), "X-------");
  EXPECT_EQ(FlagString(128), "-------X");
  EXPECT_EQ(FlagString(24), "---XX---");
  EXPECT_EQ(FlagString(255), "XXXXXXXX");
}

TEST(NumberTextsTest, DateTimeStampPadsAsPrintfWould) {
  struct Stamp {
    int year, month, day, hour, minute, second;
  };
  // Values outside the calendar are not refused: year 12345 widens its field, and year -5 comes
  // out as "-005".
  const Stamp kStamps[] = {{2026, 1, 31, 9, 5, 0},   {1999, 12, 1, 23, 59, 59}, {0, 0, 0, 0, 0, 0},
                           {12345, 100, 7, 0, 0, 7}, {-5, -1, 3, 4, 5, 6},      {987, 10, 10, 10, 10, 10}};
  for (const auto& t : kStamps) {
    char want[64];
    std::snprintf(want, sizeof want, "%04d-%02d-%02d %02d:%02d:%02d", t.year, t.month, t.day, t.hour, t.minute,
                  t.second);
    SCOPED_TRACE(want);
    EXPECT_EQ(DateTimeStamp(t.year, t.month, t.day, t.hour, t.minute, t.second), std::string_view(want));
  }
}

TEST(NumberTextsTest, MonthNames) {
  const char* want[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  // The table is read from 1, the wanted list from 0.
  for (int m = 1; m <= 12; ++m) EXPECT_EQ(MonthNames[m], want[m - 1]);
}

}  // namespace

}  // namespace dudazir
