/*
 * Tests the watch and the reading of keys on a fake clock. LocalKeyReady and RemoteKeyReady each
 * run a watch tick, and every fiftieth tick reaches the watch body, which checks inactivity and
 * the time limit and can end the door; it does so only while the watch is armed and the host
 * records are loaded. GetKey serves the local keyboard and the caller's line and folds multi-byte
 * sequences into one code. The remote tests script when each byte arrives, since the gaps between
 * bytes decide how a sequence is read.
 */
#include "kit/input/keys.h"
#include <dudazir/hooks.h>

#include <string>

#include "kit/door/kit_init.h"
#include "kit/drivers/caller_line.h"
#include "kit/drivers/dos_services.h"
#include "kit/input/carrier.h"
#include "kit/input/input_fixture.h"
#include "kit/input/time_keeping.h"
#include "kit/state/kit_state.h"
#include "support/test_state.h"

namespace dudazir {

namespace {

class WatchTest : public InputTest {
 protected:
  void SetUp() override {
    InputTest::SetUp();
    DoorHooks().OnIdle = [this] { ++idleRuns; };
  }
  // Counts the body runs that got as far as OnIdle; a run that finds the time limit reached does
  // not.
  int idleRuns = 0;
};

TEST_F(WatchTest, BodyRunsOnEveryFiftiethTick) {
  struct Case {
    int ticks;
    int bodyRuns;
    std::uint32_t countAfter;
  };
  // The count returns to 0 when the body runs, so 99 ticks are one run at the fiftieth and 49
  // ticks counted since.
  const Case cases[] = {{49, 0, 49}, {50, 1, 0}, {99, 1, 49}, {100, 2, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.ticks);
    // Without the reset the 49 ticks of the first case would carry over, and the second would
    // reach the body on its first tick.
    ResetKitState();
    DoorHooks().OnIdle = [this] { ++idleRuns; };
    idleRuns = 0;
    GoLocal();
    LoadRecords();
    for (int i = 0; i < c.ticks; ++i) WatchTick();
    EXPECT_EQ(idleRuns, c.bodyRuns);
    EXPECT_EQ(Input.TickCount, c.countAfter);
  }
}

TEST_F(WatchTest, BeforeTheRecordsAreLoadedTheTickOnlyCounts) {
  GoLocal();
  TestState().host.Config.SetU16(ConfigRa::inactivity_timeout, 0);  // would end the call at once
  for (int i = 0; i < 50; ++i) WatchTick();
  // Fifty ticks wrap the count to 0 even though the body's work is skipped, so loading the records
  // later does not set off an overdue run.
  EXPECT_EQ(Input.TickCount, 0u);
  EXPECT_EQ(idleRuns, 0);
  EXPECT_EQ(ender.ends, 0);
}

TEST_F(WatchTest, DisarmedWatchCountsButDoesNothing) {
  GoLocal();
  LoadRecords(0, 0);  // both limits reached
  TestState().input.WatchArmed = false;
  for (int i = 0; i < 100; ++i) WatchTick();
  EXPECT_EQ(Input.TickCount, 0u);
  EXPECT_EQ(idleRuns, 0);
  EXPECT_EQ(ender.ends, 0);
}

// Runs the watch body once; the exit code, or -1 when the call goes on.
int RunBody() {
  // One short of a full round, so the single tick below reaches the body. If the body ends the
  // door, control does not come back here and ExitCodeOf reports the exit code instead.
  TestState().input.TickCount = 49;
  WatchTick();
  return -1;
}

TEST_F(WatchTest, InactivityLimitIsInclusive) {
  struct Case {
    const char* name;
    std::uint16_t timeout;
    int idle;
    bool fires;
  };
  // The limit is reached when the idle seconds equal the timeout or exceed it: 300 against 300
  // ends the call, 299 does not. Read as a signed 16-bit number, 65535 would be -1 and even no
  // idle time would reach it.
  const Case cases[] = {
      {"idle equals the limit", 300, 300, true},
      {"one second less", 300, 299, false},
      {"limit 0 ends at the first run", 0, 0, true},
      {"limit 65535 read unsigned", 65535, 3600, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ResetKitState();
    terminal.stuffed.clear();
    GoLocal();
    clock.Set(12, 0, 0);
    // 600 minutes left keep the time limit out of the way, as the longest idle time here, 3600
    // seconds, uses up only 60 of them. Starting at noon keeps midnight out as well.
    LoadRecords(600, c.timeout);
    clock.Advance(c.idle * 1000LL);
    const int code = ExitCodeOf([] { RunBody(); });
    EXPECT_EQ(code, c.fires ? 0 : -1);
    EXPECT_EQ(Input.IdleSeconds, c.idle);
    if (c.fires) {
      // The local hang-up leaves Alt-H for the host.
      ASSERT_EQ(terminal.stuffed.size(), 1u);
      EXPECT_EQ(terminal.stuffed[0], 0x2300);
    }
  }
}

TEST_F(WatchTest, InactivityOnALineShowsWakeUpFlushesAndHangsUp) {
  OpenRemoteLine();
  LoadRecords(60, 300);
  clock.Advance(300 * 1000LL);
  EXPECT_EQ(ExitCodeOf([] { RunBody(); }), 0);
  EXPECT_NE(line.sent.find("WAKE UP!"), std::string::npos);
  // The hang-up purges waiting output, so the notice has to be flushed or the caller might not see
  // it.
  EXPECT_GE(line.flushes, 1);
  ASSERT_FALSE(line.dtrChanges.empty());
  EXPECT_FALSE(line.dtrChanges.front());  // the hang-up dropped DTR
  EXPECT_TRUE(Input.WatchArmed);
}

TEST_F(WatchTest, MidnightDoesNotBlindTheInactivityWatch) {
  GoLocal();
  clock.Set(23, 59, 50);
  LoadRecords(600, 300);
  // The second of the day goes from 86390 to 300, a difference of -86090; adding the 86400 seconds
  // of a day gives the 310 expected below.
  clock.Advance(310 * 1000LL);  // 00:05:00 of the next day
  EXPECT_EQ(ExitCodeOf([] { RunBody(); }), 0);
  EXPECT_EQ(Input.IdleSeconds, 310);
}

TEST_F(WatchTest, ClockSetBackIsNoIdleTime) {
  // The end of daylight saving time moves the clock back an hour; that is
  // neither a day of idleness nor a day of time used.
  GoLocal();
  clock.Set(3, 0, 0);
  LoadRecords(60, 300);
  // This step is -3570 seconds. Taken for a passed midnight it would become 82830 idle seconds,
  // far over the limit of 300, so a small step back has to be told apart from a new day.
  clock.Set(2, 0, 30);
  EXPECT_EQ(ExitCodeOf([] { RunBody(); }), -1);
  EXPECT_EQ(Input.IdleSeconds, 0);
  EXPECT_EQ(MinutesLeft(), 60);
}

TEST_F(WatchTest, TimeLimitBackspaceGrantsThirtyMinutes) {
  GoLocal();
  LoadRecords(0, 300);
  TestState().host.Record.SetU16(ExitInfo::time_used_today, 50);
  // The x before Backspace is passed over, and the two keys after it must not be left for the door
  // to read as input.
  terminal.Press({'x', 8, 'y', 'z'});
  EXPECT_EQ(ExitCodeOf([] { RunBody(); }), -1);
  EXPECT_EQ(Host.Record.U16(ExitInfo::minutes_left), 30);
  // The thirty minutes are also taken off the time used today: 50 - 30 = 20.
  EXPECT_EQ(Host.Record.U16(ExitInfo::time_used_today), 20);
  EXPECT_TRUE(Input.WatchArmed);
  EXPECT_TRUE(terminal.keys.empty());  // the keys after Backspace were taken too
  // The body goes on running as before.
  EXPECT_EQ(ExitCodeOf([] { RunBody(); }), -1);
  // One and not two: the run that granted the time did not reach OnIdle, the second run did.
  EXPECT_EQ(idleRuns, 1);
}

TEST_F(WatchTest, TimeLimitWithoutBackspaceHangsUp) {
  struct Case {
    const char* name;
    std::vector<int> keys;
  };
  const Case cases[] = {{"no key", {}}, {"other keys", {'a', 13, 256 + 59}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ResetKitState();
    terminal.keys.clear();
    terminal.stuffed.clear();
    GoLocal();
    LoadRecords(0, 300);
    for (int k : c.keys) terminal.Press(k);
    const long long before = clock.ElapsedMs();
    EXPECT_EQ(ExitCodeOf([] { RunBody(); }), 0);
    EXPECT_GE(clock.ElapsedMs() - before, 750);  // the sysop had the pause to answer
    EXPECT_EQ(terminal.stuffed.size(), 1u);
  }
}

TEST_F(WatchTest, TimeLimitOnALinePurgesAndShowsTheNotice) {
  OpenRemoteLine();
  LoadRecords(1, 300);
  // The idle time grows by the same 60 seconds but stays below its limit of 300, so only the time
  // limit can end this call.
  clock.Advance(60 * 1000LL);  // the last minute is used up
  line.Type("typed ahead");
  EXPECT_EQ(ExitCodeOf([] { RunBody(); }), 0);
  EXPECT_TRUE(line.input.empty());
  EXPECT_GE(line.outputPurges, 1);
  // The notice reached the caller readable; its text is the kit's own.
  EXPECT_NE(line.sent.find("TIME"), std::string::npos);
}

// --- the caller's keys ---

class RemoteKeyTest : public InputTest {
 protected:
  // Built on the clock of the base class, which exists before this member does. SetUp opens the
  // session on this line in place of the fixture's own.
  TimedLine timed{clock};
  void SetUp() override {
    InputTest::SetUp();
    OpenRemoteLineOn(timed);
  }
};

TEST_F(RemoteKeyTest, DecodesTheCallersKeySequences) {
  struct Arrival {
    long long atMs;
    std::string bytes;
  };
  // arrivals are milliseconds after Restart. Each following byte has half a second from the one
  // before it: in "ESC, [ A slowly" the bytes come at 0, 400 and 800 ms and still make one key,
  // while a byte that follows after 900 ms is too late and stays in left.
  struct Case {
    const char* name;
    std::vector<Arrival> arrivals;
    std::int32_t code;
    std::string left;  // bytes still waiting afterwards
  };
  // Codes above 255 are 256 plus a PC scan code: Up is scan code 72, so 256 + 72 = 328. The letter
  // H is also byte 72, which is why 0 followed by H gives the same code. A sequence that stands
  // for no key is swallowed whole, and GetKey goes on to the byte after it.
  const Case cases[] = {
      {"plain letter", {{0, "a"}}, 'a', ""},
      {"0 then H", {{0, std::string("\0H", 2)}}, 328, ""},
      {"0 then H within half a second", {{0, std::string(1, '\0')}, {300, "H"}}, 328, ""},
      {"lone 0", {{0, std::string(1, '\0')}}, 0, ""},
      {"0 then H too late", {{0, std::string(1, '\0')}, {900, "H"}}, 0, "H"},
      {"ESC [ A", {{0, "\x1b[A"}}, 328, ""},
      {"ESC [ B", {{0, "\x1b[B"}}, 336, ""},
      {"ESC [ C", {{0, "\x1b[C"}}, 333, ""},
      {"ESC [ D", {{0, "\x1b[D"}}, 331, ""},
      {"ESC [ H", {{0, "\x1b[H"}}, 327, ""},
      {"ESC [ K", {{0, "\x1b[K"}}, 335, ""},
      {"ESC [ Z is Z", {{0, "\x1b[Z"}}, 90, ""},
      {"ESC x drops the ESC", {{0, "\x1bx"}}, 120, ""},
      {"lone ESC", {{0, "\x1b"}}, 27, ""},
      {"ESC [ alone", {{0, "\x1b["}}, 91, ""},
      {"ESC [ then A late", {{0, "\x1b["}, {900, "A"}}, 91, "A"},
      {"ESC, [ A slowly", {{0, "\x1b"}, {400, "["}, {800, "A"}}, 328, ""},
      {"DEL", {{0, "\x7f"}}, 339, ""},
      {"224", {{0, "\xe0"}}, 338, ""},
      {"ESC ESC", {{0, "\x1b\x1b"}}, 27, ""},
      {"ESC [ ESC", {{0, "\x1b[\x1b"}}, 27, ""},
      {"ESC [ 0", {{0, std::string("\x1b[\0", 3)}}, 0, ""},
      // The keys today's terminals send.
      {"ESC [ 3 ~ is Del", {{0, "\x1b[3~"}}, 339, ""},
      {"ESC [ 2 ~ is Ins", {{0, "\x1b[2~"}}, 338, ""},
      {"ESC [ 1 ~ is Home", {{0, "\x1b[1~"}}, 327, ""},
      {"ESC [ 4 ~ is End", {{0, "\x1b[4~"}}, 335, ""},
      {"ESC [ F is End", {{0, "\x1b[F"}}, 335, ""},
      {"ESC [ 5 ~ is PgUp", {{0, "\x1b[5~"}}, 329, ""},
      {"ESC [ 6 ~ is PgDn", {{0, "\x1b[6~"}}, 337, ""},
      {"ESC O A (application cursor keys)", {{0, "\x1bOA"}}, 328, ""},
      {"ESC O B", {{0, "\x1bOB"}}, 336, ""},
      {"ESC O C", {{0, "\x1bOC"}}, 333, ""},
      {"ESC O D", {{0, "\x1bOD"}}, 331, ""},
      {"ESC O H", {{0, "\x1bOH"}}, 327, ""},
      {"ESC O F", {{0, "\x1bOF"}}, 335, ""},
      {"ESC [ 1 ; 5 A is Up", {{0, "\x1b[1;5A"}}, 328, ""},
      {"ESC [ 3 ~ a byte at a time", {{0, "\x1b"}, {200, "["}, {400, "3"}, {600, "~"}}, 339, ""},
      {"a cursor report is no key", {{0, "\x1b[24;80Ra"}}, 'a', ""},
      {"an unknown ESC [ n ~ is no key", {{0, "\x1b[99~b"}}, 'b', ""},
      {"ESC [ 3 ~ then more", {{0, "\x1b[3~x"}}, 339, "x"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Moves the zero of the script to the present moment and drops unread bytes, so that no case
    // sees the leftovers of the one before.
    timed.Restart();
    for (const auto& a : c.arrivals) timed.ArriveAt(a.atMs, a.bytes);
    EXPECT_EQ(GetKey(), c.code);
    EXPECT_FALSE(Input.LastKeyLocal);
    // The latest scripted arrival is at 900 ms, so after two more seconds every late byte has been
    // delivered and can be compared with left.
    clock.Advance(2000);
    std::string left;
    while (timed.InputReady()) left += static_cast<char>(timed.Read());
    EXPECT_EQ(left, c.left);
  }
}

TEST_F(RemoteKeyTest, SequenceCutShortGivesItsBytesBackInOrder) {
  struct Case {
    const char* name;
    std::string bytes;
    std::vector<std::int32_t> codes;
  };
  // After ESC [ both of these bytes are dropped and the ones read ahead come back as keys, so "ESC
  // [ 2 4" gives '2' and '4'. After ESC O only the ESC is dropped, and the O itself comes back as
  // a key.
  const Case cases[] = {
      {"ESC [ 2 4 and nothing more", "\x1b[24", {'2', '4'}},
      {"ESC [ 3 cut by Enter", "\x1b[3\r", {'3', 13}},
      {"ESC O and a letter of no key", "\x1bOx", {'O', 'x'}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    timed.Restart();
    timed.ArriveAt(0, c.bytes);
    std::vector<std::int32_t> got;
    for (std::size_t i = 0; i < c.codes.size(); ++i) got.push_back(GetKey());
    EXPECT_EQ(got, c.codes);
    // GetKey was called once for each expected code, so an empty line here shows that no byte was
    // given back twice.
    EXPECT_FALSE(LineInputReady());
  }
}

TEST_F(RemoteKeyTest, LoneEscapeWaitsHalfASecond) {
  timed.Type("\x1b");
  const long long before = clock.ElapsedMs();
  EXPECT_EQ(GetKey(), 27);
  // ESC may be the start of a sequence, so GetKey has to let the half second for a next byte run
  // out before it returns 27.
  EXPECT_GE(clock.ElapsedMs() - before, 500);
  EXPECT_LT(clock.ElapsedMs() - before, 700);
}

TEST_F(RemoteKeyTest, ReadingAKeyIsActivity) {
  TestState().input.LastActivity = 0;
  timed.Type("k");
  EXPECT_EQ(GetKey(), 'k');
  EXPECT_EQ(Input.LastActivity, SecondsOfDay());
}

TEST_F(RemoteKeyTest, CtrlOFromEitherSideRunsWhoAndGivesTwo) {
  std::vector<int> whoArgs;
  DoorHooks().OnWho = [&](std::int16_t arg) { whoArgs.push_back(arg); };
  // Byte 15 is Ctrl-O. GetKey runs OnWho with argument 1 and returns 2 in place of 15, for the
  // caller and the local keyboard alike.
  timed.Type("\x0f");
  EXPECT_EQ(GetKey(), 2);
  terminal.Press(15);
  EXPECT_EQ(GetKey(), 2);
  EXPECT_EQ(whoArgs, (std::vector<int>{1, 1}));
}

TEST_F(RemoteKeyTest, LocalKeysFirstDecidesWhoIsServed) {
  timed.Type("r");
  terminal.Press('l');
  EXPECT_EQ(GetKey(), 'l');
  EXPECT_TRUE(Input.LastKeyLocal);
  EXPECT_EQ(GetKey(), 'r');
  EXPECT_FALSE(Input.LastKeyLocal);

  // With the same two keys waiting, the order is now reversed; the key that was not served first
  // stays queued for the next call.
  TestState().input.LocalKeysFirst = false;
  timed.Type("r");
  terminal.Press('l');
  EXPECT_EQ(GetKey(), 'r');
  EXPECT_EQ(GetKey(), 'l');
}

TEST_F(RemoteKeyTest, LocalExtendedKeyComesThroughTheSysopKeys) {
  LoadRecords();  // the sysop's keys know extended keys once the records are in
  // Gives 328, the same code as the caller's Up key, so a door need not care which side the key
  // came from.
  terminal.Press(256 + 72);
  EXPECT_EQ(GetKey(), 328);
  EXPECT_TRUE(Input.LastKeyLocal);
}

TEST_F(RemoteKeyTest, LostCarrierGivesThirteen) {
  // 13 is the code of Enter. With the caller gone a read returns it at once instead of waiting,
  // even though a byte is still there to be read.
  TestState().input.CarrierLost = true;
  timed.Type("a");
  EXPECT_EQ(GetKey(), 13);
  EXPECT_EQ(RemoteReadKey(), 13);
  EXPECT_EQ(timed.input.size(), 1u);  // nothing was read
}

TEST_F(RemoteKeyTest, CallerWhoHangsUpSilentlyIsNoticedWithinASecond) {
  LoadRecords(60, 300);
  TestState().session.NodeNumber = 3;
  // The caller sends nothing; his line drops five seconds into the wait.
  struct DroppingLine : FakeLine {
    // Worked out from the clock at each call, so the line drops while GetKey is waiting, with no
    // step needed from the test.
    bool Carrier() override { return clock->ElapsedMs() < dropAt; }
    FakeClock* clock = nullptr;
    long long dropAt = 0;
  } dropping;
  dropping.clock = &clock;
  dropping.dropAt = clock.ElapsedMs() + 5000;
  const long long dropAt = dropping.dropAt;
  // SetUp has already opened the session on timed; that line is let go before the session is
  // opened on dropping.
  TestState().drivers.CurrentLine.reset();
  OpenRemoteLineOn(dropping);
  EXPECT_EQ(ExitCodeOf([] { GetKey(); }), 0);
  EXPECT_LT(clock.ElapsedMs() - dropAt, 1000);
  EXPECT_EQ(Session.NodeActivityText.view(), "MOX-DOOR, USER LOST CARRIER!");
  EXPECT_TRUE(Input.CarrierLost);
  EXPECT_TRUE(dropping.sent.empty());  // nothing goes to a caller who is gone
}

TEST_F(RemoteKeyTest, LocalModeNeverAsksTheLine) {
  TestState().session.LocalMode = true;
  timed.Type("x");
  // A waiting x would make the line ready, so both the false result and the unchanged call count
  // show that it was left alone.
  const int before = timed.readyCalls;
  EXPECT_FALSE(RemoteKeyReady());
  EXPECT_EQ(timed.readyCalls, before);
  EXPECT_EQ(Input.TickCount, 1u);  // the tick still ran
}

TEST_F(InputTest, ReadLocalKeyGivesZeroThenTheScanCode) {
  // A value from 256 up stands for an extended key: 256 + 59 is read in two steps, 0 and then 59.
  // GetKey joins the two into one code, ReadLocalKey does not.
  terminal.Press({256 + 59, 'a'});
  EXPECT_TRUE(LocalKeyReady());
  EXPECT_EQ(ReadLocalKey(), 0);
  EXPECT_TRUE(LocalKeyReady());  // the scan code still waits
  EXPECT_EQ(ReadLocalKey(), 59);
  EXPECT_EQ(ReadLocalKey(), 'a');
  EXPECT_FALSE(LocalKeyReady());
}

TEST_F(InputTest, ReadLocalKeyRunsNoTick) {
  terminal.Press({'a', 'b'});
  // Only the check runs the watch: the count is still 0 after this read and 1 after LocalKeyReady.
  // A loop that reads without checking would therefore not notice the limits.
  ReadLocalKey();
  EXPECT_EQ(Input.TickCount, 0u);
  EXPECT_TRUE(LocalKeyReady());
  EXPECT_EQ(Input.TickCount, 1u);
}

}  // namespace

}  // namespace dudazir
