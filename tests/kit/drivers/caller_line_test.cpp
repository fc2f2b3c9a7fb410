#include "kit/drivers/caller_line.h"

#include <string>

#include "kit/door/kit_init.h"
#include "kit/drivers/waits.h"
#include "kit/input/input_fixture.h"
#include "kit/session/startup.h"
#include "kit/state/kit_state.h"
#include "support/test_state.h"

namespace dudazir {

namespace {

class CallerLineTest : public InputTest {
 protected:
  // A new session on a new line, for each case of a table.
  void FreshRemoteLine() {
    ResetKitState();
    TestState().drivers.CurrentLine.reset();
    line = FakeLine();
    OpenRemoteLine();
  }
};

TEST_F(CallerLineTest, PortZeroIsLocalOthersOpenTheirLine) {
  struct Case {
    std::uint8_t port;
    std::vector<int> opened;
  };
  const Case cases[] = {{1, {1}}, {2, {2}}, {0, {}}, {255, {255}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.port));
    TestState().drivers.CurrentLine.reset();
    lines.opened.clear();
    EXPECT_TRUE(OpenLineForPort(c.port));
    EXPECT_EQ(lines.opened, c.opened);
    EXPECT_EQ(Sys.CurrentLine != nullptr, c.port != 0);
  }
}

TEST_F(CallerLineTest, OpeningAgainKeepsTheLine) {
  OpenRemoteLine();
  Line* first = Sys.CurrentLine.get();
  OpenSessionLine();
  EXPECT_EQ(Sys.CurrentLine.get(), first);
  EXPECT_EQ(lines.opened, (std::vector<int>{1}));
}

TEST_F(CallerLineTest, LocalOpeningReportsNothing) {
  GoLocal();
  lines.fail = true;
  EXPECT_EQ(ExitCodeOf([] { OpenSessionLine(); }), -1);
  EXPECT_TRUE(lines.opened.empty());
  EXPECT_EQ(LocalRow(1), "");
}

TEST_F(CallerLineTest, FailedOpeningShowsTheErrorWaitsAndExits) {
  struct Case {
    const char* name;
    bool keyPressed;
    long long minMs, maxMs;
  };
  const Case cases[] = {{"no key", false, 1500, 1520}, {"a key cuts the wait short", true, 0, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ResetKitState();
    terminal.keys.clear();
    TestState().session.ComPort = 3;
    TestState().session.SessionSpeed = 2400;
    lines.fail = true;
    lines.opened.clear();
    if (c.keyPressed) terminal.Press('q');
    const long long before = clock.ElapsedMs();
    EXPECT_EQ(ExitCodeOf([] { OpenSessionLine(); }), 0);
    const long long ms = clock.ElapsedMs() - before;
    EXPECT_GE(ms, c.minMs);
    EXPECT_LE(ms, c.maxMs);
    EXPECT_EQ(lines.opened, (std::vector<int>{3}));
    EXPECT_EQ(LocalRow(1), "\xFE Error initing fossil");
    EXPECT_EQ(terminal.keys.size(), c.keyPressed ? 1u : 0u);  // the key is not taken
  }
}

TEST_F(CallerLineTest, BlockWriteAttempts) {
  struct Case {
    const char* name;
    long acceptPerCall;
    std::uint16_t count;
    std::vector<std::size_t> calls;  // the sizes offered to the line
    int slices;
  };
  const Case cases[] = {
      {"nothing to send", -1, 0, {0}, 0},
      {"taken at once", -1, 255, {255}, 0},
      {"100 bytes a call", 100, 255, {255, 155, 55}, 2},
      {"exactly two calls", 100, 200, {200, 100}, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FreshRemoteLine();
    line.acceptPerCall = c.acceptPerCall;
    std::string data(c.count, 'x');
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>('a' + i % 26);
    const int waitsBefore = clock.waits;
    WriteLineBlock(c.count, reinterpret_cast<const std::uint8_t*>(data.data()));
    EXPECT_EQ(line.writeSizes, c.calls);
    EXPECT_EQ(clock.waits - waitsBefore, c.slices);
    EXPECT_EQ(line.sent, data);
  }
}

TEST_F(CallerLineTest, BlockWriteTicksTheWatchEveryTwentyFourAttempts) {
  struct Case {
    const char* name;
    int refusedCalls;  // calls that take nothing before the line takes all
    bool loaded;
    std::uint32_t ticks;
  };
  const Case cases[] = {
      {"24 refusals: the 25th attempt ticks", 24, true, 1},
      {"23 refusals: no tick yet", 23, true, 0},
      {"48 refusals: two ticks", 48, true, 2},
      {"records not loaded: no tick", 48, false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FreshRemoteLine();
    if (c.loaded) LoadRecords();
    line.acceptPerCall = 0;
    line.onWrite = [this, &c] {
      if (line.writeCalls == c.refusedCalls) line.acceptPerCall = -1;
    };
    const std::string data = "hello";
    WriteLineBlock(5, reinterpret_cast<const std::uint8_t*>(data.data()));
    EXPECT_EQ(line.writeCalls, c.refusedCalls + 1);
    EXPECT_EQ(Input.TickCount, c.ticks);
    EXPECT_EQ(line.sent, data);
  }
}

TEST_F(CallerLineTest, StalledCallerHoldsUpTheEndingOnceNotAtEveryWrite) {
  OpenRemoteLine();
  LoadRecords();
  line.acceptPerCall = 0;  // connected, but takes nothing
  const std::string data = "WAKE UP!";
  // Disarmed: the watch is ending the call. Every write of the ending shares
  // one bound of two seconds; ten writes do not take ten times as long.
  TestState().input.WatchArmed = false;
  const long long before = clock.ElapsedMs();
  for (int i = 0; i < 10; ++i) WriteLineBlock(8, reinterpret_cast<const std::uint8_t*>(data.data()));
  const long long ms = clock.ElapsedMs() - before;
  EXPECT_GE(ms, 1990);
  EXPECT_LE(ms, 2100);
  EXPECT_EQ(line.sent, "");
  // Armed: the write keeps trying, and the watch ticks meanwhile.
  TestState().input.WatchArmed = true;
  line.writeCalls = 0;
  line.onWrite = [this] {
    if (line.writeCalls == 2000) line.acceptPerCall = -1;
  };
  TestState().input.TickCount = 0;
  WriteLineBlock(8, reinterpret_cast<const std::uint8_t*>(data.data()));
  EXPECT_EQ(line.writeCalls, 2001);  // the 2000th took nothing yet
  EXPECT_EQ(line.sent, data);
}

TEST_F(CallerLineTest, LocalModeCallsThatStillReachTheLine) {
  OpenRemoteLine();
  TestState().session.LocalMode = true;  // as after a carrier loss the door went on without
  PurgeLineOutput();
  EXPECT_EQ(line.outputPurges, 0);
  PurgeLineInput();
  EXPECT_EQ(line.inputPurges, 1);
  DrainLineOutput();
  EXPECT_EQ(line.flushes, 1);
}

TEST_F(CallerLineTest, WithoutALineEveryCallIsHarmless) {
  GoLocal();
  OpenLineForPort(0);
  const std::string data = "abc";
  WriteLineBlock(3, reinterpret_cast<const std::uint8_t*>(data.data()));
  EXPECT_FALSE(LineCarrier());
  EXPECT_FALSE(LineInputReady());
  EXPECT_EQ(ReadLineByte(), 0);
  SetLineDtr(false);
  PurgeLineInput();
  PurgeLineOutput();
  DrainLineOutput();
  EXPECT_EQ(line.writeCalls, 0);
}

TEST_F(CallerLineTest, ReadCharWithNothingWaitingIsZero) {
  OpenRemoteLine();
  line.Type("A");
  EXPECT_TRUE(LineInputReady());
  EXPECT_EQ(ReadLineByte(), 'A');
  EXPECT_FALSE(LineInputReady());
  EXPECT_EQ(ReadLineByte(), 0);
}

TEST(MultitaskerTest, LinuxIsCodeZeroWithTheKernelVersion) {
  FindRunningSystem();
  EXPECT_EQ(Sys.Multitasker, 0);
  // Kernel releases are 2.x and later, with a minor number below 256.
  EXPECT_GE(Sys.MultitaskerVersion & 0xFF, 2);
  EXPECT_EQ(Sys.SystemName, "Linux") << "the status line names the system, not DOS";
}

}  // namespace

namespace {

// However the line came to be named, a line that turns out to be the sysop's
// terminal leaves the door headless: nothing more is drawn there, no key read.
TEST_F(CallerLineTest, ALineThatIsTheSysopsTerminalLeavesTheDoorHeadless) {
  struct Case {
    const char* name;
    int terminalDevice;
    bool disconnected;
  };
  const Case cases[] = {{"another device", 9, false}, {"the terminal's device", 7, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TestState().drivers.CurrentLine.reset();
    terminal.disconnected = false;
    terminal.deviceFd = c.terminalDevice;
    line.fd = 7;
    OpenRemoteLine();
    EXPECT_EQ(terminal.disconnected, c.disconnected);
  }
}

}  // namespace

}  // namespace dudazir
