// Files a door shares with other nodes: the lock every node takes, and the
// whole-file read.
#include <dudazir/files.h>

#include <gtest/gtest.h>

#include "kit/input/time_keeping.h"
#include "support/kit_fixture.h"

namespace dudazir {

namespace {

class SharedFilesTest : public KitTest {};

TEST_F(SharedFilesTest, ALockIsOneNodesAtATimeAndWaitsItsTimeForTheOther) {
  FileLock first;
  ASSERT_EQ(first.Acquire("WALL.LCK", 0), 0) << "a missing lock file is made";
  EXPECT_TRUE(first.Held());
  EXPECT_TRUE(FileExists("WALL.LCK"));

  // Another node (another open of the same file) waits its time, then gives up.
  FileLock second;
  // Noon keeps the plain subtraction below clear of midnight, where the count of hundredths starts
  // again at 0.
  clock.Set(12, 0, 0);
  const std::int32_t before = ClockHundredths();
  // The lower-case name must reach the same file, or the two locks would not meet. The bounds
  // below accept 150 to 199 hundredths, so the wait may overrun by less than half a second.
  EXPECT_EQ(second.Acquire("wall.lck", 150), 33) << "held by another: lock violation";
  EXPECT_FALSE(second.Held());
  EXPECT_GE(ClockHundredths() - before, 150) << "it waited the time it was given";
  EXPECT_LT(ClockHundredths() - before, 200);

  first.Release();
  EXPECT_FALSE(first.Held());
  EXPECT_EQ(second.Acquire("WALL.LCK", 0), 0) << "free again once released";
  EXPECT_EQ(ReadFile("WALL.LCK"), "") << "nothing is ever written to a lock file";
}

TEST_F(SharedFilesTest, AWaitAcrossMidnightEndsInItsTime) {
  FileLock first, second;
  ASSERT_EQ(first.Acquire("WALL.LCK", 0), 0);
  // From 23:59:59.50, a wait of 100 hundredths ends at 00:00:00.50, which reads as about 50. An
  // end time computed without the wrap would lie past the day's last hundredth and not be reached.
  clock.Set(23, 59, 59, 50);
  EXPECT_EQ(second.Acquire("WALL.LCK", 100), 33);
  EXPECT_LT(ClockHundredths(), 100) << "it ended one second on, past midnight, not a day later";
}

TEST_F(SharedFilesTest, FilesThatCannotBeHadSayWhy) {
  FileLock lock;
  EXPECT_EQ(lock.Acquire("NO\\SUCH\\DIR\\WALL.LCK", 0), 3) << "path not found";
  // Starting from old content shows that a failed read empties the string.
  std::string text = "stale";
  EXPECT_EQ(ReadWholeFile("NOWALL.TXT", text), 2);
  EXPECT_EQ(text, "");
  // 20000 + 3 bytes, so the size check catches a read that stops part of the way.
  WriteFile("WALL.TXT", std::string(20000, 'x') + "end");
  EXPECT_EQ(ReadWholeFile("wall.txt", text), 0);
  EXPECT_EQ(text.size(), 20003u);
  EXPECT_EQ(ReplaceFile("WALL.TXT", std::string_view("new\r\n")), 0);
  EXPECT_EQ(ReadFile("WALL.TXT"), "new\r\n");
}

}  // namespace

}  // namespace dudazir
