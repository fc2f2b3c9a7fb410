/*
 * Drives the carrier check and the hang-up against a fake line and a fake clock. On a remote
 * session's loss CheckCarrier runs the OnCarrierLost hook once, then ends the door with code 0 or,
 * with HaltOnCarrierLoss off, turns to local mode. HangUp drops DTR and falls back on modem
 * commands while the carrier stays; in local mode it stuffs a key for the host instead. ExitCodeOf
 * gives the exit code, or -1 when the code under test simply returned, which tells an ended door
 * from one that goes on.
 */
#include "kit/input/carrier.h"
#include <dudazir/hooks.h>

#include <csignal>
#include <string>

#include "kit/door/kit_init.h"
#include "kit/input/input_fixture.h"
#include "kit/input/keys.h"
#include "kit/output/emit_text.h"
#include "kit/state/kit_state.h"
#include "support/test_state.h"

namespace dudazir {

namespace {

class CarrierTest : public InputTest {
 protected:
  void SetUp() override {
    InputTest::SetUp();
    DoorHooks().OnCarrierLost = [this] { ++lostHooks; };
    DoorHooks().BeforeExit = [this] { ++exitHooks; };
  }
  int lostHooks = 0, exitHooks = 0;
};

TEST_F(CarrierTest, LocalModeNeverReportsALoss) {
  OpenRemoteLine();
  // Set after the line is opened, so there is still a line whose carrier can be read: the result
  // follows it, but false is not treated as a loss.
  TestState().session.LocalMode = true;
  for (bool carrier : {true, false}) {
    SCOPED_TRACE(carrier);
    line.carrier = carrier;
    EXPECT_EQ(ExitCodeOf([&] { EXPECT_EQ(CheckCarrier(), carrier); }), -1);
  }
  EXPECT_FALSE(Input.CarrierLost);
  EXPECT_EQ(lostHooks, 0);
}

TEST_F(CarrierTest, PresentCarrierIsTrue) {
  OpenRemoteLine();
  EXPECT_TRUE(CheckCarrier());
  EXPECT_FALSE(Input.CarrierLost);
}

TEST_F(CarrierTest, LostCarrierEndsTheProgramWithTheFourLines) {
  OpenRemoteLine();
  // Port, speed and node get values that differ from each other, so each of rows 2 to 4 must come
  // from its own field. LocalAttr starts at 0x1E so that the 0x0F found later shows that the loss
  // path set the colour.
  TestState().session.ComPort = 2;
  TestState().session.SessionSpeed = 38400;
  TestState().session.NodeNumber = 7;
  LocalScreen.LocalAttr = 0x1E;
  line.carrier = false;
  EXPECT_EQ(ExitCodeOf([] { CheckCarrier(); }), 0);
  EXPECT_EQ(Session.NodeActivityText.view(), "MOX-DOOR, USER LOST CARRIER!");
  EXPECT_EQ(lostHooks, 1);
  EXPECT_EQ(exitHooks, 1);  // through the kit's exit routine
  EXPECT_TRUE(Input.CarrierLost);
  EXPECT_EQ(LocalRow(1), "\xFE Error Carrier Lost");
  EXPECT_EQ(LocalRow(2), "\xFE Port 2");
  EXPECT_EQ(LocalRow(3), "\xFE Speed 38400");
  EXPECT_EQ(LocalRow(4), "\xFE Node 7");
  EXPECT_EQ(LocalScreen.CellAt(1, 1).attr, 0x0F);
  EXPECT_EQ(LocalScreen.CellAt(10, 40).attr, 0x0F);  // the window was cleared in white on black
  EXPECT_TRUE(line.sent.empty());
}

TEST_F(CarrierTest, GoingOnWithoutTheCallerTurnsToLocalMode) {
  OpenRemoteLine();
  TestState().input.HaltOnCarrierLoss = false;
  line.carrier = false;
  EXPECT_EQ(ExitCodeOf([] { EXPECT_FALSE(CheckCarrier()); }), -1);
  EXPECT_TRUE(Input.CarrierLost);
  // Local mode is what prevents a second loss: the line still has no carrier at the next check,
  // yet that check returns and the hook count stays at 1.
  EXPECT_TRUE(Session.LocalMode);
  EXPECT_EQ(lostHooks, 1);
  // From now on nothing more is lost.
  EXPECT_EQ(ExitCodeOf([] { CheckCarrier(); }), -1);
  EXPECT_EQ(lostHooks, 1);
}

TEST_F(CarrierTest, HookThatSendsTextDoesNotLoseTheCarrierTwice) {
  OpenRemoteLine();
  DoorHooks().OnCarrierLost = [this] {
    ++lostHooks;
    EmitText("goodbye");  // its own carrier check finds no carrier either
  };
  line.carrier = false;
  EXPECT_EQ(ExitCodeOf([] { CheckCarrier(); }), 0);
  // The hook runs inside the loss path, so the nested check must neither call it again nor end the
  // program a second time.
  EXPECT_EQ(lostHooks, 1);
  EXPECT_EQ(ender.ends, 1);
}

TEST_F(CarrierTest, NoLineOpenedYetIsNoLoss) {
  // False alone does not mean a loss: without an open line the answer is false too, and the door
  // goes on.
  EXPECT_EQ(ExitCodeOf([] { EXPECT_FALSE(CheckCarrier()); }), -1);
  EXPECT_FALSE(Input.CarrierLost);
}

// --- hang-up ---

TEST_F(CarrierTest, HangUpOnALineThatDropsWithDtr) {
  OpenRemoteLine();
  LoadRecords();
  line.Type("pending");
  const long long before = clock.ElapsedMs();
  EXPECT_EQ(ExitCodeOf([] { HangUp(0, 0); }), 0);
  // DTR is lowered to drop the call and then raised again.
  EXPECT_EQ(line.dtrChanges, (std::vector<bool>{false, true}));
  EXPECT_TRUE(line.input.empty());
  EXPECT_GE(line.outputPurges, 1);
  EXPECT_TRUE(line.sent.empty());  // no modem commands
  const long long ms = clock.ElapsedMs() - before;
  EXPECT_GE(ms, 800);
  EXPECT_LT(ms, 1000);  // ends within a second
  // A carrier dropped on purpose must not be recorded as a caller who was lost.
  EXPECT_NE(Session.NodeActivityText.view(), "MOX-DOOR, USER LOST CARRIER!");
}

// Letting go of a line the host relays (a socket pair, a connection the
// door made, standard input and output) gives the caller back to the host,
// which keeps him: the sysop is told so, not that the carrier was lost.
TEST_F(CarrierTest, HangUpOnALineTheHostRelaysEndsOnlyTheDoor) {
  for (bool relayed : {true, false}) {
    SCOPED_TRACE(relayed ? "relayed" : "the caller's own connection");
    ResetKitState();
    // The second round compares the DTR changes and the notices exactly, so what the fakes
    // recorded in the first round is cleared by hand.
    line.dtrChanges.clear();
    line.carrier = true;
    terminal.headless = true;
    terminal.notices.clear();
    line.traits.socket = true;
    line.traits.relayed = relayed;
    OpenRemoteLine();
    LoadRecords();
    TestState().session.NodeNumber = 4;
    EXPECT_EQ(ExitCodeOf([] { HangUp(0, 0); }), 0);
    EXPECT_EQ(line.dtrChanges, (std::vector<bool>{false, true}));
    if (relayed) {
      EXPECT_EQ(LocalRow(1), "\xFE Hang-up: the door has ended");
      EXPECT_EQ(LocalRow(2), "\xFE The host relays this line and keeps the caller");
      ASSERT_EQ(terminal.notices.size(), 1u);
      EXPECT_EQ(terminal.notices[0],
                "Hang-up on node 4: the door ends; the host relays this line and keeps the caller");
    } else {
      EXPECT_NE(LocalRow(1), "\xFE Hang-up: the door has ended");
      EXPECT_TRUE(terminal.notices.empty());
    }
  }
}

TEST_F(CarrierTest, HangUpOnAModemThatIgnoresEverything) {
  OpenRemoteLine();
  LoadRecords();
  // The fake now keeps its carrier when DTR falls, which forces HangUp on to the modem commands.
  line.dropCarrierOnDtr = false;
  const long long before = clock.ElapsedMs();
  EXPECT_EQ(ExitCodeOf([] { HangUp(0, 0); }), 0);
  std::string expected;
  for (int i = 0; i < 19; ++i) expected += "+++ATH0\r\n";
  EXPECT_EQ(line.sent, expected);
  const long long ms = clock.ElapsedMs() - before;
  // 800 ms is the DTR step, as in the test of a line that drops at once. The other 66500 ms are
  // the 19 rounds of commands, 3500 ms for each.
  EXPECT_GE(ms, 800 + 66500);
  EXPECT_LT(ms, 800 + 66500 + 1000);
}

TEST_F(CarrierTest, CarrierThatDropsInTheLoopEndsThroughTheLossPath) {
  OpenRemoteLine();
  LoadRecords();
  line.dropCarrierOnDtr = false;
  // The modem lets go while the kit waits after "+++"; the next string still
  // goes out and its carrier check ends the door.
  line.onWrite = [this] {
    if (line.sent == "+++") line.carrier = false;
  };
  EXPECT_EQ(ExitCodeOf([] { HangUp(0, 0); }), 0);
  // The carrier is gone before the next string is due, so ATH0 does not reach the line.
  EXPECT_EQ(line.sent, "+++");
  // Unlike a drop by DTR, a drop during the command loop is recorded as a loss.
  EXPECT_EQ(Session.NodeActivityText.view(), "MOX-DOOR, USER LOST CARRIER!");
  EXPECT_EQ(LocalRow(1), "\xFE Error Carrier Lost");
}

TEST_F(CarrierTest, LocalHangUpStuffsAltH) {
  // first and second are the arguments of HangUp. The notice needs both to be 0 and the records
  // loaded; stuffing the key depends on the records alone.
  struct Case {
    const char* name;
    std::uint16_t first, second;
    bool loaded;
    bool notice, stuffed;
  };
  const Case cases[] = {
      {"announced", 0, 0, true, true, true},
      {"silent", 0, 1, true, false, true},
      {"silent, other argument", 5, 0, true, false, true},
      {"before the records are loaded", 0, 0, false, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ResetKitState();
    terminal.stuffed.clear();
    terminal.keys.clear();
    GoLocal();
    if (c.loaded) LoadRecords();
    // A marker: where no notice is due, row 1 must still read "before", so the silent paths leave
    // the screen as it was.
    LocalScreen.WriteText("before");
    terminal.Press({'a', 256 + 59});
    EXPECT_EQ(ExitCodeOf([&] { HangUp(c.first, c.second); }), 0);
    EXPECT_EQ(LocalRow(1) == "before", !c.notice);
    if (c.notice) {
      EXPECT_EQ(LocalRow(1), "ALT-H STUFFED IN KEYBOARD BUFFER");
      EXPECT_EQ(LocalRow(2), "THIS MAY NOT WORK ON EVERY PC/RA VERSION");
    }
    EXPECT_EQ(terminal.stuffed, c.stuffed ? std::vector<int>{0x2300} : std::vector<int>{});
    // In the last case the records are not loaded, and both pressed keys must still be waiting.
    EXPECT_EQ(terminal.keys.empty(), c.loaded);  // the keyboard is emptied first
    EXPECT_FALSE(Host.HostFilesLoaded);
  }
}

TEST_F(CarrierTest, StuffKeyGoesToTheConsole) {
  StuffKey(0, 0x23);
  StuffKey('x', 0x2D);
  // The character goes in the low byte and the scan code in the high byte, so character 0 with
  // scan code 0x23 gives 0x2300, the Alt-H that a local hang-up leaves.
  EXPECT_EQ(terminal.stuffed, (std::vector<int>{0x2300, 'x' | (0x2D << 8)}));
}

}  // namespace

}  // namespace dudazir
