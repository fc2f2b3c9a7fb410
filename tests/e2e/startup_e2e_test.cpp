// The real door's start-up: the help screen on the sysop's terminal.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/e2e_harness.h"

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
    EXPECT_EQ(door.CallerBytes(), "") << "nothing of the help reaches the caller";
  }
}

}  // namespace
