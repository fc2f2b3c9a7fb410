// A door that cannot start its session tells the sysop why: the local screen
// as before, standard error when no sysop terminal shows that screen, and
// the host's log when there is one.
#include "kit/session/sysop_notice.h"

#include <gtest/gtest.h>

#include "kit/door/kit_init.h"
#include "kit/session/host_files.h"
#include "kit/session/host_files_support.h"
#include "kit/session/startup.h"
#include "kit/state/kit_state.h"
#include "support/test_state.h"

namespace dudazir {

namespace {

// Gives the host a log whose name depends on the node: "RA*N.LOG" becomes RA3.LOG for node 3. The
// name is set in the configuration in memory, and a test that wants the host to find it writes
// that configuration out with WriteConfig.
class SysopNoticeTest : public HostFilesTest {
 protected:
  void SetUp() override {
    HostFilesTest::SetUp();
    config.SetStr(ConfigRa::log_file, (dir / "ra" / "RA*N.LOG").string());
    TestState().session.NodeNumber = 3;
  }
  std::string Log() const { return FileExists("ra/RA3.LOG") ? ReadFile("ra/RA3.LOG") : std::string("<none>"); }
};

struct NoSessionCase {
  const char* name;
  bool headless;    // no sysop terminal
  bool configHere;  // CONFIG.RA in the current directory instead of RA's
  bool logExists;   // the host has created its log
  bool noConfig;    // no CONFIG.RA anywhere: nothing names a log
};

TEST_F(SysopNoticeTest, AMissingDropFileIsToldToTheSysopAndLogged) {
  // The screen text is expected in each case. The notice on standard error depends on headless
  // alone, and the log line needs both a configuration that names the log and a log that already
  // exists.
  const NoSessionCase cases[] = {
      {"headless node, log in RA's configuration", true, false, true, false},
      {"headless node, configuration in this directory", true, true, true, false},
      {"a sysop terminal sees the screen; the log still gets it", false, false, true, false},
      {"the log is never created", true, false, false, false},
      {"no configuration: standard error only", true, false, false, true},
  };
  for (const NoSessionCase& c : cases) {
    SCOPED_TRACE(c.name);
    ResetKitState();
    TestState().session.NodeNumber = 3;
    TestState().session.LocalMode = true;
    terminal.headless = c.headless;
    terminal.notices.clear();
    // ResetKitState does not stand in for this: files stay in the test directory between cases.
    // Without the removal, a CONFIG.RA from an earlier row would still be found in the row that
    // wants none.
    std::filesystem::remove(dir / "CONFIG.RA");
    std::filesystem::remove(dir / "ra" / "CONFIG.RA");
    std::filesystem::remove(dir / "ra" / "RA3.LOG");
    if (!c.noConfig) WriteConfig(c.configHere ? "CONFIG.RA" : "ra/CONFIG.RA");
    if (c.logExists) WriteFile("ra/RA3.LOG", "");

    // No drop file was written, so the read ends the program. The exit code is 0 even though no
    // session was started.
    EXPECT_EQ(ExitCodeOf([] { ReadHostFiles(); }), 0);
    EXPECT_TRUE(ScreenShows("DUDAZIR ERROR : EXITINFO.BBS not Found"));
    if (c.headless) {
      ASSERT_EQ(terminal.notices.size(), 1u);
      const std::string& told = terminal.notices[0];
      EXPECT_NE(told.find("DUDAZIR ERROR : EXITINFO.BBS not Found"), std::string::npos) << told;
      // The full path is part of the notice, so the sysop can see which directory was searched.
      EXPECT_NE(told.find((dir / "EXITINFO.BBS").string() + ": not found"), std::string::npos)
          << "where it looked: " << told;
      EXPECT_NE(told.find("no session"), std::string::npos) << told;
    } else {
      EXPECT_TRUE(terminal.notices.empty());
    }
    const std::string log = Log();
    if (c.logExists && !c.noConfig) {
      // Node 3 is written with two digits as RA03. The bracket opened after the message holds the
      // details that the screen's short text leaves out.
      EXPECT_NE(log.find(" RA03 DUDAZIR ERROR : EXITINFO.BBS not Found ("), std::string::npos) << log;
      EXPECT_EQ(log.substr(0, 2), "> ");
      EXPECT_EQ(log.substr(log.size() - 2), "\r\n");
    } else if (!c.logExists) {
      EXPECT_EQ(log, "<none>") << "the host creates its log, the kit never does";
    }
  }
}

TEST_F(SysopNoticeTest, AMissingConfigurationSaysWhereItWasLookedFor) {
  terminal.headless = true;
  // With the drop file present the read gets past it, and the missing configuration is what stops
  // it.
  WriteExitInfo();
  EXPECT_EQ(ExitCodeOf([] { ReadHostFiles(); }), 0);
  EXPECT_TRUE(ScreenShows("DUDAZIR ERROR : CONFIG.RA not found halting!"));
  ASSERT_EQ(terminal.notices.size(), 1u);
  EXPECT_NE(terminal.notices[0].find(raDir + "/CONFIG.RA: not found"), std::string::npos) << terminal.notices[0];
}

TEST_F(SysopNoticeTest, ALineThatCannotBeOpenedNamesItsSettings) {
  terminal.headless = true;
  WriteConfig();
  WriteFile("ra/RA3.LOG", "");
  // The fake opener refuses the line, so the test needs no real device.
  lines.fail = true;
  TestProgram().Params.clear();
  TestProgram().Params.emplace_back("/B19200");
  TestProgram().Params.emplace_back("/P2");
  TestProgram().Params.emplace_back("/N3");
  TestState().session.LocalMode = false;
  // -1 is "not given", so the port and speed in use must come from the parameters above.
  TestState().session.ComPort = -1;
  TestState().session.SessionSpeed = -1;
  ::unsetenv("DUDAZIR_LINE");
  ::setenv("DUDAZIR_LINE2", "/dev/ttyUSB7", 1);
  // ReadHostFiles is not called here, yet the notice must still reach the log through the
  // CONFIG.RA written above.
  EXPECT_EQ(ExitCodeOf([] { ParseCommandLine(); }), 0);
  ::unsetenv("DUDAZIR_LINE2");
  // The environment belongs to the whole process. The setting is removed before this assertion,
  // which leaves the test at once when it fails and would otherwise pass the setting on to later
  // tests.
  ASSERT_EQ(terminal.notices.size(), 1u);
  const std::string& told = terminal.notices[0];
  for (const char* named : {"port 2", "DUDAZIR_LINE2=/dev/ttyUSB7", "cannot be opened"}) {
    SCOPED_TRACE(named);
    EXPECT_NE(told.find(named), std::string::npos) << told;
  }
  // The log must hold the very text of the notice, right after the node's mark.
  EXPECT_NE(Log().find("RA03 " + told), std::string::npos) << Log();
}

TEST_F(SysopNoticeTest, ALineThatCannotBeOpenedSaysWhy) {
  terminal.headless = true;
  WriteConfig();
  lines.fail = true;
  // The opener's own reason has to be carried through to the end of the notice, after "cannot be
  // opened".
  lines.why = "connecting to 127.0.0.1 port 7001: connection refused";
  TestProgram().Params.clear();
  for (const char* p : {"/B19200", "/P1", "/N3"}) TestProgram().Params.emplace_back(p);
  TestState().session.LocalMode = false;
  TestState().session.ComPort = -1;
  TestState().session.SessionSpeed = -1;
  ::setenv("DUDAZIR_LINE1", "tcp:127.0.0.1:7001", 1);
  EXPECT_EQ(ExitCodeOf([] { ParseCommandLine(); }), 0);
  ::unsetenv("DUDAZIR_LINE1");
  ASSERT_EQ(terminal.notices.size(), 1u);
  EXPECT_NE(terminal.notices[0].find("(DUDAZIR_LINE1=tcp:127.0.0.1:7001) cannot be opened: connecting to 127.0.0.1 "
                                     "port 7001: connection refused"),
            std::string::npos)
      << terminal.notices[0];
}

// A host that keeps the caller's connection writes comm type 2 (or 1) and
// handle -1: the door stops at once, and says why where the sysop looks,
// not on its own terminal, which is then the host's pty and the caller's
// screen.
TEST_F(SysopNoticeTest, ADropFileThatNamesNoDescriptorSaysWhatTheEntryNeeds) {
  // The first line of the drop file is the comm type and the second the handle. An empty handle is
  // reported as "none". In the last row the escape byte is dropped and the printable rest, "[2Jx",
  // is quoted.
  const struct {
    const char* name;
    const char* text;
    const char* said;
  } cases[] = {
      {"comm type 2, handle -1", "2\r\n-1\r\n115200\r\nBoard\r\n1\r\nEve\r\n", "comm type 2, handle -1"},
      {"comm type 1, no handle", "1\r\n\r\n38400\r\n", "comm type 1, handle none"},
      {"a handle that is no number", "2\r\n\x1b[2Jx\r\n", "comm type 2, handle [2Jx"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ResetKitState();
    TestState().session.NodeNumber = 1;
    TestState().session.LocalMode = false;
    TestState().session.ComPort = -1;
    TestState().session.SessionSpeed = -1;
    // The terminal starts as available, so stayedHeadless can only become true through the door's
    // own decision in this case.
    terminal.headless = false;
    terminal.stayedHeadless = false;
    terminal.notices.clear();
    lines.opened.clear();
    lines.openedNames.clear();
    WriteConfig();
    WriteFile("ra/RA1.LOG", "");
    WriteFile("node/door32.sys", c.text);
    TestProgram().Params.clear();
    // No /B or /P is given, so the drop file in this directory is the one source for the line.
    TestProgram().Params.emplace_back("/D=" + (dir / "node").string());
    EXPECT_EQ(ExitCodeOf([] { ParseCommandLine(); }), 0);
    EXPECT_TRUE(terminal.stayedHeadless) << "the sysop's screen is not drawn on the host's pty";
    ASSERT_EQ(terminal.notices.size(), 1u);
    const std::string& told = terminal.notices[0];
    for (const char* part : {"DUDAZIR ERROR : door32.sys names no line the door has", c.said,
                             "under io: stdio hosts add /P1 and DUDAZIR_LINE1=stdio"}) {
      SCOPED_TRACE(part);
      EXPECT_NE(told.find(part), std::string::npos) << told;
    }
    EXPECT_EQ(told.find('\x1b'), std::string::npos) << "the drop file's bytes never reach a terminal as controls";
    // Log() reads the log of node 3; this test runs as node 1.
    const std::string log = ReadFile("ra/RA1.LOG");
    EXPECT_NE(log.find(" RA01 " + told), std::string::npos) << log;
    // Lines can be opened by port or by name, and neither may have happened.
    EXPECT_TRUE(lines.opened.empty() && lines.openedNames.empty());
  }
}

// A port that no setting names is the serial device of its number: the
// sysop is told which, on standard error and in the log, whether it opened
// or not; a port a setting names says nothing more when it opens.
TEST_F(SysopNoticeTest, APortNoSettingNamesSaysWhichDeviceItIs) {
  struct Case {
    const char* name;
    const char* lineSetting;  // DUDAZIR_LINE, null: unset
    bool opens;
    std::vector<std::string> told;  // in the one notice; empty: no notice
  };
  const Case cases[] = {
      {"default device opened",
       nullptr,
       true,
       {"port 2 is the serial device /dev/ttyS1", "neither DUDAZIR_LINE2 nor DUDAZIR_LINE is set"}},
      {"default device failed",
       nullptr,
       false,
       {"port 2 (/dev/ttyS1, as neither DUDAZIR_LINE2 nor DUDAZIR_LINE is set) cannot be opened"}},
      {"a set line opened", "fd:3", true, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ResetKitState();
    terminal.headless = true;
    terminal.notices.clear();
    WriteConfig();
    WriteFile("ra/RA3.LOG", "");
    lines.fail = !c.opens;
    lines.defaultDevice = c.lineSetting ? "" : "/dev/ttyS1";  // as the real opener tells it
    TestProgram().Params.clear();
    for (const char* p : {"/B19200", "/P2", "/N3"}) TestProgram().Params.emplace_back(p);
    ::unsetenv("DUDAZIR_LINE2");
    // Both variables are put in a known state for each case, so the environment the tests are
    // started from cannot change the result. DUDAZIR_LINE2 is unset first because the settings are
    // tried per port as well as in general.
    if (c.lineSetting)
      ::setenv("DUDAZIR_LINE", c.lineSetting, 1);
    else
      ::unsetenv("DUDAZIR_LINE");
    EXPECT_EQ(ExitCodeOf([] { ParseCommandLine(); }), c.opens ? -1 : 0);
    ::unsetenv("DUDAZIR_LINE");
    if (c.told.empty()) {
      EXPECT_TRUE(terminal.notices.empty());
      EXPECT_EQ(Log(), "");
      continue;
    }
    ASSERT_EQ(terminal.notices.size(), 1u);
    for (const std::string& part : c.told)
      EXPECT_NE(terminal.notices[0].find(part), std::string::npos) << terminal.notices[0];
    EXPECT_NE(Log().find("RA03 " + terminal.notices[0]), std::string::npos) << Log();
  }
}

}  // namespace

}  // namespace dudazir
