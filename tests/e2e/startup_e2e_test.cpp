// The real door's start-up: the help screen on the sysop's terminal or on
// standard error, and a door that has no session to run saying why.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/e2e_harness.h"

namespace dudazir {

namespace {

struct HelpRun {
  const char* name;
  std::vector<std::string> args;
};

// A help switch, or a port with no speed: the help stands on the local
// screen, the caller gets nothing, and the door ends with 0.
TEST(StartupE2eTest, HelpShowsLocallyAndExitsZero) {
  const HelpRun runs[] = {
      {"help switch", {"/?"}},
      {"port without speed", {"/P1"}},
      {"lower-case help", {"-h", "/B19200", "/P1"}},
  };
  for (const auto& run : runs) {
    SCOPED_TRACE(run.name);
    e2e::TempDir dir;
    e2e::TmuxConsole console;
    e2e::DoorOptions o;
    o.binary = e2e::DoorBinary("moxnews");
    o.args = run.args;
    o.cwd = dir.path();
    o.console = &console;
    e2e::DoorProcess door(o);
    EXPECT_EQ(door.WaitExit(10000), 0);
    EXPECT_TRUE(console.WaitForText("DUDAZIR door kit", 5000));
    EXPECT_EQ(door.CallerBytes(), "") << "nothing of the help reaches the caller";
    EXPECT_EQ(door.Log().find("DUDAZIR door kit"), std::string::npos) << "the sysop's terminal shows it";
  }
}

// Started by a daemon, with no terminal at all: the help is on standard
// error, readable, in its lines.
TEST(StartupE2eTest, HelpWithoutATerminalGoesToStandardError) {
  e2e::TempDir dir;
  e2e::DoorOptions o;
  o.binary = e2e::DoorBinary("moxnews");
  o.args = {"/?"};
  o.cwd = dir.path();
  e2e::DoorProcess door(o);
  EXPECT_EQ(door.WaitExit(10000), 0);
  const std::string help = door.Log();
  EXPECT_EQ(help.substr(0, 16), "DUDAZIR door kit") << help;
  for (const char* needed : {"/T=", "/D=", "/L", "DUDAZIR_LINE", "\n\n"}) {
    SCOPED_TRACE(needed);
    EXPECT_NE(help.find(needed), std::string::npos) << help;
  }
  EXPECT_EQ(help.find('\x1b'), std::string::npos) << "plain lines, no screen drawing";
  EXPECT_EQ(door.CallerBytes(), "");
}

// A caller's node with no drop file: the door cannot serve the caller, and
// says so where the sysop looks (standard error of a daemon's child, the
// host's log) instead of closing the line without a word.
TEST(StartupE2eTest, NoDropFileIsToldOnStandardErrorAndInTheHostLog) {
  e2e::TempDir dir;
  e2e::HostSetup setup;
  setup.logFile = (dir / "ra" / "host.log").string();
  e2e::WriteHostFiles(dir.path(), dir / "ra", setup);
  std::filesystem::remove(dir / "EXITINFO.BBS");
  e2e::DoorOptions o;
  o.binary = e2e::DoorBinary("moxnews");
  o.args = {"/B19200", "/P1", "/N2", "/T=" + dir.path().string()};
  o.cwd = dir.path();
  o.env = {{"RA", (dir / "ra").string()}};
  e2e::DoorProcess door(o);
  EXPECT_EQ(door.WaitExit(10000), 0);
  const std::string told = door.Log();
  EXPECT_NE(told.find("DUDAZIR ERROR : EXITINFO.BBS not Found (" + (dir / "EXITINFO.BBS").string() + ": not found"),
            std::string::npos)
      << told;
  const std::string log = dir.Read("ra/host.log");
  EXPECT_NE(log.find(" RA02 DUDAZIR ERROR : EXITINFO.BBS not Found ("), std::string::npos) << log;
  EXPECT_EQ(door.CallerBytes().find("DUDAZIR"), std::string::npos) << "the caller's line gets nothing of it";
}

// A sysop's terminal of a type the terminal database does not know: the
// door says so there and in the host's log, and serves its caller headless.
TEST(StartupE2eTest, AnUnknownTerminalTypeIsToldAndTheNodeRunsHeadless) {
  e2e::TempDir dir;
  e2e::HostSetup setup;
  setup.logFile = (dir / "ra" / "host.log").string();
  e2e::WriteHostFiles(dir.path(), dir / "ra", setup);
  dir.Write("news/moxnews.txt", "5\r\n40\r\n0\r\nheadless news\r\n");
  dir.Write("prompts/ENTER1.ANS", "1 N 0 0\r\n<P1>\r\n");
  e2e::TmuxConsole console;
  e2e::DoorOptions o;
  o.binary = e2e::DoorBinary("moxnews");
  o.args = {"/B19200", "/P1", "/N2", "/T=news"};
  o.cwd = dir.path();
  o.console = &console;
  o.env = {{"RA", (dir / "ra").string()}, {"PROMPTS", (dir / "prompts").string()}, {"TERM", "nosuchterm"}};
  e2e::DoorProcess door(o);
  EXPECT_TRUE(console.WaitForText("TERM=nosuchterm is unknown", 10000)) << door.Log();
  ASSERT_TRUE(door.WaitForCaller("<P1>", 10000)) << door.Log();
  EXPECT_EQ(door.CallerBytes().find("nosuchterm"), std::string::npos) << "the caller gets nothing of it";
  door.Send("\r");
  ASSERT_TRUE(door.WaitForCaller("MOX News Bulletin", 10000)) << door.Log();
  door.Send(" ");
  EXPECT_EQ(door.WaitExit(10000), 0) << door.Log();
  const std::vector<std::string> pane = console.Text();
  for (const std::string& row : pane)
    EXPECT_EQ(row.find("headless news"), std::string::npos) << "nothing of the screen is drawn there";
  const std::string log = dir.Read("ra/host.log");
  EXPECT_NE(log.find(" RA02 The terminal type TERM=nosuchterm is unknown"), std::string::npos) << log;
}

// A port no setting names is taken for its serial device, and the sysop
// reads which, on standard error and in the host's log (here one with no
// device behind it: /dev/ttyS9 is never there on a test machine).
TEST(StartupE2eTest, APortNoSettingNamesIsToldAsItsSerialDevice) {
  e2e::TempDir dir;
  e2e::HostSetup setup;
  setup.logFile = (dir / "ra" / "host.log").string();
  e2e::WriteHostFiles(dir.path(), dir / "ra", setup);
  ASSERT_FALSE(std::filesystem::exists("/dev/ttyS9"));
  e2e::DoorOptions o;
  o.binary = e2e::DoorBinary("moxnews");
  o.args = {"/B19200", "/P10", "/N2", "/T=news"};
  o.cwd = dir.path();
  o.line = e2e::LineKind::kNone;
  o.env = {{"RA", (dir / "ra").string()}};
  e2e::DoorProcess door(o);
  EXPECT_EQ(door.WaitExit(10000), 0);
  const std::string said = "port 10 (/dev/ttyS9, as neither DUDAZIR_LINE10 nor DUDAZIR_LINE is set) cannot be opened";
  EXPECT_NE(door.Log().find(said), std::string::npos) << door.Log();
  EXPECT_NE(dir.Read("ra/host.log").find(said), std::string::npos) << dir.Read("ra/host.log");
}

}  // namespace

}  // namespace dudazir
