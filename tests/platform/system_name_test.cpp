/*
 * Checks that a release string splits into major and minor numbers and that the running system is
 * named Linux.
 */
#include "platform/system_name.h"

#include <gtest/gtest.h>

namespace dudazir {

namespace {

struct ReleaseCase {
  const char* release;
  unsigned major, minor;
};
// A missing minor reads as 0; a major that is no number or is too large leaves both at 0.
const ReleaseCase kReleases[] = {
    {"6.8.0-31-generic", 6, 8},
    {"7.3.0-fc-v793", 7, 3},
    {"10.15", 10, 15},
    {"5", 5, 0},
    {"4.", 4, 0},
    {"x.1", 0, 0},
    {"", 0, 0},
    {"99999999999.1", 0, 0},
};

TEST(SystemNameTest, ReleaseNumbersBeforeAndAfterTheFirstDot) {
  for (const auto& c : kReleases) {
    SCOPED_TRACE(c.release);
    SystemName s;
    ReadRelease(c.release, s);
    EXPECT_EQ(s.major, c.major);
    EXPECT_EQ(s.minor, c.minor);
  }
}

TEST(SystemNameTest, RunningSystemIsLinux) { EXPECT_EQ(RunningSystem().name, "Linux"); }

}  // namespace

}  // namespace dudazir
