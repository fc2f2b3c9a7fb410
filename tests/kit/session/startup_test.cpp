/*
 * Runs the kit's start-up from command line to ready session and checks what it leaves behind. The
 * command-line tests fill the program's parameters, run ParseCommandLine inside ExitCodeOf, and
 * then read the session, the local screen and the fake lines and terminal. ExitCodeOf gives -1
 * when the call returned and the door goes on, otherwise the code the program ended with. Kit
 * state is global, so the table tests reset it before they set up a case, and clear the record of
 * opened lines themselves.
 */
#include "kit/session/startup.h"
#include <dudazir/hooks.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kit/door/kit_init.h"
#include "kit/screen/cell_model.h"
#include "kit/state/kit_state.h"
#include "support/kit_fixture.h"
#include "support/screen_text.h"
#include "support/test_state.h"

namespace dudazir {

namespace {

std::string RowText(int row, int from = 1, int to = 80) { return RowText(LocalScreen, row, from, to); }

// Trailing blanks go and leading ones stay. A blank row becomes an empty string, which is how the
// standard-error test matches the layout's blank lines.
std::string Trimmed(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

class StartupTest : public KitTest {
 protected:
  // Replaces the whole list, so a table's previous case leaves no parameters behind.
  void SetParams(const std::vector<std::string>& params) {
    TestProgram().Params.clear();
    for (const auto& p : params) TestProgram().Params.emplace_back(p);
  }
};

// Speed, port and node are what Session holds after parsing, not what was typed: "/B19200 /P1 /L"
// ends with speed 0 and port 0.
struct GrammarCase {
  const char* name;
  std::vector<std::string> params;
  std::int32_t speed;
  std::int16_t port, node;
  bool local;
};

TEST_F(StartupTest, SwitchesSetTheSessionParameters) {
  // A session is local in just those rows where speed or port ends at 0. /L sets both to 0, and
  // switches are taken in order, so "/L /B19200 /P1" puts 19200 and 1 back and is remote again.
  // "/B/b9600" loses both switch marks and leaves "9600". A number may be hexadecimal after "$":
  // $4B00 is 4 * 4096 + 11 * 256 = 19200.
  const GrammarCase cases[] = {
      {"local alone", {"/L"}, 0, 0, 0, true},
      {"dash local", {"-l"}, 0, 0, 0, true},
      {"remote on the second port", {"/B19200", "/P2", "/N3"}, 19200, 2, 3, false},
      {"lower-case switches", {"/b2400", "/p1"}, 2400, 1, 0, false},
      {"dash switches", {"-B2400", "-p1", "-n7"}, 2400, 1, 7, false},
      {"speed 0 with a port is local", {"/B0", "/P1"}, 0, 1, 0, true},
      {"port 0 with a speed is local", {"/B9600", "/P0"}, 9600, 0, 0, true},
      {"the later node wins", {"/L", "/N3", "/N5"}, 0, 0, 5, true},
      {"a later speed overrides local", {"/L", "/B19200", "/P1"}, 19200, 1, 0, false},
      {"local after a speed", {"/B19200", "/P1", "/L"}, 0, 0, 0, true},
      {"every occurrence of the switch is removed", {"/B/b9600", "/P1"}, 9600, 1, 0, false},
      {"the time-slice switch is accepted and ignored", {"/WSLICE", "/L"}, 0, 0, 0, true},
      {"the time-slice switch in dash and lower case", {"-wslice", "/L"}, 0, 0, 0, true},
      {"the viewer's switches are ignored", {"/T=C:\\NEWS", "/RD", "/E", "/L"}, 0, 0, 0, true},
      {"a node that is no number reads 0", {"/N5", "/Nabc", "/L"}, 0, 0, 0, true},
      {"an empty node reads 0", {"/N5", "/N", "/L"}, 0, 0, 0, true},
      {"the highest port", {"/B2400", "/P255"}, 2400, 255, 0, false},
      {"hexadecimal numbers", {"/B$4B00", "/P$2"}, 19200, 2, 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ResetKitState();
    TestState().drivers.CurrentLine.reset();
    lines.opened.clear();
    SetParams(c.params);
    int helps = 0;
    // This hook returns instead of ending the program, so the count below is what shows that a
    // valid command line asks for no help.
    DoorHooks().OnHelp = [&] { ++helps; };
    EXPECT_EQ(ExitCodeOf([] { ParseCommandLine(); }), -1);
    EXPECT_EQ(helps, 0);
    EXPECT_EQ(Session.SessionSpeed, c.speed);
    EXPECT_EQ(Session.ComPort, c.port);
    EXPECT_EQ(Session.NodeNumber, c.node);
    EXPECT_EQ(Session.LocalMode, c.local);
    if (c.local) {
      EXPECT_TRUE(lines.opened.empty()) << "a local session opens no line";
    } else {
      // Comparing the whole list also catches a port that is opened twice.
      EXPECT_EQ(lines.opened, std::vector<int>{c.port});
    }
  }
}

struct HelpCase {
  const char* name;
  std::vector<std::string> params;
  int helpsBeforeEnd;  // OnHelp calls seen; the hook below ends the program on the first
  // -1 stands for "not given", the default KitInit sets. It has to differ from 0, which is a valid
  // choice and makes the session local.
  std::int32_t speedAtHelp;
  std::int16_t portAtHelp;
};

TEST_F(StartupTest, HelpSwitchesAndMissingSpeedOrPortCallOnHelp) {
  // Parameters are handled one by one: with "/B19200 /? /P1" the hook sees speed 19200 but still
  // port -1, as /P1 has not been read. A value that is refused leaves -1 in place, so it counts as
  // missing. Port 257 has to be refused rather than cut to a byte, where it would turn into port
  // 1.
  const HelpCase cases[] = {
      {"port without speed", {"/P1"}, 1, -1, 1},
      {"speed without port", {"/B19200"}, 1, 19200, -1},
      {"nothing at all", {}, 1, -1, -1},
      {"help at once, before later parameters", {"/B19200", "/?", "/P1"}, 1, 19200, -1},
      {"slash H", {"/H", "/L"}, 1, -1, -1},
      {"dash H", {"-h", "/L"}, 1, -1, -1},
      {"dash question mark", {"-?", "/L"}, 1, -1, -1},
      {"a speed that is no number is not given", {"/Bfast", "/P1"}, 1, -1, 1},
      {"a negative port is not given", {"/B2400", "/P-1"}, 1, 2400, -1},
      {"a port past the driver's byte is not given", {"/B2400", "/P257"}, 1, 2400, -1},
      {"a negative speed is not given", {"/B-300", "/P1"}, 1, -1, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ResetKitState();
    lines.opened.clear();
    SetParams(c.params);
    int helps = 0;
    // No row expects 0, so a hook that did not run cannot pass the checks below.
    std::int32_t speed = 0;
    std::int16_t port = 0;
    DoorHooks().OnHelp = [&] {
      ++helps;
      speed = Session.SessionSpeed;
      port = Session.ComPort;
      // Exit code 7 tells an end made by the hook from the kit's own end after help, which gives
      // 0.
      Plat().ender->End(7);
    };
    EXPECT_EQ(ExitCodeOf([] { ParseCommandLine(); }), 7);
    EXPECT_EQ(helps, c.helpsBeforeEnd);
    EXPECT_EQ(speed, c.speedAtHelp);
    EXPECT_EQ(port, c.portAtHelp);
    EXPECT_TRUE(lines.opened.empty()) << "no line is opened before the help";
  }
}

// The hook may return, and the speed and port are then looked at again. If one is still missing
// the program ends with code 0. If the hook has filled the gap, as the second half does with speed
// 0, parsing carries on and the session is local although port 1 was given.
TEST_F(StartupTest, AHelpHookThatReturnsStillEndsWithoutSpeedOrPort) {
  SetParams({"/P1"});
  int helps = 0;
  DoorHooks().OnHelp = [&] { ++helps; };
  EXPECT_EQ(ExitCodeOf([] { ParseCommandLine(); }), 0);
  EXPECT_EQ(helps, 1);
  EXPECT_TRUE(lines.opened.empty()) << "no port 255 is opened for a missing port";

  ResetKitState();
  SetParams({"/P1"});
  DoorHooks().OnHelp = [] { TestState().session.SessionSpeed = 0; };  // the door chooses a local session
  EXPECT_EQ(ExitCodeOf([] { ParseCommandLine(); }), -1);
  EXPECT_TRUE(Session.LocalMode);
}

TEST_F(StartupTest, AfterTheSwitchesTimesAndWindowAreSet) {
  clock.Set(13, 45, 30, 99);
  // Values no fresh start would have, so the checks below pass only if parsing wrote these fields.
  TestState().input.IdleSeconds = 77;
  TestState().input.LastActivity = 5;
  TestState().host.TimeBase = 6;
  SetParams({"/B19200", "/P1", "/N2"});
  EXPECT_EQ(ExitCodeOf([] { ParseCommandLine(); }), -1);
  EXPECT_EQ(Input.IdleSeconds, 0);
  // 13:45:30 is 46800 + 2700 + 30 = 49530 seconds since midnight; the 99 hundredths are dropped.
  EXPECT_EQ(Input.LastActivity, 13 * 3600 + 45 * 60 + 30);
  EXPECT_EQ(TestState().host.TimeBase, Input.LastActivity);
  EXPECT_EQ(LocalScreen.WindowLeft(), 1);
  EXPECT_EQ(LocalScreen.WindowTop(), 1);
  EXPECT_EQ(LocalScreen.WindowRight(), 80);
  EXPECT_EQ(LocalScreen.WindowBottom(), 24) << "row 25 belongs to the status line";
  // The session is remote, so the opened line must also have been installed as the current one.
  EXPECT_TRUE(Sys.CurrentLine != nullptr);
}

// The help screen's layout: four lines, a blank, two, two blanks, two, a
// blank, two and a final blank.
TEST_F(StartupTest, ShowHelpWritesTenLinesLocallyAndExitsZero) {
  // Text and a coloured patch left on the screen must be gone once the help is shown; row 20 is
  // among the rows checked for blanks.
  LocalScreen.WriteText("old text");
  LocalScreen.PutColourText(1, 20, 7, 1, "leftover");
  SetParams({"/B19200", "/?"});
  int beforeExit = 0;
  DoorHooks().BeforeExit = [&] { ++beforeExit; };
  EXPECT_EQ(ExitCodeOf([] { ParseCommandLine(); }), 0);
  EXPECT_EQ(beforeExit, 1) << "the end goes through the kit's exit routine";
  EXPECT_TRUE(lines.opened.empty());
  EXPECT_TRUE(line.sent.empty()) << "nothing of the help reaches the caller";

  const int textRows[] = {1, 2, 3, 4, 6, 7, 10, 11, 13, 14};
  // Rows 5, 8, 9, 12 and 15 are the layout's own blank lines. Rows 16, 20 and 24 lie below the
  // help and show that the rest of the window was cleared too.
  const int blankRows[] = {5, 8, 9, 12, 15, 16, 20, 24};
  for (int row : textRows) {
    SCOPED_TRACE(row);
    const std::string text = Trimmed(RowText(row));
    EXPECT_GE(text.size(), 10u);
    for (char ch : text) EXPECT_TRUE(ch >= ' ' && ch < 127) << "a readable line, not its scrambled form";
    EXPECT_EQ(LocalScreen.CellAt(row, 1).attr, 15);
  }
  for (int row : blankRows) {
    SCOPED_TRACE(row);
    EXPECT_EQ(RowText(row), std::string(80, ' '));
    EXPECT_EQ(LocalScreen.CellAt(row, 40).attr, 15) << "cleared in white on black";
  }
  EXPECT_EQ(Trimmed(RowText(1)).substr(0, 16), "DUDAZIR door kit");
  // How to start a door on Linux: the drop file, the news directory, local
  // mode, the switches that override the drop file, and the line settings.
  std::string all;
  for (int row : textRows) all += RowText(row) + "\n";
  for (const char* needed :
       {"/D=", "/T=", "/L", "/B", "/P", "/N", "DUDAZIR_LINE", "fd:N", "telnet:N", "stdio", "tcp:HOST:PORT", "/?"}) {
    SCOPED_TRACE(needed);
    EXPECT_NE(all.find(needed), std::string::npos) << all;
  }
  EXPECT_EQ(all.find("Windows"), std::string::npos) << "nothing of the old system's multitaskers";
  EXPECT_EQ(RowText(25), std::string(80, ' ')) << "the status row is blanked at the end";
  // Fifteen lines were written from row 1, so the cursor rests at the start of the sixteenth.
  EXPECT_EQ(LocalScreen.CursorRow(), 16);
  EXPECT_EQ(LocalScreen.CursorCol(), 1);
  EXPECT_TRUE(terminal.notices.empty()) << "a sysop terminal shows the help; standard error gets none of it";
}

// With no sysop terminal, the help goes to standard error in the same
// layout, and still nothing of it to the caller.
TEST_F(StartupTest, ShowHelpWithoutASysopTerminalGoesToStandardError) {
  terminal.headless = true;
  SetParams({"/?"});
  EXPECT_EQ(ExitCodeOf([] { ParseCommandLine(); }), 0);
  ASSERT_EQ(terminal.notices.size(), 15u) << "ten lines and five blank ones";
  for (int row = 1; row <= 15; ++row) {
    SCOPED_TRACE(row);
    // Notices count from 0 and rows from 1. The help is drawn on the local screen even without a
    // terminal, so the two copies can be compared.
    EXPECT_EQ(terminal.notices[static_cast<std::size_t>(row - 1)], Trimmed(RowText(row))) << "the local screen's lines";
  }
  EXPECT_TRUE(line.sent.empty());
}

TEST_F(StartupTest, ShowHelpClosesALoadedSession) {
  TestState().host.HostFilesLoaded = true;
  EXPECT_EQ(ExitCodeOf([] { ShowHelp(); }), 0);
  EXPECT_FALSE(Host.HostFilesLoaded);
}

TEST_F(StartupTest, KitInitRestoresEveryDefault) {
  // Each field is first moved away from its default, since a field KitInit forgot would otherwise
  // pass unnoticed.
  TestState().session.SessionSpeed = 1;
  TestState().session.ComPort = 2;
  TestState().session.NodeNumber = 3;
  TestState().session.LocalMode = true;
  TestState().session.NodeActivityText = "x";
  TestState().session.ProgramWasRun = true;
  TestState().input.HaltOnCarrierLoss = false;
  TestState().input.CarrierLost = true;
  TestState().input.LocalKeysFirst = false;
  TestState().input.WatchArmed = false;
  TestState().input.TickCount = 9;
  TestState().output.MacrosEnabled = false;
  TestState().output.CurrentFg = 3;
  TestState().output.CurrentBg = 4;
  TestState().host.HostFilesLoaded = true;
  // An emptied hook must become callable again, which the loop over the hooks checks below.
  DoorHooks().OnHelp = nullptr;
  SetParams({"/L"});
  KitInit();
  EXPECT_EQ(Session.SessionSpeed, -1);
  EXPECT_EQ(Session.ComPort, -1);
  EXPECT_EQ(Session.NodeNumber, 0);
  EXPECT_FALSE(Session.LocalMode);
  EXPECT_TRUE(Session.NodeActivityText.empty());
  EXPECT_FALSE(Session.ProgramWasRun);
  EXPECT_TRUE(Input.HaltOnCarrierLoss);
  EXPECT_FALSE(Input.CarrierLost);
  EXPECT_TRUE(Input.LocalKeysFirst);
  EXPECT_TRUE(Input.WatchArmed);
  EXPECT_EQ(Input.TickCount, 0u);
  EXPECT_TRUE(Output.MacrosEnabled);
  EXPECT_EQ(Output.CurrentFg, -1);
  EXPECT_EQ(Output.CurrentBg, -1);
  EXPECT_FALSE(Host.HostFilesLoaded);
  for (auto* hook :
       {&Session.Hooks.OnUserEdit, &Session.Hooks.OnChat, &Session.Hooks.BeforeRun, &Session.Hooks.BeforeExit,
        &Session.Hooks.OnHelp, &Session.Hooks.OnCarrierLost, &Session.Hooks.OnIdle})
    EXPECT_TRUE(static_cast<bool>(*hook));
  EXPECT_TRUE(static_cast<bool>(Session.Hooks.OnWho));
  EXPECT_EQ(TestProgram().Params.size(), 1u) << "the program's parameters survive";
}

}  // namespace

}  // namespace dudazir
