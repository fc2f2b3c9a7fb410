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

}  // namespace

}  // namespace dudazir
