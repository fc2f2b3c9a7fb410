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
  LocalScreen.SetCursor(5, 9);
  auto c = Attached();
  EXPECT_EQ(AttachedConsoles(), 1);
  EXPECT_EQ(c->model.Cells(), LocalScreen.Cells()) << "rows 1-25, the status line included";
  EXPECT_EQ(c->model.CursorRow(), 9);
  EXPECT_EQ(c->model.CursorCol(), 5);
  const long first = c->bytes;
  EXPECT_LT(first, 2200) << "a text screen in few colours costs about a byte a cell";

  LocalScreen.CellAt(12, 40) = {'*', 0x4E};
  Turn();
  c->Pump();
  EXPECT_EQ(c->model.Cells(), LocalScreen.Cells());
  EXPECT_LT(c->bytes - first, 20) << "one cell: one small message";
}

TEST_F(ConsoleServerTest, ConsoleKeysAreTheNodesLocalKeys) {
  auto c = Attached();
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
  for (int k : {int{'a'}, int{'b'}, int{'c'}, 8, int{'d'}, 13}) ASSERT_TRUE(c->Key(k));
  Turn();
  EXPECT_EQ(LineEdit(5, 11, 20, "", '.').str(), "abd");
}

TEST_F(ConsoleServerTest, WithTheLastConsoleGoneAKeyWaitEndsAsWithEsc) {
  auto c = Attached();
  c.reset();
  Turn();
  EXPECT_EQ(AttachedConsoles(), 0);
  EXPECT_EQ(ReadLocalKey(), 27);
  EXPECT_EQ(LineEdit(5, 11, 20, "kept", '.').str(), "kept");
}

TEST_F(ConsoleServerTest, TheBuiltInChatFromAConsole) {
  auto c = Attached();
  for (int k : {KeyCode::Alt('z'), int{'h'}, int{'i'}, KeyCode::kEscape}) ASSERT_TRUE(c->Key(k));
  Turn();
  EXPECT_EQ(SysopKey(), 2);
  // The sysop's letters reach the caller in the sysop's colour (light green).
  const std::size_t chat = line.sent.find("RIRI-Z-ARUVA CHATTER!");
  ASSERT_NE(chat, std::string::npos) << line.sent;
  EXPECT_NE(line.sent.find("\x1b[1;32mhi\x1b", chat), std::string::npos) << line.sent.substr(chat);
  EXPECT_FALSE(Sysop.ChatActive) << "Esc from the console ended it";
}

TEST_F(ConsoleServerTest, ASilentPeerIsDroppedAfterAFewSeconds) {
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
  EXPECT_EQ(garbage.bytes, 0) << "nothing sent to it";
  EXPECT_FALSE(LocalKeyReady());
  EXPECT_EQ(LocalScreen, before);
  EXPECT_EQ(Host.Record.U16(ExitInfo::security), security);
  EXPECT_EQ(AttachedConsoles(), 0);

  // Keys with no attach first, and an attach followed by a bad key: the same.
  TestConsole early(path);
  ASSERT_TRUE(early.Key('x'));
  TestConsole late(path);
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
  EXPECT_EQ(info.since.size(), 19u) << info.since;
}

TEST_F(ConsoleServerTest, ASocketLeftByAKilledDoorIsReplaced) {
  StopConsoleServer();
  ASSERT_TRUE(peer::LeaveStaleSocket(path));
  ASSERT_LT(ConnectConsoleSocket(path), 0);
  ASSERT_EQ(errno, ECONNREFUSED);

  StartConsoleServer();
  auto c = Attached();
  EXPECT_EQ(AttachedConsoles(), 1) << "the stale socket was replaced";
}

TEST_F(ConsoleServerTest, ALiveNodesSocketIsLeftToIt) {
  auto other = MakeConsoleSockets();
  EXPECT_LT(other->Listen(1), 0) << "node 1 is served already";
  other->Close();  // must not remove the live node's socket
  auto c = Attached();
  EXPECT_EQ(AttachedConsoles(), 1);
}

TEST_F(ConsoleServerTest, AttachZeroServesNothing) {
  StopConsoleServer();
  EXPECT_NE(::access(path.c_str(), F_OK), 0) << "removed with the server";
  ::setenv("DUDAZIR_ATTACH", "0", 1);
  StartConsoleServer();
  EXPECT_NE(::access(path.c_str(), F_OK), 0);
  EXPECT_TRUE(ConsoleWaitFds(true).empty());
}

TEST_F(ConsoleServerTest, TheSocketGoesWithTheProgramAndConsolesAreTold) {
  auto c = Attached();
  LocalScreen.PutText(1, 3, "last words");
  EXPECT_EQ(ExitCodeOf([] { KitExit(0); }), 0);
  EXPECT_NE(::access(path.c_str(), F_OK), 0);
  EXPECT_FALSE(c->Pump());
  EXPECT_TRUE(c->Saw(ScreenEvent::Kind::kBye));
  EXPECT_EQ(c->model.Cells(), LocalScreen.Cells()) << "the last screen went out first";
}

TEST_F(ConsoleServerTest, ARuntimeErrorRemovesTheSocketToo) {
  EXPECT_EQ(ExitCodeOf([] { RuntimeError(5); }), 5);
  EXPECT_NE(::access(path.c_str(), F_OK), 0);
}

TEST_F(ConsoleServerTest, AProgramStartedFromAConsoleIsRelayedToItAndItsScreenComesBack) {
  auto c = Attached();
  LocalScreen.PutText(1, 1, "before the shell");
  Turn();
  c->Pump();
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
}

// Runs body in a child process that has left root for `nobody`: 0 when it
// holds, else the reason.
template <typename Body>
int AsAnotherUser(ConsoleServerTest& t, bool keepFilesystemRoot, Body body) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    // Real and saved ids stay root, so that the file system id can: the
    // child reaches the socket through the private directory, and its
    // connection still carries the other user's id.
    if (::setresgid(0, 65534, 0) != 0 || ::setresuid(0, 65534, 0) != 0) ::_exit(90);
    if (keepFilesystemRoot) ::setfsuid(0);
    ::_exit(body());
  }
  int status = 0;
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
                            c.Attach();
                            c.Key('x');
                            for (int i = 0; i < 300 && !c.closed; ++i) {
                              c.Pump();
                              ::usleep(10000);
                            }
                            return c.closed && c.bytes == 0 ? 0 : 3;
                          }),
            0);
  EXPECT_FALSE(LocalKeyReady());
  EXPECT_EQ(AttachedConsoles(), 0);
}

}  // namespace

}  // namespace dudazir
