// The node's console server on a real socket in a scratch run directory,
// with the kit on its fakes: what an attached console sees and types, and
// what a bad or slow peer cannot do to the node.
#include "kit/console/console_server.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <sys/fsuid.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include <dudazir/key_codes.h>
#include "kit/console/console_protocol.h"
#include "kit/console/hot_keys.h"
#include "kit/console/screen_stack.h"
#include "kit/drivers/local_screen.h"
#include "kit/drivers/waits.h"
#include "kit/input/keys.h"
#include "kit/session/session_end.h"
#include "kit/state/kit_state.h"
#include "platform/console_socket.h"
#include "platform/curses_terminal.h"
#include "support/console_peer.h"
#include "support/test_state.h"
#include "sysop_fixture.h"

namespace dudazir {

namespace {

using peer::Msg;
using peer::TestConsole;
using peer::U16;

// Fills rows 1-24 of the local screen and leaves row 25, the status line, alone. Another shift
// slides the prose along, so a repaint changes nearly the whole text area.
void Paint(int shift) {
  const std::string prose = "The news of the week: the file areas have been tidied and a new door added. ";
  for (int row = 1; row <= 24; ++row)
    for (int col = 1; col <= 80; ++col)
      LocalScreen.CellAt(row, col) = {
          static_cast<std::uint8_t>(prose[static_cast<std::size_t>((row * 7 + col + shift) % prose.size())]),
          row % 6 == 1 ? std::uint8_t{0x1E} : std::uint8_t{0x07}};
}

class ConsoleServerTest : public SysopTest {
 protected:
  void SetUp() override {
    SysopTest::SetUp();
    // The run directory and both platform pointers must be in place before the server starts,
    // since it makes its socket from them.
    runDir = (dir / "run").string();
    ::setenv("DUDAZIR_RUN_DIR", runDir.c_str(), 1);
    ::unsetenv("DUDAZIR_ATTACH");
    headless = MakeHeadlessTerminal();
    sockets = MakeConsoleSockets();
    Plat().terminal = headless.get();
    Plat().consoleSockets = sockets.get();
    StartConsoleServer();
    path = ConsoleSocketPath(runDir, Session.NodeNumber);
  }
  // The server stops while its sockets still exist, and the platform's pointer is cleared before
  // they are destroyed, so nothing points at a freed object. The fixture's own terminal goes back
  // before the base class tears down.
  void TearDown() override {
    StopConsoleServer();
    Plat().consoleSockets = nullptr;
    Plat().terminal = &console;
    sockets.reset();
    ::unsetenv("DUDAZIR_RUN_DIR");
    ::unsetenv("DUDAZIR_ATTACH");
    SysopTest::TearDown();
  }

 public:
  // One turn of the door: a wait (after which the server takes what came)
  // and, a little later, the presentation before the next wait.
  void Turn() {
    clock.Advance(40);
    WaitForInput(0, WakeOn::kAnyInput);
    clock.Advance(40);
    PresentIfDue();
  }
  std::unique_ptr<TestConsole> Attached() {
    auto c = std::make_unique<TestConsole>(path);
    EXPECT_GE(c->fd, 0);
    EXPECT_TRUE(c->Attach());
    Turn();
    Turn();
    c->Pump();
    EXPECT_TRUE(c->Saw(ScreenEvent::Kind::kWelcome));
    return c;
  }

