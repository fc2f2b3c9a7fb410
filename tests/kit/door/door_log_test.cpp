/*
 * Checks where DoorLog puts a line and what it makes of the text: the host's log when the host
 * files are loaded and the named file exists, otherwise a notice on the terminal.
 */
#include <dudazir/log.h>

#include <string>

#include "kit/door/door_fixture.h"

namespace dudazir {

namespace {

class DoorLogTest : public DoorTest {
 protected:
  // The base comes first: its Restart puts the kit's defaults back and would undo the node number,
  // which appears in the line as RA03.
  void SetUp() override {
    DoorTest::SetUp();
    clock.SetDate(2026, 3, 7);
    clock.Set(14, 5, 9);
    TestState().session.NodeNumber = 3;
  }
};

TEST_F(DoorLogTest, OneLineInTheHostsLogElseOnStandardError) {
  struct Case {
    const char* name;
    bool loaded;
    bool logNamed;
    bool logThere;
    bool headless;
    bool inLog;  // else a notice
  };
  const Case cases[] = {
      {"the host's log", true, true, true, false, true},
      {"the host's log, headless", true, true, true, true, true},
      {"no log named", true, false, false, true, false},
      {"a log named that is not there (never created)", true, true, false, false, false},
      {"before the host files", false, true, true, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Removes the previous case's log; left there, it would make the missing file exist.
    std::filesystem::remove(dir / "host.log");
    terminal.notices.clear();
    terminal.headless = c.headless;
    TestState().host.HostFilesLoaded = c.loaded;
    TestState().host.Config.SetStr(ConfigRa::log_file, c.logNamed ? (dir / "host.log").string() : "");
    if (c.logThere) WriteFile("host.log", "");
    DoorLog("game: Ada scored 1200");
    const std::string line = "> 07-Mar 14:05:09 RA03 game: Ada scored 1200";
    if (c.inLog) {
      // In the file the line ends in CR LF, while the notice below is the bare line.
      EXPECT_EQ(ReadFile("host.log"), line + "\r\n");
      EXPECT_TRUE(terminal.notices.empty());
    } else {
      EXPECT_EQ(terminal.notices, std::vector<std::string>{line});
      // A missing log stays missing: DoorLog does not create it.
      EXPECT_EQ(FileExists("host.log"), c.logThere);
    }
  }
}

TEST_F(DoorLogTest, ALineCannotBreakIntoTwo) {
  TestState().host.HostFilesLoaded = true;
  TestState().host.Config.SetStr(ConfigRa::log_file, (dir / "host.log").string());
  WriteFile("host.log", "");
  DoorLog("typed: x\r\n> 01-Jan 00:00:00 RA01 forged\x1b[2J\x7f@X1F");
  // CR, LF, escape and 0x7F each become one blank, hence two after the x; the colour code stays as
  // text.
  EXPECT_EQ(ReadFile("host.log"), "> 07-Mar 14:05:09 RA03 typed: x  > 01-Jan 00:00:00 RA01 forged [2J @X1F\r\n");
}

}  // namespace

}  // namespace dudazir
