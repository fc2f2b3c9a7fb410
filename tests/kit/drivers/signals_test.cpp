/*
 * Raises real signals in the test process and checks what the kit makes of them. SIGTERM and
 * SIGHUP become a pending stop that the next watch tick or key wait turns into the carrier-loss
 * exit with code 0, SIGINT becomes a break that ends the door with 255, and SIGPIPE leaves nothing
 * pending. The handlers belong to the whole process, so the fixture saves the old ones before
 * installing the kit's and puts them back after each test.
 */
#include "platform/signals.h"
#include <dudazir/hooks.h>

#include <csignal>

#include "kit/door/kit_init.h"
#include "kit/input/carrier.h"
#include "kit/input/input_fixture.h"
#include "kit/input/keys.h"
#include "kit/output/emit_text.h"
#include "kit/state/kit_state.h"
#include "support/test_state.h"

namespace dudazir {

namespace {

class SignalsTest : public InputTest {
 protected:
  void SetUp() override {
    InputTest::SetUp();
    // Read before InstallSignalHandlers replaces them; saved_ is indexed by the signal number
    // itself.
    for (int sig : {SIGHUP, SIGTERM, SIGINT, SIGPIPE}) sigaction(sig, nullptr, &saved_[sig]);
    InstallSignalHandlers();
    ClearPendingSignals();
    DoorHooks().BeforeExit = [this] { ++exitHooks; };
  }
  void TearDown() override {
    ClearPendingSignals();
    for (int sig : {SIGHUP, SIGTERM, SIGINT, SIGPIPE}) sigaction(sig, &saved_[sig], nullptr);
    InputTest::TearDown();
  }
  int exitHooks = 0;

 private:
  struct sigaction saved_[NSIG] {};
};

TEST_F(SignalsTest, StopSignalsTakeTheCarrierLossPath) {
  struct Case {
    const char* name;
    int sig;
    bool local;
  };
  const Case cases[] = {
      {"SIGTERM on a line", SIGTERM, false},
      {"SIGHUP on a line", SIGHUP, false},
      {"SIGTERM in local mode", SIGTERM, true},
      {"SIGTERM when the door goes on without callers", SIGTERM, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ResetKitState();
    DoorHooks().BeforeExit = [this] { ++exitHooks; };
    exitHooks = 0;
    if (c.local) {
      GoLocal();
    } else {
      TestState().drivers.CurrentLine.reset();
      OpenRemoteLine();
    }
    // The fourth case is picked out by the words in its name, so renaming it would drop the
    // setting. With HaltOnCarrierLoss off a plain loss goes on in local mode, but a stop signal
    // must still end the door.
    if (std::string_view(c.name).find("goes on") != std::string_view::npos) TestState().input.HaltOnCarrierLoss = false;
    LoadRecords();
    ASSERT_EQ(std::raise(c.sig), 0);
    EXPECT_TRUE(StopSignalPending());
    // Acted on at the next tick, wherever the door is.
    EXPECT_EQ(ExitCodeOf([] { WatchTick(); }), 0);
    EXPECT_EQ(Session.NodeActivityText.view(), "MOX-DOOR, USER LOST CARRIER!");
    EXPECT_EQ(exitHooks, 1);  // the kit's exit routine wrote the record back
    EXPECT_FALSE(StopSignalPending());
  }
}

TEST_F(SignalsTest, StopSignalEndsAKeyWaitAtOnce) {
  OpenRemoteLine();
  LoadRecords();
  ASSERT_EQ(std::raise(SIGTERM), 0);
  // This is the fake clock, so the difference is what the kit itself waited, not the speed of the
  // machine.
  const long long before = clock.ElapsedMs();
  EXPECT_EQ(ExitCodeOf([] { GetKey(); }), 0);
  EXPECT_LT(clock.ElapsedMs() - before, 50);
}

TEST_F(SignalsTest, CtrlBreakShowsCaretCAndExitsWith255) {
  struct Case {
    const char* name;
    void (*action)();
  };
  const Case cases[] = {
      {"at a local key check", [] { LocalKeyReady(); }},
      {"at a local key read", [] { ReadLocalKey(); }},
      {"at a screen write", [] { EmitText("text"); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ResetKitState();
    exitHooks = 0;
    DoorHooks().BeforeExit = [this] { ++exitHooks; };
    GoLocal();
    LoadRecords();
    terminal.Press('k');
    ASSERT_EQ(std::raise(SIGINT), 0);
    EXPECT_TRUE(BreakPending());
    EXPECT_EQ(ExitCodeOf(c.action), 255);
    EXPECT_EQ(LocalRow(1).substr(0, 2), "^C");
    EXPECT_EQ(LocalScreen.CursorRow(), 2);  // a new line after it
    EXPECT_EQ(exitHooks, 0);                // the kit's exit routine does not run
    EXPECT_TRUE(Host.HostFilesLoaded);
    EXPECT_FALSE(BreakPending());
  }
}

TEST_F(SignalsTest, BrokenPipeIsNotFatal) {
  // By default SIGPIPE kills the process, so reaching the next line already shows that it was
  // handled.
  ASSERT_EQ(std::raise(SIGPIPE), 0);
  EXPECT_FALSE(StopSignalPending());
  EXPECT_FALSE(BreakPending());
}

}  // namespace

}  // namespace dudazir
