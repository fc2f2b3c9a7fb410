// The caller's line end to end: the echo door on a real socket and a real
// pty, a caller who hangs up (idle, or in the middle of output), and the
// signals a host sends to stop a node.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <string>
#include <thread>

#include "support/e2e_harness.h"

namespace dudazir {

namespace {

using SteadyClock = std::chrono::steady_clock;

class LineE2eTest : public ::testing::Test {
 protected:
  void SetUp() override { WriteHost(60); }

  void WriteHost(std::uint16_t minutesLeft) {
    e2e::HostSetup setup;
    setup.minutesLeft = minutesLeft;
    setup.logFile = (dir / "SYSTEM.LOG").string();
    e2e::WriteHostFiles(dir.path(), dir / "ra", setup);
    recordBefore = std::filesystem::last_write_time(dir / "EXITINFO.BBS");
    std::this_thread::sleep_for(std::chrono::milliseconds(20));  // a rewrite gets a later time
  }

  std::unique_ptr<e2e::DoorProcess> Start(e2e::LineKind kind, const e2e::TmuxConsole* console = nullptr) {
    e2e::DoorOptions o;
    o.binary = e2e::DoorBinary("echo_door");
    o.args = {"/B19200", "/P1", "/N2"};
    o.cwd = dir.path();
    o.line = kind;
    o.console = console;
    o.env = {{"RA", (dir / "ra").string()}, {"ECHO_DOOR_ACTIVITY", Activity().string()}};
    return std::make_unique<e2e::DoorProcess>(o);
  }

  std::filesystem::path Activity() const { return dir / "ra" / "USERDOES.2"; }

  // The door answers: a key comes back as its echo.
  static void ExpectEcho(e2e::DoorProcess& door) {
    const std::size_t from = door.CallerBytes().size();
    door.Send("hello");
    ASSERT_TRUE(door.WaitForCaller("hello", 5000, from)) << door.Log();
  }

  // How the door ended after the caller or the host stopped it.
  void ExpectCarrierLossEnd(e2e::DoorProcess& door, int withinMs) {
    const auto start = SteadyClock::now();
    const std::optional<int> code = door.WaitExit(withinMs + 5000);
    ASSERT_TRUE(code.has_value()) << "the door did not end";
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(SteadyClock::now() - start).count();
    EXPECT_EQ(*code, 0) << door.Log();
    EXPECT_LT(ms, withinMs);
    // The carrier-loss line was written, then the file deleted by the exit.
    EXPECT_EQ(dir.Read("ra/USERDOES.2.seen"), "MOX-DOOR, USER LOST CARRIER!\r\n");
    EXPECT_FALSE(std::filesystem::exists(Activity()));
    // The session record was written back.
    EXPECT_GT(std::filesystem::last_write_time(dir / "EXITINFO.BBS"), recordBefore);
    const auto rec = e2e::ReadSessionRecordFile(dir / "EXITINFO.BBS");
    ASSERT_TRUE(rec.has_value());
    EXPECT_EQ(rec->Str(ExitInfo::user_name), "John Smith");
  }

