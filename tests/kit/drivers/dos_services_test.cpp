/*
 * Checks the time of day, the free disk space and the shared random numbers against a clock and
 * drives the tests control. Two of the free-space tests put a recording file layer into the
 * platform, so the sum and the order of the drives asked can both be compared; the third calls the
 * fixture's own file layer and maps drives through environment variables. The random test sets the
 * clock and reseeds before each draw it compares.
 */
#include "kit/drivers/dos_services.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <string>

#include "support/kit_fixture.h"
#include "util/random.h"

namespace dudazir {

namespace {

class ClockTextsTest : public KitTest {};

TEST_F(ClockTextsTest, SecondsOfDayDropsHundredthsAndWrapsAtMidnight) {
  // 13 * 3600 + 45 * 60 + 30 = 49530; the 99 hundredths add nothing.
  clock.Set(13, 45, 30, 99);
  EXPECT_EQ(SecondsOfDay(), 49530);
  clock.Set(23, 59, 59, 99);
  EXPECT_EQ(SecondsOfDay(), 86399);
  // Ten milliseconds is the one hundredth still missing to midnight.
  clock.Advance(10);
  EXPECT_EQ(SecondsOfDay(), 0);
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
    // Only the files entry of the copy changes, so the fixture's clock stays in place.
    Platform p = Plat();
    p.files = &drives;
    InstallPlatform(p);
  }
  FreeSpaceFiles drives;
};

TEST_F(FreeSpaceTest, SumsTheDrivesCToWThatExist) {
  EXPECT_EQ(FreeSpaceOfDrives(), 0);
  EXPECT_EQ(drives.asked, "CDEFGHIJKLMNOPQRSTUVW") << "A:, B: and drives past W: are never asked";
  drives.free = {{'A', 1}, {'B', 2}, {'C', 123456789}, {'X', 4}};
  EXPECT_EQ(FreeSpaceOfDrives(), 123456789) << "only C: present: exactly its free space";
  // W: is the last drive counted, and M: exists but is full: 123456789 + 11 + 0 = 123456800.
  drives.free['W'] = 11;
  drives.free['M'] = 0;
  EXPECT_EQ(FreeSpaceOfDrives(), 123456800);
}

TEST_F(FreeSpaceTest, TheSumIsSignedThirtyTwoBits) {
  // The two sum to 3221225472, which less 2^32 is -1073741824.
  drives.free = {{'C', 0x60000000}, {'D', 0x60000000}};
  EXPECT_EQ(FreeSpaceOfDrives(), static_cast<std::int32_t>(0xC0000000u)) << "above 2147483647 comes out negative";
}

TEST_F(FreeSpaceTest, HostDrivesAreTheMappedDirectories) {
  // Mappings inherited from the environment would make C: exist before the test maps it.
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

class SharedRandomTest : public KitTest {};

TEST_F(SharedRandomTest, ReseededFromTheClock) {
  EXPECT_EQ(RandomNumber(0), 0);
  EXPECT_EQ(RandomNumber(-5), 0);
  clock.Set(10, 0, 0, 0);
  Randomize();
  // The wide range makes a chance match between two different seeds unlikely.
  const std::int32_t first = RandomNumber(1 << 30);
  clock.Set(10, 0, 0, 0);
  Randomize();
  EXPECT_EQ(RandomNumber(1 << 30), first) << "the same moment seeds the same stream";
  clock.Set(10, 0, 0, 1);
  Randomize();
  EXPECT_NE(RandomNumber(1 << 30), first) << "a hundredth later seeds another";
  for (int i = 0; i < 100; ++i) {
    const std::int32_t n = RandomNumber(6);
    EXPECT_GE(n, 0);
    EXPECT_LT(n, 6);
  }
}

}  // namespace

}  // namespace dudazir
