#include "util/formatting.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <string>

#include "support/kit_fixture.h"

namespace {

TEST(NumberTextsTest, NumToStr) {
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
  EXPECT_EQ(FlagString(0), "--------");
  EXPECT_EQ(FlagString(1), "X-------");
  EXPECT_EQ(FlagString(128), "-------X");
  EXPECT_EQ(FlagString(24), "---XX---");
  EXPECT_EQ(FlagString(255), "XXXXXXXX");
}

TEST(NumberTextsTest, MonthNames) {
  const char* want[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  for (int m = 1; m <= 12; ++m) EXPECT_EQ(MonthNames[m], want[m - 1]);
}

class ClockTextsTest : public KitTest {};

TEST_F(ClockTextsTest, SecondsOfDayDropsHundredthsAndWrapsAtMidnight) {
  clock.Set(13, 45, 30, 99);
  EXPECT_EQ(SecondsOfDay(), 49530);
  clock.Set(23, 59, 59, 99);
  EXPECT_EQ(SecondsOfDay(), 86399);
  clock.Advance(10);
  EXPECT_EQ(SecondsOfDay(), 0);
  EXPECT_EQ(SecondsSince(86399, 0), 1);
  EXPECT_EQ(SecondsSince(100, 160), 60);
  EXPECT_EQ(SecondsSince(5, 5), 0);
}

// Free space per drive letter as the test sets it; records what was asked.
class FreeSpaceFiles : public PosixFiles {
 public:
  bool FreeSpace(char drive, std::int64_t& bytes) override {
    asked += drive;
    const auto it = free.find(drive);
    if (it == free.end()) return false;
    bytes = it->second;
    return true;
  }
  std::map<char, std::int64_t> free;
  std::string asked;
};

class FreeSpaceTest : public KitTest {
 protected:
  void SetUp() override {
    KitTest::SetUp();
    Platform p = Plat();
    p.files = &drives;
    InstallPlatform(p);
  }
  FreeSpaceFiles drives;
};

TEST_F(FreeSpaceTest, SumsTheDrivesCToWThatExist) {
  EXPECT_EQ(TotalFreeSpace(), 0);
  EXPECT_EQ(drives.asked, "CDEFGHIJKLMNOPQRSTUVW") << "A:, B: and drives past W: are never asked";
  drives.free = {{'A', 1}, {'B', 2}, {'C', 123456789}, {'X', 4}};
  EXPECT_EQ(TotalFreeSpace(), 123456789) << "only C: present: exactly its free space";
  drives.free['W'] = 11;
  drives.free['M'] = 0;
  EXPECT_EQ(TotalFreeSpace(), 123456800);
}

TEST_F(FreeSpaceTest, TheSumIsSignedThirtyTwoBits) {
  drives.free = {{'C', 0x60000000}, {'D', 0x60000000}};
  EXPECT_EQ(TotalFreeSpace(), static_cast<std::int32_t>(0xC0000000u)) << "above 2147483647 comes out negative";
}

TEST_F(FreeSpaceTest, HostDrivesAreTheMappedDirectories) {
  for (char d = 'A'; d <= 'Z'; ++d) ::unsetenv((std::string("DUDAZIR_DRIVE_") + d).c_str());
  std::int64_t bytes = -1;
  EXPECT_FALSE(files.FreeSpace('C', bytes)) << "an unmapped drive does not exist";
  ::setenv("DUDAZIR_DRIVE_C", dir.c_str(), 1);
  ::setenv("DUDAZIR_DRIVE_D", (dir / "no-such-dir").c_str(), 1);
  EXPECT_TRUE(files.FreeSpace('C', bytes));
  EXPECT_GE(bytes, 0);
  EXPECT_TRUE(files.FreeSpace('c', bytes)) << "either case names the drive";
  EXPECT_FALSE(files.FreeSpace('D', bytes)) << "a mapping to nothing is no drive";
  ::unsetenv("DUDAZIR_DRIVE_C");
  ::unsetenv("DUDAZIR_DRIVE_D");
}

}  // namespace