  e2e::TempDir dir;
  std::filesystem::file_time_type recordBefore;
};

TEST_F(LineE2eTest, EscapeEndsTheSessionNormally) {
  auto door = Start(e2e::LineKind::kSocket);
  ExpectEcho(*door);
  EXPECT_EQ(dir.Read("ra/USERDOES.2"), "echo door\r\n");
  door->Send("\x1b");
  EXPECT_EQ(door->WaitExit(5000), 0) << door->Log();
  EXPECT_GT(std::filesystem::last_write_time(dir / "EXITINFO.BBS"), recordBefore);
}

TEST_F(LineE2eTest, IdleCallerHangsUpOnASocket) {
  // The caller sends nothing more and hangs up while the door waits for a key.
  auto door = Start(e2e::LineKind::kSocket);
  ExpectEcho(*door);
  door->HangUpCaller();
  ExpectCarrierLossEnd(*door, 1500);
}

TEST_F(LineE2eTest, IdleCallerHangsUpOnAPty) {
  auto door = Start(e2e::LineKind::kPty);
  ExpectEcho(*door);
  door->HangUpCaller();
  ExpectCarrierLossEnd(*door, 1500);
}

TEST_F(LineE2eTest, LineVanishesInTheMiddleOfOutput) {
  for (auto kind : {e2e::LineKind::kSocket, e2e::LineKind::kPty}) {
    SCOPED_TRACE(kind == e2e::LineKind::kSocket ? "socket" : "pty");
    SetUp();
    auto door = Start(kind);
    ExpectEcho(*door);
    // A flood to echo, with awkward bytes among the letters (0, DEL, 224, a
    // "[" with nothing before it, Ctrl-O, 255, CR, BS), and the line gone
    // while the echo still streams back.
    std::string flood;
    for (int i = 0; i < 2000; ++i) flood += std::string("abcdefghijklmnopqrstuvwxyz\0\x7f\xe0[\x0f\xff\r\x08", 34);
    // The kernel takes the flood at once or as the door reads it; the door
    // still has most of it to echo when the caller goes.
    door->Send(flood);
    door->HangUpCaller();
    ExpectCarrierLossEnd(*door, 3000);
  }
}

TEST_F(LineE2eTest, StopSignalsWriteTheRecordBack) {
  for (int sig : {SIGTERM, SIGHUP}) {
    SCOPED_TRACE(sig);
    SetUp();
    auto door = Start(e2e::LineKind::kSocket);
    ExpectEcho(*door);
    door->Signal(sig);
    ExpectCarrierLossEnd(*door, 1000);
  }
}

TEST_F(LineE2eTest, CtrlBreakEndsWith255AndSkipsTheKitsExit) {
  auto door = Start(e2e::LineKind::kSocket);
  ExpectEcho(*door);
  door->Signal(SIGINT);
  EXPECT_EQ(door->WaitExit(3000), 255) << door->Log();
  // Nothing of the kit's own end ran: the node activity file stays, the
  // record is not rewritten.
  EXPECT_EQ(dir.Read("ra/USERDOES.2"), "echo door\r\n");
  EXPECT_FALSE(std::filesystem::exists(dir / "ra" / "USERDOES.2.seen"));
  EXPECT_EQ(std::filesystem::last_write_time(dir / "EXITINFO.BBS"), recordBefore);
}

TEST_F(LineE2eTest, SysopHangUpOverASocketEndsWithinASecond) {
  e2e::TmuxConsole console;
  auto door = Start(e2e::LineKind::kSocket, &console);
  ExpectEcho(*door);
  const std::size_t from = door->CallerBytes().size();
  const auto start = SteadyClock::now();
  console.SendKeys({"M-h"});
  const std::optional<int> code = door->WaitExit(5000);
  ASSERT_TRUE(code.has_value()) << "the door did not hang up";
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(SteadyClock::now() - start).count();
  EXPECT_EQ(*code, 0) << door->Log();
  // Dropping DTR let the connection go: no modem commands, no 66-second loop.
  EXPECT_LT(ms, 1500);
  EXPECT_EQ(door->CallerBytes().find("ATH0", from), std::string::npos);
  EXPECT_EQ(door->CallerBytes().find("+++", from), std::string::npos);
  EXPECT_NE(dir.Read("SYSTEM.LOG").find("MOX-DOOR :  door hung up the line"), std::string::npos)
      << dir.Read("SYSTEM.LOG");
  EXPECT_FALSE(std::filesystem::exists(Activity()));
  EXPECT_GT(std::filesystem::last_write_time(dir / "EXITINFO.BBS"), recordBefore);
}

TEST_F(LineE2eTest, TimeUsedUpEndsTheCall) {
  WriteHost(0);
  auto door = Start(e2e::LineKind::kSocket);
  ASSERT_TRUE(door->WaitForCaller("YOUR TIME IS UP!", 5000)) << door->Log();
  EXPECT_EQ(door->WaitExit(5000), 0) << door->Log();
  const std::string log = dir.Read("SYSTEM.LOG");
  EXPECT_NE(log.find("MOX-DOOR :  user time limit reached"), std::string::npos) << log;
  EXPECT_NE(log.find("MOX-DOOR :  door hung up the line"), std::string::npos) << log;
  EXPECT_FALSE(std::filesystem::exists(Activity()));
}

TEST_F(LineE2eTest, FailedLineShowsNothingToTheCallerAndExitsZero) {
  // A path that is no device, a handle that is not open, and a telnet
  // handle that is no socket (the door's stdin, /dev/null here).
  for (const std::string& line : {(dir / "no-such-line").string(), std::string("fd:9"), std::string("telnet:0")}) {
    SCOPED_TRACE(line);
    e2e::DoorOptions o;
    o.binary = e2e::DoorBinary("echo_door");
    o.args = {"/B19200", "/P1", "/N2"};
    o.cwd = dir.path();
    o.line = e2e::LineKind::kNone;
    o.env = {{"RA", (dir / "ra").string()}, {"DUDAZIR_LINE", line}};
    e2e::DoorProcess door(o);
    EXPECT_EQ(door.WaitExit(5000), 0) << door.Log();
    EXPECT_FALSE(std::filesystem::exists(Activity()));
  }
}

}  // namespace

}  // namespace dudazir