 protected:
  std::string runDir, path;
  // Both objects are owned here; the platform holds plain pointers to them.
  std::unique_ptr<Terminal> headless;
  std::unique_ptr<ConsoleSockets> sockets;
};

TEST_F(ConsoleServerTest, TheSocketIsTheNodesAndPrivate) {
  struct stat d {
  }, s{};
  ASSERT_EQ(::stat(runDir.c_str(), &d), 0);
  EXPECT_EQ(d.st_mode & 0777, 0700u);
  ASSERT_EQ(::lstat(path.c_str(), &s), 0) << path;
  EXPECT_TRUE(S_ISSOCK(s.st_mode));
  EXPECT_EQ(s.st_mode & 0777, 0600u);
  EXPECT_EQ(path, runDir + "/node1.sock");
}

TEST_F(ConsoleServerTest, NobodyAttachedTheWaitsWatchOnlyTheListeningSocket) {
  EXPECT_EQ(ConsoleWaitFds(true).size(), 1u);
  EXPECT_EQ(ConsoleWaitFds(false).size(), 1u);
  EXPECT_EQ(AttachedConsoles(), 0);
}

TEST_F(ConsoleServerTest, AnAttachedConsoleGetsTheWholeScreenThenOnlyWhatChanged) {
  Paint(0);
  LocalScreen.PutColourText(1, 25, 15, 1, "T:300 status line");
  // Column 5, row 9, the same order as in the checks below.
  LocalScreen.SetCursor(5, 9);
  auto c = Attached();
  EXPECT_EQ(AttachedConsoles(), 1);
  EXPECT_EQ(c->model.Cells(), LocalScreen.Cells()) << "rows 1-25, the status line included";
  EXPECT_EQ(c->model.CursorRow(), 9);
  EXPECT_EQ(c->model.CursorCol(), 5);
  // Bytes are counted from here so that the next check measures the update alone.
  const long first = c->bytes;
  EXPECT_LT(first, 2200) << "a text screen in few colours costs about a byte a cell";

  LocalScreen.CellAt(12, 40) = {'*', 0x4E};
  Turn();
  c->Pump();
  EXPECT_EQ(c->model.Cells(), LocalScreen.Cells());
  // A cell message for one character takes 7 bytes and a cursor message 5, so 20 leaves room for
  // both but not for a row.
  EXPECT_LT(c->bytes - first, 20) << "one cell: one small message";
}

TEST_F(ConsoleServerTest, ConsoleKeysAreTheNodesLocalKeys) {
  auto c = Attached();
  // Both keys are queued before either is read. Reading 'x' first leaves F2 at the head for
  // SysopKey, which answers 2 for a key it has handled.
  ASSERT_TRUE(c->Key('x'));
  ASSERT_TRUE(c->Key(KeyCode::F(2)));
  Turn();
  EXPECT_TRUE(LocalKeyReady());
  EXPECT_EQ(ReadLocalKey(), 'x');
  // An extended key reads as 0 and then its scan code, as from the keyboard,
  // and a function key changes the status page.
  EXPECT_EQ(SysopKey(), 2);
  EXPECT_NE(RowText(LocalScreen, 25).find("Sec:20"), std::string::npos) << RowText(LocalScreen, 25);
  Turn();
  c->Pump();
  EXPECT_EQ(c->model.Cells(), LocalScreen.Cells()) << "the console sees row 25 change";
}

TEST_F(ConsoleServerTest, TwoConsolesSeeTheSameCellsAndEachOnesKeysCount) {
  auto a = Attached();
  auto b = Attached();
  EXPECT_EQ(AttachedConsoles(), 2);
  ASSERT_TRUE(a->Key('a'));
  ASSERT_TRUE(b->Key('b'));
  Turn();
  // Keys from both consoles land in one queue, which is emptied here to show that neither was lost
  // or doubled.
  std::string got;
  while (LocalKeyReady()) got += static_cast<char>(ReadLocalKey());
  EXPECT_EQ(got, "ab");
  LocalScreen.PutText(1, 1, "both");
  Turn();
  a->Pump();
  b->Pump();
  EXPECT_EQ(a->model.Cells(), LocalScreen.Cells());
  EXPECT_EQ(b->model.Cells(), LocalScreen.Cells());
}

TEST_F(ConsoleServerTest, AFieldEditorTakesItsKeysFromAConsoleOnAHeadlessNode) {
  auto c = Attached();
  // Backspace (8) takes the c away again and Enter (13) ends the edit, so a, b, c, BS, d leaves
  // "abd".
  for (int k : {int{'a'}, int{'b'}, int{'c'}, 8, int{'d'}, 13}) ASSERT_TRUE(c->Key(k));
  Turn();
  EXPECT_EQ(LineEdit(5, 11, 20, "", '.').str(), "abd");
}

TEST_F(ConsoleServerTest, WithTheLastConsoleGoneAKeyWaitEndsAsWithEsc) {
  auto c = Attached();
  // Destroying the test console closes its end; the server notices on the next turn.
  c.reset();
  Turn();
  EXPECT_EQ(AttachedConsoles(), 0);
  // With nobody left to press a key, waiting would never end, so the wait answers 27. The editor
  // takes that as Esc and returns the text it started with.
  EXPECT_EQ(ReadLocalKey(), 27);
  EXPECT_EQ(LineEdit(5, 11, 20, "kept", '.').str(), "kept");
}

TEST_F(ConsoleServerTest, TheBuiltInChatFromAConsole) {
  auto c = Attached();
  // The whole chat is queued in advance, Esc included, because SysopKey does not return until the
  // chat is over.
  for (int k : {KeyCode::Alt('z'), int{'h'}, int{'i'}, KeyCode::kEscape}) ASSERT_TRUE(c->Key(k));
  Turn();
  EXPECT_EQ(SysopKey(), 2);
  // The sysop's letters reach the caller in the sysop's colour (light green).
  const std::size_t chat = line.sent.find("RIRI-Z-ARUVA CHATTER!");
  ASSERT_NE(chat, std::string::npos) << line.sent;
  // The search starts at the title, so earlier output cannot match. No colour code may stand
  // between the two letters, as the colour has not changed.
  EXPECT_NE(line.sent.find("\x1b[1;32mhi\x1b", chat), std::string::npos) << line.sent.substr(chat);
  EXPECT_FALSE(Sysop.ChatActive) << "Esc from the console ended it";
}

TEST_F(ConsoleServerTest, ASilentPeerIsDroppedAfterAFewSeconds) {
  // Connects but sends no attach, so it holds a descriptor in the wait without counting as a
  // console.
  TestConsole silent(path);
  Turn();
  EXPECT_EQ(ConsoleWaitFds(true).size(), 2u) << "the listening socket and the new peer";
  clock.Advance(3500);
  Turn();
  EXPECT_FALSE(silent.Pump());
  EXPECT_EQ(ConsoleWaitFds(true).size(), 1u);
}

TEST_F(ConsoleServerTest, TheSocketFollowsTheNodeNumber) {
  auto c = Attached();
  TestState().session.NodeNumber = 7;
  Turn();
  EXPECT_NE(::access(path.c_str(), F_OK), 0);
  const std::string seven = ConsoleSocketPath(runDir, 7);
  EXPECT_EQ(::access(seven.c_str(), F_OK), 0);
  TestConsole second(seven);
  ASSERT_TRUE(second.Attach());
  Turn();
  Turn();
  EXPECT_EQ(AttachedConsoles(), 2) << "the console attached before the change stays";
}

TEST_F(ConsoleServerTest, AConsoleThatStopsReadingNeverHoldsTheDoor) {
  auto c = Attached();
  const auto start = std::chrono::steady_clock::now();
  // Far more than the socket holds: every presentation a whole new screen.
  for (int i = 0; i < 400; ++i) {
    Paint(i);
    clock.Advance(40);
    PresentIfDue();
    WaitForInput(0, WakeOn::kAnyInput);
  }
  const auto ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
  EXPECT_LT(ms, 2000) << "the door went on at its own pace";
  // The console reads again: what it missed is dropped, the screen comes whole.
  c->Pump();
  for (int i = 0; i < 4; ++i) {
    Turn();
    c->Pump();
  }
  EXPECT_FALSE(c->bad);
  EXPECT_EQ(c->model.Cells(), LocalScreen.Cells());
  EXPECT_LT(c->bytes, 400L * 2000) << "not every screen was sent";
}

// Consoles that attach and never read (a stopped tool, a frozen ssh
// session) cannot lock the sysop out: with every place taken, a new console
// takes the place of the one that has read nothing for longest.
TEST_F(ConsoleServerTest, EightConsolesThatNeverReadGiveWayToANewOne) {
  std::vector<std::unique_ptr<TestConsole>> stalled;
  for (int i = 0; i < 8; ++i) {
    stalled.push_back(Attached());
    Turn();  // each attached a little later than the one before
  }
  ASSERT_EQ(AttachedConsoles(), 8);
  for (int i = 0; i < 40; ++i) {  // whole new screens, over three seconds: none of them reads
    Paint(i);
    Turn();
  }
  auto sysop = Attached();
  EXPECT_EQ(AttachedConsoles(), 8);
  Turn();
  sysop->Pump();
  EXPECT_EQ(sysop->model.Cells(), LocalScreen.Cells()) << "the new console has the screen";
  stalled[0]->Pump();
  EXPECT_TRUE(stalled[0]->closed) << "the one that had read nothing for longest made room";
  for (std::size_t i = 1; i < stalled.size(); ++i) EXPECT_FALSE(stalled[i]->closed) << i;
  // A console that reads again keeps its place: the next newcomer takes the
  // place of the longest stalled among the rest.
  for (int i = 0; i < 4; ++i) {
    stalled[1]->Pump();
    Turn();
  }
  auto another = Attached();
  stalled[1]->Pump();
  stalled[2]->Pump();
  EXPECT_FALSE(stalled[1]->closed);
  EXPECT_TRUE(stalled[2]->closed);
}

TEST_F(ConsoleServerTest, WithEightReadingConsolesANinthIsToldWhyItHasNoPlace) {
  std::vector<std::unique_ptr<TestConsole>> reading;
  for (int i = 0; i < 8; ++i) reading.push_back(Attached());
  for (int i = 0; i < 20; ++i) {
    Paint(i);
    Turn();
    for (auto& c : reading) c->Pump();
  }
  TestConsole late(path);
  ASSERT_TRUE(late.Attach());
  Turn();
  Turn();
  late.Pump();
  EXPECT_TRUE(late.closed);
  ASSERT_EQ(late.events.size(), 1u);
  EXPECT_EQ(late.events[0].kind, ScreenEvent::Kind::kBye);
  EXPECT_EQ(late.events[0].reason, ConsoleMsg::kByeFull);
  EXPECT_EQ(AttachedConsoles(), 8);
  for (auto& c : reading) EXPECT_FALSE(c->closed);
}

TEST_F(ConsoleServerTest, ConnectionsThatSayNothingCannotHoldThePlacesEither) {
  std::vector<std::unique_ptr<TestConsole>> silent;
  for (int i = 0; i < 30; ++i) {
    silent.push_back(std::make_unique<TestConsole>(path));
    Turn();
  }
  auto c = Attached();
  EXPECT_EQ(AttachedConsoles(), 1);
  std::size_t dropped = 0;
  for (auto& s : silent) dropped += s->Pump() ? 0 : 1;
  EXPECT_GE(dropped, 30u - 8u) << "the oldest made room for the newer";
}

TEST_F(ConsoleServerTest, APeerSendingGarbageIsDroppedWithNothingChanged) {
  Paint(3);
  const CellModel before = LocalScreen;
  const std::uint16_t security = Host.Record.U16(ExitInfo::security);
  TestConsole garbage(path);
  ASSERT_GE(garbage.fd, 0);
  ASSERT_TRUE(garbage.Send("\x01\x02\x03 this is not the protocol \xff\xfe"));
  Turn();
  Turn();
  EXPECT_FALSE(garbage.Pump()) << "closed";
  // Not even a welcome goes out before a valid attach.
  EXPECT_EQ(garbage.bytes, 0) << "nothing sent to it";
  EXPECT_FALSE(LocalKeyReady());
  EXPECT_EQ(LocalScreen, before);
  EXPECT_EQ(Host.Record.U16(ExitInfo::security), security);
  EXPECT_EQ(AttachedConsoles(), 0);

  // Keys with no attach first, and an attach followed by a bad key: the same.
  TestConsole early(path);
  ASSERT_TRUE(early.Key('x'));
  TestConsole late(path);
  // The attach is good by itself, but it travels with a key code out of range. A feed counts whole
  // or not at all, so this peer never becomes a console.
  ASSERT_TRUE(late.Send(Msg(ConsoleMsg::kAttach, std::string(1, '\x01') + U16(25) + U16(80)) +
                        Msg(ConsoleMsg::kKey, U16(9999))));
  Turn();
  Turn();
  EXPECT_FALSE(early.Pump());
  EXPECT_FALSE(late.Pump());
  EXPECT_FALSE(LocalKeyReady());
  EXPECT_EQ(AttachedConsoles(), 0);
}

TEST_F(ConsoleServerTest, AListRequestIsAnsweredAndClosed) {
  WriteNodeActivity("is trying the sysop's keys");
  TestConsole c(path);
  // Sent with no attach: the reply is a single entry, after which the server closes, so Pump
  // reports the end although the event has arrived.
  ASSERT_TRUE(c.Send(Msg(ConsoleMsg::kList)));
  Turn();
  EXPECT_FALSE(c.Pump());
  ASSERT_EQ(c.events.size(), 1u);
  const NodeInfo& info = c.events[0].info;
  EXPECT_EQ(info.node, 1);
  EXPECT_EQ(info.pid, static_cast<std::uint32_t>(::getpid()));
  EXPECT_EQ(info.caller, "John Smith");
  EXPECT_EQ(info.door, ProgramShortName());
  EXPECT_EQ(info.doing, "is trying the sysop's keys");
  // A date and time such as "2026-12-25 10:00:00" is 19 characters.
  EXPECT_EQ(info.since.size(), 19u) << info.since;
}

TEST_F(ConsoleServerTest, ASocketLeftByAKilledDoorIsReplaced) {
  StopConsoleServer();
  // The name exists but nobody listens on it. The refused connection below proves that state
  // before the server is asked to take the name over.
  ASSERT_TRUE(peer::LeaveStaleSocket(path));
  ASSERT_LT(ConnectConsoleSocket(path), 0);
  ASSERT_EQ(errno, ECONNREFUSED);

  StartConsoleServer();
  auto c = Attached();
  EXPECT_EQ(AttachedConsoles(), 1) << "the stale socket was replaced";
}

TEST_F(ConsoleServerTest, ALiveNodesSocketIsLeftToIt) {
  auto other = MakeConsoleSockets();
  const std::string provisional = ConsoleSocketPathOf(runDir, "node1-" + std::to_string(::getpid()) + ".sock");
  ASSERT_GE(other->Listen(1), 0) << "a name of its own";
  EXPECT_TRUE(other->Provisional());
  EXPECT_EQ(other->Notice(), path + " is served by another live node (pid " + std::to_string(::getpid()) +
                                 "): this node serves its console as " + provisional + " until that name is free");
  EXPECT_FALSE(other->TakeOwnName()) << "node1.sock is still the live node's";
  other->Close();  // must not remove the live node's socket
  EXPECT_NE(::access(provisional.c_str(), F_OK), 0);
  auto c = Attached();
  EXPECT_EQ(AttachedConsoles(), 1);
}

TEST_F(ConsoleServerTest, AFileInTheSocketsPlaceIsLeftAndANameOfItsOwnServed) {
  StopConsoleServer();
  WriteFile("run/node1.sock", "not a socket");
  auto sockets2 = MakeConsoleSockets();
  ASSERT_GE(sockets2->Listen(1), 0);
  EXPECT_NE(sockets2->Notice().find(path + " is in the way (not a socket)"), std::string::npos) << sockets2->Notice();
  EXPECT_EQ(ReadFile("run/node1.sock"), "not a socket");
  sockets2->Close();
  ::unlink(path.c_str());
}

// Two boards on one machine, both with a node 1: the later serves a name of
// its own, says so, and takes node1.sock once the first has gone, its
// console still attached.
TEST_F(ConsoleServerTest, TheLaterOfTwoNode1sServesANameOfItsOwnUntilNode1sIsFree) {
  StopConsoleServer();
  auto first = MakeConsoleSockets();
  ASSERT_GE(first->Listen(1), 0);
  Plat().terminal = &console;  // a sysop terminal: the words go on the local screen
  StartConsoleServer();
  const std::string provisional = ConsoleSocketPathOf(runDir, "node1-" + std::to_string(::getpid()) + ".sock");
  std::string shown;
  for (int row = 1; row <= 24; ++row) shown += RowText(LocalScreen, row);
  EXPECT_NE(shown.find(path + " is served by another live node"), std::string::npos) << shown;
  EXPECT_NE(Log().find(path + " is served by another live node"), std::string::npos) << Log();
  EXPECT_NE(Log().find("serves its console as " + provisional), std::string::npos) << Log();
  path = provisional;
  auto c = Attached();
  ASSERT_EQ(AttachedConsoles(), 1);

  first->Close();
  Turn();
  EXPECT_NE(::access(ConsoleSocketPath(runDir, 1).c_str(), F_OK), 0) << "taken at the next look, not before";
  for (int i = 0; i < 30; ++i) Turn();  // a little over two seconds
  EXPECT_EQ(::access(ConsoleSocketPath(runDir, 1).c_str(), F_OK), 0);
  EXPECT_NE(::access(provisional.c_str(), F_OK), 0) << "the name of its own has gone";
  path = ConsoleSocketPath(runDir, 1);
  auto d = Attached();
  EXPECT_EQ(AttachedConsoles(), 2) << "the first console stayed, a second came by node1.sock";
  StopConsoleServer();
  EXPECT_NE(::access(path.c_str(), F_OK), 0) << "and the name goes with the node";
}

TEST_F(ConsoleServerTest, AttachZeroServesNothing) {
  // The variable is set between stop and start because the start decides whether to serve.
  // TearDown later stops a server that is not running, which must do no harm.
  StopConsoleServer();
  EXPECT_NE(::access(path.c_str(), F_OK), 0) << "removed with the server";
  ::setenv("DUDAZIR_ATTACH", "0", 1);
  StartConsoleServer();
  EXPECT_NE(::access(path.c_str(), F_OK), 0);
  EXPECT_TRUE(ConsoleWaitFds(true).empty());
}

TEST_F(ConsoleServerTest, TheSocketGoesWithTheProgramAndConsolesAreTold) {
  auto c = Attached();
  // No turn follows, so these words can reach the console only if the exit itself presents the
  // screen.
  LocalScreen.PutText(1, 3, "last words");
  // ExitCodeOf hands back the code the exit carried, so the test goes on and can look at what was
  // left behind.
  EXPECT_EQ(ExitCodeOf([] { KitExit(0); }), 0);
  EXPECT_NE(::access(path.c_str(), F_OK), 0);
  EXPECT_FALSE(c->Pump());
  EXPECT_TRUE(c->Saw(ScreenEvent::Kind::kBye));
  EXPECT_EQ(c->model.Cells(), LocalScreen.Cells()) << "the last screen went out first";
}

TEST_F(ConsoleServerTest, ARuntimeErrorRemovesTheSocketToo) {
  // The error path leaves by another route than a plain exit, and must take the socket with it as
  // well.
  EXPECT_EQ(ExitCodeOf([] { RuntimeError(5); }), 5);
  EXPECT_NE(::access(path.c_str(), F_OK), 0);
}

TEST_F(ConsoleServerTest, AProgramStartedFromAConsoleIsRelayedToItAndItsScreenComesBack) {
  auto c = Attached();
  LocalScreen.PutText(1, 1, "before the shell");
  Turn();
  c->Pump();
  // Cleared so that the first event seen later belongs to the program and not to the attach.
  c->events.clear();
  ASSERT_TRUE(c->Key(KeyCode::Alt('j')));
  Turn();
  EXPECT_EQ(SysopKey(), 2);
  ASSERT_EQ(children.runs.size(), 1u);
  EXPECT_EQ(children.runs[0].program, "/bin/sh");
  Turn();
  c->Pump();
  ASSERT_GE(c->events.size(), 2u);
  EXPECT_EQ(c->events.front().kind, ScreenEvent::Kind::kProgram);
  EXPECT_TRUE(c->Saw(ScreenEvent::Kind::kProgramEnd));
  EXPECT_EQ(c->model.Cells(), LocalScreen.Cells()) << "the whole screen again";
  EXPECT_NE(RowText(c->model, 1).find("before the shell"), std::string::npos);
}

TEST_F(ConsoleServerTest, AProgramStartedFromTheTerminalIsNotRelayed) {
  Plat().terminal = &console;
  auto c = Attached();
  console.Press(KeyCode::Alt('j'));  // on the sysop's own terminal
  EXPECT_EQ(SysopKey(), 2);
  EXPECT_EQ(console.releases, 1) << "the child had the terminal, as before";
  Turn();
  c->Pump();
  EXPECT_FALSE(c->Saw(ScreenEvent::Kind::kProgram));
  EXPECT_TRUE(c->Saw(ScreenEvent::Kind::kNote)) << "the console is told the sysop runs a program";
}

// Alt-J from one console: the others, and one that attaches while the
// program runs, see "the sysop is running a program" over the screen, not
// an empty screen or no answer; afterwards everyone has the screen again.
TEST_F(ConsoleServerTest, ConsolesWatchingWhileAProgramRunsAreToldSoAndAnsweredMeanwhile) {
  auto a = Attached();
  auto b = Attached();
  LocalScreen.PutText(1, 1, "before the shell");
  Turn();
  a->Pump();
  b->Pump();
  b->events.clear();
  std::string bNote, lateNote;
  CellModel lateScreen, screenMeanwhile;
  std::unique_ptr<TestConsole> late;
  children.onRun = [&](const ChildCommand&) {
    screenMeanwhile = LocalScreen;
    b->Pump();
    for (const auto& e : b->events)
      if (e.kind == ScreenEvent::Kind::kNote) bNote = e.output;
    late = std::make_unique<TestConsole>(path);
    late->Attach();
    ASSERT_NE(children.side, nullptr) << "the wait for the program serves the socket";
    for (int i = 0; i < 20 && lateNote.empty(); ++i) {
      children.side->Serve();
      late->Pump();
      for (const auto& e : late->events)
        if (e.kind == ScreenEvent::Kind::kNote) lateNote = e.output;
    }
    lateScreen = late->model;
  };
  ASSERT_TRUE(a->Key(KeyCode::Alt('j')));
  Turn();
  EXPECT_EQ(SysopKey(), 2);
  ASSERT_EQ(children.runs.size(), 1u);
  EXPECT_EQ(bNote, "the sysop is running a program");
  EXPECT_EQ(lateNote, "the sysop is running a program");
  ASSERT_TRUE(late);
  EXPECT_TRUE(late->Saw(ScreenEvent::Kind::kWelcome));
  EXPECT_EQ(lateScreen.Cells(), screenMeanwhile.Cells()) << "and the screen as it is";
  a->Pump();
  for (const auto& e : a->events) {
    if (e.kind == ScreenEvent::Kind::kNote) {
      EXPECT_EQ(e.output, "") << "not the one it runs for";
    }
  }
  Turn();
  Turn();
  for (TestConsole* c : {b.get(), late.get()}) {
    c->events.clear();
    c->Pump();
    ASSERT_FALSE(c->events.empty());
    EXPECT_TRUE(c->Saw(ScreenEvent::Kind::kNote));
    for (const auto& e : c->events) {
      if (e.kind == ScreenEvent::Kind::kNote) {
        EXPECT_EQ(e.output, "") << "the note goes";
      }
    }
    EXPECT_EQ(c->model.Cells(), LocalScreen.Cells()) << "the whole screen again";
  }
  EXPECT_EQ(AttachedConsoles(), 3);
}

// Runs body in a child process that has left root for `nobody`: 0 when it
// holds, else the reason.
template <typename Body>
int AsAnotherUser(ConsoleServerTest& t, bool keepFilesystemRoot, Body body) {
  const pid_t pid = ::fork();
  // The child leaves through _exit, so it never runs the test framework's cleanup or the fixture's
  // TearDown on state it shares with the parent.
  if (pid == 0) {
    // Real and saved ids stay root, so that the file system id can: the
    // child reaches the socket through the private directory, and its
    // connection still carries the other user's id.
    if (::setresgid(0, 65534, 0) != 0 || ::setresuid(0, 65534, 0) != 0) ::_exit(90);
    if (keepFilesystemRoot) ::setfsuid(0);
    ::_exit(body());
  }
  int status = 0;
  // The parent must keep taking turns, or the child would wait for a server that never answers. It
  // allows about three seconds of sleep. 98 means the child did not finish, 99 that a signal ended
  // it, and 90 that it could not change user.
  for (int i = 0; i < 300; ++i) {
    t.Turn();
    if (::waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 99;
    ::usleep(10000);
  }
  ::kill(pid, SIGKILL);
  ::waitpid(pid, &status, 0);
  return 98;
}

TEST_F(ConsoleServerTest, AConsoleOfAnotherUserIsRefusedBeforeAnythingIsSent) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to become another user";
  const std::string p = path;
  // Through the directory's permissions: the socket cannot be reached.
  EXPECT_EQ(AsAnotherUser(*this, false, [p] { return ConnectConsoleSocket(p) < 0 && errno == EACCES ? 0 : 1; }), 0);
  // Reached all the same: the node looks at the peer and closes, sending nothing.
  EXPECT_EQ(AsAnotherUser(*this, true,
                          [p] {
                            TestConsole c(p);
                            if (c.fd < 0) return 2;
                            // The results of these sends are ignored, because the node may have
                            // closed the connection already.
                            c.Attach();
                            c.Key('x');
                            for (int i = 0; i < 300 && !c.closed; ++i) {
                              c.Pump();
                              ::usleep(10000);
                            }
                            // Success needs both a close and no bytes received; 2 would mean the
                            // socket was not reached at all.
                            return c.closed && c.bytes == 0 ? 0 : 3;
                          }),
            0);
  EXPECT_FALSE(LocalKeyReady());
  EXPECT_EQ(AttachedConsoles(), 0);
}

}  // namespace

}  // namespace dudazir
