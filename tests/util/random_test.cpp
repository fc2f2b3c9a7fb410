#include "util/random.h"

#include <gtest/gtest.h>

#include "support/kit_fixture.h"

namespace {

TEST(KitRandomTest, SameSeedSameStreamAndAlwaysInRange) {
  KitRandom a(kScrambleSeed), b(kScrambleSeed);
  for (std::uint32_t range : {1u, 2u, 7u, 128u, 1000u, 0xFFFFFFFFu}) {
    SCOPED_TRACE(range);
    for (int i = 0; i < 200; ++i) {
      const std::uint32_t x = a.Next(range);
      EXPECT_EQ(x, b.Next(range));
      EXPECT_LT(x, range);
    }
  }
  EXPECT_EQ(a.Next(0), 0u);
}

class SharedRandomTest : public KitTest {};

TEST_F(SharedRandomTest, ReseededFromTheClock) {
  EXPECT_EQ(RandomNumber(0), 0);
  EXPECT_EQ(RandomNumber(-5), 0);
  clock.Set(10, 0, 0, 0);
  Randomize();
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
