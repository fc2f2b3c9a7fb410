/*
 * Checks that two generators with one seed give equal draws below the range asked for.
 */
#include "util/random.h"

#include <gtest/gtest.h>

namespace dudazir {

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
  // No unsigned number lies below 0, so this range yields 0.
  EXPECT_EQ(a.Next(0), 0u);
}

}  // namespace

}  // namespace dudazir
