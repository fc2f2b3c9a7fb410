/*
 * Checks how the minutes left are counted and changed, and how long the three delay calls last,
 * against a clock the tests can set and advance. The time tests load the host records with a
 * number of minutes, then move the clock or call GiveTime and TakeTime, and read the result back.
 * The delay tests open a remote line first and hand each delay to Timed, which compares the clock
 * before and after. Keys, a lost carrier and midnight serve there as reasons to end early.
 */
#include "kit/input/time_keeping.h"
#include <dudazir/hooks.h>

#include "kit/input/input_fixture.h"
#include "kit/input/keys.h"
#include "kit/state/kit_state.h"
#include "support/test_state.h"

namespace dudazir {

namespace {

using TimeKeepingTest = InputTest;

TEST_F(TimeKeepingTest, MinutesLeftCountsDownByWholeMinutes) {
  struct Case {
    const char* name;
    int startH, startM, startS;
    long long afterSeconds;
    std::int32_t left;
  };
  const Case cases[] = {
      {"just set", 12, 0, 0, 0, 10},          {"59 seconds", 12, 0, 0, 59, 10},
      {"60 seconds", 12, 0, 0, 60, 9},        {"599 seconds", 12, 0, 0, 599, 1},
      {"600 seconds", 12, 0, 0, 600, 0},      {"past the limit", 12, 0, 0, 720, -2},
      {"across midnight", 23, 59, 30, 70, 9}, {"across midnight, ten minutes", 23, 55, 0, 600, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The clock is set before the records are loaded, so the count starts from this time. After
    // 599 seconds 9 whole minutes have passed and 10 - 9 = 1 is left; 23:59:30 plus 70 seconds
    // crosses midnight and still costs one minute.
    clock.Set(c.startH, c.startM, c.startS);
    LoadRecords(10);
    clock.Advance(c.afterSeconds * 1000);
    EXPECT_EQ(MinutesLeft(), c.left);
  }
}

TEST_F(TimeKeepingTest, MinutesLeftReadsTheWordUnsigned) {
  // Read as a signed 16-bit word, this value would come out as -1.
  LoadRecords(65535);
  EXPECT_EQ(MinutesLeft(), 65535);
}

TEST_F(TimeKeepingTest, ElapsedSecondsAcrossMidnightAndClockChanges) {
  struct Case {
    const char* name;
    std::int32_t earlier, later, elapsed;
  };
  // A later time below the earlier one can mean midnight or a clock set back. From 50000 to 6800
  // is 6800 + 86400 - 50000 = 43200, half a day, and still counts as midnight; from 10800 to 7200
  // would be 82800 that way and gives 0 instead.
  const Case cases[] = {
      {"same day", 3600, 3700, 100},
      {"equal", 500, 500, 0},
      {"past midnight", 86390, 10, 20},
      {"half a day, past midnight", 50000, 6800, 43200},
      {"clock set back an hour", 10800, 7200, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ElapsedSeconds(c.earlier, c.later), c.elapsed);
  }
}

TEST_F(TimeKeepingTest, GiveAndTakeTimeStopAtTheEndsOfTheWord) {
  struct Case {
    const char* name;
    bool give;
    std::int32_t minutes;
    std::uint16_t left, used;  // before
    std::uint16_t leftAfter, usedAfter;
  };
  // The two words stop at their ends separately. Taking 2 from 1 leaves 0, yet the used time still
  // grows by the full 2, from 5 to 7; giving 30 at 65530 stops at 65535 while the used time drops
  // from 40 to 10.
  const Case cases[] = {
      {"take 2", false, 2, 10, 5, 8, 7},
      {"give 2", true, 2, 10, 5, 12, 3},
      {"take below zero stops at 0", false, 2, 1, 5, 0, 7},
      {"give to a caller with no time used yet", true, 30, 0, 0, 30, 0},
      {"give at the top", true, 30, 65530, 40, 65535, 10},
      {"take with the used word at the top", false, 5, 20, 65533, 15, 65535},
      {"only the low 16 bits count", true, 65536 + 3, 10, 10, 13, 7},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LoadRecords(c.left);
    TestState().host.Record.SetU16(ExitInfo::time_used_today, c.used);
    if (c.give)
      GiveTime(c.minutes);
    else
      TakeTime(c.minutes);
    EXPECT_EQ(Host.Record.U16(ExitInfo::minutes_left), c.leftAfter);
    EXPECT_EQ(Host.Record.U16(ExitInfo::time_used_today), c.usedAfter);
  }
}

TEST_F(TimeKeepingTest, GetTimeOfDayGivesTheClock) {
  clock.Set(21, 7, 45, 38);
  std::uint32_t h, m, s, hs;
  GetTimeOfDay(h, m, s, hs);
  EXPECT_EQ(h, 21u);
  EXPECT_EQ(m, 7u);
  EXPECT_EQ(s, 45u);
  EXPECT_EQ(hs, 38u);
  EXPECT_EQ(ClockHundredths(), 21 * 360000 + 7 * 6000 + 45 * 100 + 38);
}

// --- delays ---

class DelayTest : public InputTest {
 protected:
  void SetUp() override {
    InputTest::SetUp();
    OpenRemoteLine();
  }
  // The delay is given in hundredths and the result is in milliseconds, so 75 should come back as
  // about 750.
  long long Timed(void (*delay)(std::int32_t), std::int32_t hundredths) {
    const long long before = clock.ElapsedMs();
    delay(hundredths);
    return clock.ElapsedMs() - before;
  }
};

TEST_F(DelayTest, EachDelayWaitsItsTimeWhenNoKeyComes) {
  for (auto* delay : {DelayAnyKey, DelayRemoteKey, DelayFixed}) {
    // The clock counts in hundredths: the start may lie anywhere in one.
    const long long ms = Timed(delay, 75);
    EXPECT_GE(ms, 740);
    EXPECT_LE(ms, 760);
  }
}

TEST_F(DelayTest, WhichKeysEndWhichDelay) {
  struct Case {
    const char* name;
    void (*delay)(std::int32_t);
    bool remoteKey, localKey;
    bool endsAtOnce;
  };
  const Case cases[] = {
      {"any key, remote", DelayAnyKey, true, false, true},
      {"any key, local", DelayAnyKey, false, true, true},
      {"remote key, remote", DelayRemoteKey, true, false, true},
      {"remote key ignores local", DelayRemoteKey, false, true, false},
      {"fixed ignores remote", DelayFixed, true, false, false},
      {"fixed ignores local", DelayFixed, false, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // An ignored key stays in its queue, so without clearing both, the local key of one case would
    // still be there to end or confuse the next.
    line.input.clear();
    terminal.keys.clear();
    if (c.remoteKey) line.Type("r");
    if (c.localKey) terminal.Press('l');
    const int waitsBefore = clock.waits;
    const long long ms = Timed(c.delay, 100);
    if (c.endsAtOnce) {
      EXPECT_EQ(ms, 0);
      EXPECT_EQ(clock.waits, waitsBefore);  // no time slice given up
    } else {
      EXPECT_GE(ms, 990);
    }
    // The key that ended it, or that it ignored, is still waiting.
    EXPECT_EQ(line.input.size(), c.remoteKey ? 1u : 0u);
    EXPECT_EQ(terminal.keys.size(), c.localKey ? 1u : 0u);
  }
}

TEST_F(DelayTest, ZeroOrNegativeReturnsAfterOnePass) {
  for (std::int32_t h : {0, -1, -100000}) {
    SCOPED_TRACE(h);
    const int waitsBefore = clock.waits;
    for (auto* delay : {DelayAnyKey, DelayRemoteKey, DelayFixed}) EXPECT_EQ(Timed(delay, h), 0);
    EXPECT_EQ(clock.waits, waitsBefore);
  }
}

TEST_F(DelayTest, LostCarrierEndsEveryDelayAfterOnePass) {
  TestState().input.CarrierLost = true;
  for (auto* delay : {DelayAnyKey, DelayRemoteKey, DelayFixed}) {
    const int waitsBefore = clock.waits;
    Timed(delay, 500);
    // One wait shows that the delay left after a single pass instead of sleeping through its five
    // seconds.
    EXPECT_EQ(clock.waits, waitsBefore + 1);
  }
}

TEST_F(DelayTest, DelayEndsAtMidnight) {
  for (auto* delay : {DelayAnyKey, DelayRemoteKey, DelayFixed}) {
    // Set again for each delay, because the one before left the clock past midnight. Midnight is
    // 500 ms away, and one sleep of 250 ms gives the upper bound of 750.
    clock.Set(23, 59, 59, 50);
    const long long ms = Timed(delay, 200);
    // It ends at the first reading after midnight (a pass sleeps at most a
    // quarter of a second), not two seconds later.
    EXPECT_GE(ms, 500);
    EXPECT_LE(ms, 750);
  }
}

TEST_F(DelayTest, WaitingForAKeyKeepsTheStatusLineGoing) {
  LoadRecords();
  int bodies = 0;
  DoorHooks().OnIdle = [&] { ++bodies; };
  const long long ms = Timed(DelayAnyKey, 300);
  EXPECT_GE(ms, 2990);
  // The watch body (status line, limits) runs several times a second.
  EXPECT_GE(bodies, 3 * 3);
  EXPECT_LE(bodies, 3 * 10);
}

TEST_F(DelayTest, KeyDelaysTickTheWatchAndTheFixedOneDoesNot) {
  // The fixed delay has to run first: the count must still be 0 after it, and the remote-key delay
  // then raises it.
  Timed(DelayFixed, 10);
  EXPECT_EQ(Input.TickCount, 0u);
  Timed(DelayRemoteKey, 10);
  EXPECT_GT(Input.TickCount, 0u);
}

}  // namespace

}  // namespace dudazir
