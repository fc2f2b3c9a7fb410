// The sysop console of a headless node: the real moxnews started with no
// terminal on a socket line, and the real dudazir-console in a tmux pane
// listing it, attaching to it, working its keys and leaving it.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/fsuid.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "e2e/viewer_rig.h"
#include "support/console_peer.h"
#include "support/e2e_harness.h"
#include "tools/console/console_tool.h"

namespace dudazir {

namespace {

using e2e::SleepMs;

constexpr int kNode = 3;

// Runs a command and gives what it printed on stdout and stderr.
std::string Output(const std::string& command) {
  std::string text;
  if (FILE* p = ::popen((command + " 2>&1").c_str(), "r")) {
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) text.append(buf, n);
    ::pclose(p);
  }
  return text;
}

bool WaitUntil(const std::function<bool()>& done, int timeoutMs) {
  for (int waited = 0; waited < timeoutMs; waited += 20, SleepMs(20))
    if (done()) return true;
  return done();
}

class AttachE2eTest : public ::testing::Test {
 protected:
  // moxnews for node 3 with no terminal, on a socket line, at its first page prompt.
  void StartDoor() {
    auto options = rig_.Options(e2e::LineKind::kSocket, nullptr);
    options.env.emplace_back("SHELL", "/bin/sh");
    options.env.emplace_back("PS1", "$ ");
    door_ = std::make_unique<e2e::DoorProcess>(options);
    ASSERT_TRUE(e2e::WaitForCallerWhileRunning(*door_, e2e::kFrameMarker, 15000)) << door_->Log();
    ASSERT_TRUE(std::filesystem::exists(Socket())) << door_->Log();
  }
  std::filesystem::path Socket() const { return door_->RunDir() / ("node" + std::to_string(kNode) + ".sock"); }
  std::string Tool() const { return "DUDAZIR_RUN_DIR='" + door_->RunDir().string() + "' " + e2e::ConsoleBinary(); }
  // dudazir-console N in a pane, until the node's screen is on it.
  void Attach(e2e::TmuxConsole& pane) {
    pane.Run(e2e::ConsoleBinary() + " " + std::to_string(kNode),
             {{"DUDAZIR_RUN_DIR", door_->RunDir().string()}, {"TERM", pane.Term()}});
    ASSERT_TRUE(pane.WaitForText(e2e::kHeaderMarker, 10000)) << door_->Log();
  }
  // Rows 1-24 of the pane against the caller's screen: the prompt keeps
  // animating, so both are read close together and again until they agree.
  std::string PaneAgainstCaller(const e2e::TmuxConsole& pane) {
    std::string mismatch;
    for (int attempt = 0; attempt < 20; ++attempt) {
      const CellModel caller = door_->CallerScreen();
      mismatch = e2e::WaitForPane(pane, 24, [&](int r, int c) { return caller.CellAt(r + 1, c + 1); });
      if (mismatch.empty()) break;
    }
    return mismatch;
  }
  // Alt-J from the pane, and a command typed to the shell that comes up there.
  void ShellInPane(const e2e::TmuxConsole& pane, const std::string& command, const std::string& shows) {
    pane.SendKeys({"M-j"});
    ASSERT_TRUE(door_->WaitForCaller("SYSOP HAS SHELLED TO DOS !!!", 10000)) << door_->Log();
    // The shell has the pane once its prompt shows.
    ASSERT_TRUE(WaitUntil(
        [&pane] {
          for (const std::string& row : pane.Text())
            if (row.starts_with("$ ")) return true;
          return false;
        },
        10000))
        << "no shell prompt";
    pane.SendKeys({command}, true);
    pane.SendKeys({"Enter"});
    ASSERT_TRUE(pane.WaitForText(shows, 10000));
  }
  void AnswerPromptsToTheEnd() {
    for (int page = 1; page <= 3 && !door_->WaitExit(0); ++page) {
      door_->Send("\r");
      // The next page has begun before its prompt is answered.
      if (page < 3) e2e::WaitForCallerWhileRunning(*door_, e2e::LineMarker(page + 1, 1), 15000);
    }
    door_->Send(" ");
    EXPECT_EQ(door_->WaitExit(15000), 0) << door_->Log();
  }

  e2e::ViewerRig rig_{kNode};
  std::unique_ptr<e2e::DoorProcess> door_;
};

TEST_F(AttachE2eTest, TheListNamesTheNodeItsCallerDoorAndWhatItDoes) {
  StartDoor();
  const std::string list = Output(Tool());
  EXPECT_NE(list.find("Node  Caller"), std::string::npos) << list;
  EXPECT_NE(list.find("    3 John Smith"), std::string::npos) << list;
  EXPECT_NE(list.find("moxnews"), std::string::npos) << list;
  EXPECT_NE(list.find("Zelkor: Viewing Mox News 0.02"), std::string::npos) << list;
  AnswerPromptsToTheEnd();
  EXPECT_FALSE(std::filesystem::exists(Socket())) << "the socket goes with the door";
  EXPECT_NE(Output(Tool()).find("No node is running"), std::string::npos);
}

TEST_F(AttachE2eTest, ThePaneIsTheCallersScreenWithTheStatusLineAndFKeysChangeIt) {
  StartDoor();
  e2e::TmuxConsole pane;
  Attach(pane);
  EXPECT_EQ(PaneAgainstCaller(pane), "");
  EXPECT_EQ(pane.Row(24).substr(0, 2), "T:") << pane.Row(24);
  EXPECT_NE(pane.Row(24).find("\xe2\x94\x82John Smith"), std::string::npos) << pane.Row(24);

  pane.SendKeys({"F2"});
  EXPECT_TRUE(WaitUntil([&] { return pane.Row(24).find("\xe2\x94\x82Sec:20") != std::string::npos; }, 5000))
      << pane.Row(24);
  pane.SendKeys({"F10"});
  EXPECT_TRUE(WaitUntil([&] { return pane.Row(24).find_first_not_of(' ') == std::string::npos; }, 5000))
      << pane.Row(24);
  pane.SendKeys({"F1"});
  EXPECT_TRUE(WaitUntil([&] { return pane.Row(24).find("\xe2\x94\x82John Smith") != std::string::npos; }, 5000));
  AnswerPromptsToTheEnd();
  EXPECT_TRUE(pane.WaitForText("node 3 has ended", 5000));
}

TEST_F(AttachE2eTest, AltHFromThePaneHangsUp) {
  StartDoor();
  e2e::TmuxConsole pane;
  Attach(pane);
  pane.SendKeys({"M-h"});
  EXPECT_EQ(door_->WaitExit(10000), 0) << door_->Log();
  EXPECT_TRUE(pane.WaitForText("node 3 has ended", 5000));
  EXPECT_FALSE(std::filesystem::exists(Socket()));
}

TEST_F(AttachE2eTest, AltZChatsWithTheCallerFromThePane) {
  StartDoor();
  e2e::TmuxConsole pane;
  Attach(pane);
  pane.SendKeys({"M-z"});
  ASSERT_TRUE(door_->WaitForCaller("RIRI-Z-ARUVA CHATTER!", 10000)) << door_->Log();
  ASSERT_TRUE(pane.WaitForText("RIRI-Z-ARUVA CHATTER!", 5000));
  const std::size_t from = door_->CallerBytes().size();
  pane.SendKeys({"hello caller"}, true);
  EXPECT_TRUE(door_->WaitForCaller("hello caller", 5000, from)) << "the sysop types in the pane, the caller sees it";
  door_->Send("hi sysop");
  EXPECT_TRUE(pane.WaitForText("hello callerhi sysop", 5000)) << "and the caller's answer shows in the pane";
  pane.SendKeys({"Escape"});
  ASSERT_TRUE(pane.WaitForText(e2e::kHeaderMarker, 5000)) << "the chat's end puts the screen back";
  AnswerPromptsToTheEnd();
}

TEST_F(AttachE2eTest, AltJRunsAShellInThePaneAndTheScreenComesBack) {
  StartDoor();
  e2e::TmuxConsole pane;
  Attach(pane);
  ASSERT_NO_FATAL_FAILURE(ShellInPane(pane, "tty; echo shell-$((40+2))", "shell-42"));
  EXPECT_TRUE(pane.WaitForText("/dev/pts/", 1000)) << "the shell has a terminal of its own";
  pane.SendKeys({"exit"}, true);
  pane.SendKeys({"Enter"});
  ASSERT_TRUE(pane.WaitForText(e2e::kHeaderMarker, 10000)) << "the node's screen is back";
  EXPECT_EQ(PaneAgainstCaller(pane), "");
  EXPECT_EQ(pane.Row(24).substr(0, 2), "T:") << "and the status line at the next refresh";
  AnswerPromptsToTheEnd();
}

TEST_F(AttachE2eTest, ConsolesBesideAShellInThePaneAreToldTheSysopIsRunningAProgram) {
  StartDoor();
  e2e::TmuxConsole a, b;
  Attach(a);
  Attach(b);
  ASSERT_NO_FATAL_FAILURE(ShellInPane(a, "echo shell-$((40+2))", "shell-42"));
  EXPECT_TRUE(b.WaitForText("the sysop is running a program", 5000)) << "not an empty screen";
  // One that attaches while the shell runs is answered, and told the same.
  e2e::TmuxConsole late;
  late.Run(e2e::ConsoleBinary() + " " + std::to_string(kNode),
           {{"DUDAZIR_RUN_DIR", door_->RunDir().string()}, {"TERM", late.Term()}});
  EXPECT_TRUE(late.WaitForText("the sysop is running a program", 10000));
  a.SendKeys({"exit"}, true);
  a.SendKeys({"Enter"});
  for (const e2e::TmuxConsole* pane : {&a, &b, &late}) {
    ASSERT_TRUE(pane->WaitForText(e2e::kHeaderMarker, 10000)) << "the node's screen is back";
    EXPECT_TRUE(WaitUntil(
        [&] {
          for (const std::string& row : pane->Text())
            if (row.find("the sysop is running a program") != std::string::npos) return false;
          return true;
        },
        5000))
        << "and the note has gone";
  }
  EXPECT_EQ(PaneAgainstCaller(late), "");
  AnswerPromptsToTheEnd();
}

TEST_F(AttachE2eTest, TheNodeStoppedWhileAShellRunsInThePaneEndsAsAlways) {
  StartDoor();
  e2e::TmuxConsole pane;
  Attach(pane);
  ASSERT_NO_FATAL_FAILURE(ShellInPane(pane, "echo in-the-shell", "in-the-shell"));
  const long long stop = e2e::NowMs();
  door_->Signal(SIGTERM);  // the BBS stops the node
  const auto ended = e2e::WaitEnded(*door_, stop, 10000);
  ASSERT_TRUE(ended.has_value()) << door_->Log();
  EXPECT_EQ(ended->code, 0);
  EXPECT_LT(ended->ms, 2000) << "the carrier-loss end, shell or not";
  EXPECT_FALSE(std::filesystem::exists(Socket()));
  EXPECT_TRUE(pane.WaitForText("dudazir-console: node 3", 5000)) << "the tool leaves, its terminal as it was";
}

TEST_F(AttachE2eTest, CtrlRightBracketLeavesTheNodeRunningAndItCanBeTakenAgain) {
  StartDoor();
  e2e::TmuxConsole pane;
  Attach(pane);
  pane.SendKeys({"C-]"});
  ASSERT_TRUE(pane.WaitForText("detached from node 3; it runs on", 5000));
  EXPECT_FALSE(door_->WaitExit(0).has_value()) << "the node runs on";
  EXPECT_TRUE(std::filesystem::exists(Socket()));
  Attach(pane);
  EXPECT_EQ(PaneAgainstCaller(pane), "");
  AnswerPromptsToTheEnd();
}

TEST_F(AttachE2eTest, ASecondConsoleSeesTheSameCells) {
  StartDoor();
  e2e::TmuxConsole a, b;
  Attach(a);
  Attach(b);
  b.SendKeys({"F3"});  // one console's key: both see its effect
  ASSERT_TRUE(WaitUntil([&] { return a.Row(24).find("Voice:") != std::string::npos; }, 5000)) << a.Row(24);
  bool same = false;
  for (int attempt = 0; attempt < 50 && !same; ++attempt, SleepMs(20)) {
    const auto ca = a.Cells(), cb = b.Cells();
    same = true;
    for (int r = 0; r < 25 && same; ++r)
      for (int c = 0; c < 80 && same; ++c) {
        const auto& x = ca[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)];
        const auto& y = cb[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)];
        same = x.glyph == y.glyph && x.fg == y.fg && x.bg == y.bg && x.blink == y.blink;
      }
  }
  EXPECT_TRUE(same);
  EXPECT_EQ(PaneAgainstCaller(b), "");
  AnswerPromptsToTheEnd();
}

TEST_F(AttachE2eTest, EightConsolesThatNeverReadDoNotLockTheSysopOut) {
  StartDoor();
  std::vector<std::unique_ptr<peer::TestConsole>> stalled;
  for (int i = 0; i < 8; ++i) {
    stalled.push_back(std::make_unique<peer::TestConsole>(Socket().string()));
    ASSERT_TRUE(stalled.back()->Attach());
  }
  SleepMs(1500);  // what is measured is time: none of them reads for over a second
  e2e::TmuxConsole pane;
  Attach(pane);
  EXPECT_EQ(PaneAgainstCaller(pane), "");
  int closed = 0;
  for (auto& c : stalled) closed += c->Pump() ? 0 : 1;
  EXPECT_EQ(closed, 1) << "one place was given up, the longest stalled";

  // Eight that read: the ninth is told why it has no place.
  pane.SendKeys({"C-]"});
  ASSERT_TRUE(pane.WaitForText("detached from node 3", 5000));
  stalled.clear();
  std::vector<std::unique_ptr<peer::TestConsole>> reading;
  for (int i = 0; i < 8; ++i) {
    reading.push_back(std::make_unique<peer::TestConsole>(Socket().string()));
    ASSERT_TRUE(reading.back()->Attach());
  }
  ASSERT_TRUE(WaitUntil(
      [&] {
        bool all = true;
        for (auto& c : reading) all = (c->Pump(), c->Saw(ScreenEvent::Kind::kWelcome)) && all;
        return all;
      },
      10000))
      << "all eight attached";
  std::atomic<bool> stop{false};
  std::thread reader([&] {
    while (!stop) {
      for (auto& c : reading) c->Pump();
      SleepMs(10);
    }
  });
  const std::string refused = Output("(" + Tool() + " " + std::to_string(kNode) + " 2>&1; echo exit=$?)");
  stop = true;
  reader.join();
  EXPECT_NE(refused.find("node 3 has no console place free: every one is taken by a console that is reading"),
            std::string::npos)
      << refused;
  EXPECT_NE(refused.find("exit=1"), std::string::npos) << refused;
  reading.clear();
  AnswerPromptsToTheEnd();
}

// Runs body as `nobody` in a child process; its exit code.
template <typename Body>
int AsNobody(bool keepFilesystemRoot, Body body) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (keepFilesystemRoot) {
      // Real and saved ids stay root, so that the file system id may too:
      // the socket is reached, and the connection carries nobody's id.
      if (::setresgid(0, 65534, 0) != 0 || ::setresuid(0, 65534, 0) != 0) ::_exit(90);
      ::setfsuid(0);
    } else if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0) {
      ::_exit(90);
    }
    ::_exit(body());
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 99;
}

TEST_F(AttachE2eTest, AConsoleRunAsAnotherUserIsRefused) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to run a console as another user";
  StartDoor();
  // The real tool as nobody: the node's private directory keeps it out.
  const std::string tool = e2e::ConsoleBinary(), runDir = door_->RunDir().string(),
                    log = (rig_.Dir() / "nobody.log").string();
  // Open down to the run directory, whose own 0700 is what keeps nobody out.
  ::chmod(door_->RunDir().parent_path().c_str(), 0755);
  // As nobody, to the run dir that DUDAZIR_RUN_DIR names: not nobody's, so
  // not trusted; told whose nodes they are, not allowed in.
  auto asNobody = [&](const std::vector<std::string>& args) {
    const int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (out < 0) return -1;
    const int code = AsNobody(false, [&] {
      ::dup2(out, 1);
      ::dup2(out, 2);
      ::setenv("DUDAZIR_RUN_DIR", runDir.c_str(), 1);
      std::vector<char*> argv{const_cast<char*>(tool.c_str())};
      for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      ::execv(tool.c_str(), argv.data());
      return 126;
    });
    ::close(out);
    return code;
  };
  int code = asNobody({std::to_string(kNode)});
  if (code == 126) GTEST_SKIP() << "the build tree is not open to nobody here";
  EXPECT_EQ(code, 1);
  EXPECT_NE(rig_.Dir().Read("nobody.log").find(runDir + " belongs to uid 0, not 65534: not attaching"),
            std::string::npos)
      << rig_.Dir().Read("nobody.log");
  code = asNobody({"--user=0", std::to_string(kNode)});
  EXPECT_EQ(code, 1);
  EXPECT_NE(rig_.Dir().Read("nobody.log").find("permission denied"), std::string::npos)
      << rig_.Dir().Read("nobody.log");
  code = asNobody({"--user=root"});
  EXPECT_EQ(code, 1) << "another user's listing says why it shows nothing";
  EXPECT_NE(rig_.Dir().Read("nobody.log").find("cannot read " + runDir + ": permission denied"), std::string::npos)
      << rig_.Dir().Read("nobody.log");
  // Reaching the socket all the same: the node looks at the peer and closes
  // the connection before sending anything.
  const int refused = AsNobody(true, [&] {
    int fd = -1;
    std::string why;
    return ConnectForAttach(ConsoleTarget{runDir, 0}, kNode, 25, 80, fd, why, 5000) == AttachError::kRefused ? 0 : 1;
  });
  EXPECT_EQ(refused, 0);
  // The node is as it was: it still answers its caller and its own user.
  e2e::TmuxConsole pane;
  Attach(pane);
  EXPECT_EQ(PaneAgainstCaller(pane), "");
  AnswerPromptsToTheEnd();
}

// Two boards on one machine, each with a node 1, serving their consoles in
// one run dir: the later serves a name of its own and says so, the list
// tells them apart, `dudazir-console 1` asks which, and the later takes
// node1.sock once the first has ended.
TEST(TwoBoardsE2eTest, TheLaterNode1ServesANameOfItsOwnAndTheConsoleAsksWhich) {
  e2e::TempDir runs;
  const std::string run = (runs.path() / "run").string();
  e2e::HostSetup mox, other;
  mox.systemName = "Mox BBS";
  other.systemName = "Other BBS";
  other.userName = "Ada Lindqvist";
  e2e::ViewerRig rigA(1, {}, mox), rigB(1, {}, other);
  auto start = [&run](const e2e::ViewerRig& rig) {
    auto o = rig.Options(e2e::LineKind::kSocket, nullptr);
    o.env.emplace_back("DUDAZIR_RUN_DIR", run);
    auto door = std::make_unique<e2e::DoorProcess>(o);
    EXPECT_TRUE(e2e::WaitForCallerWhileRunning(*door, e2e::kFrameMarker, 15000)) << door->Log();
    return door;
  };
  auto a = start(rigA);
  ASSERT_TRUE(std::filesystem::exists(run + "/node1.sock")) << a->Log();
  auto b = start(rigB);
  const std::string pa = std::to_string(a->Pid()), pb = std::to_string(b->Pid());
  const std::string provisional = run + "/node1-" + pb + ".sock";
  EXPECT_NE(b->Log().find(run + "/node1.sock is served by another live node (pid " + pa +
                          "): this node serves its console as " + provisional + " until that name is free"),
            std::string::npos)
      << b->Log();
  ASSERT_TRUE(std::filesystem::exists(provisional));

  const std::string tool = "DUDAZIR_RUN_DIR='" + run + "' " + e2e::ConsoleBinary();
  const std::string list = Output(tool);
  EXPECT_NE(list.find("      Mox BBS, pid " + pa + ": dudazir-console 1-" + pa + "\n"), std::string::npos) << list;
  EXPECT_NE(list.find("      Other BBS, pid " + pb + ": dudazir-console 1-" + pb + "\n"), std::string::npos) << list;
  const std::string unasked = Output("(" + tool + " 1 </dev/null 2>&1; echo exit=$?)");
  EXPECT_NE(unasked.find("say which with dudazir-console 1-<pid>"), std::string::npos) << unasked;
  EXPECT_NE(unasked.find("exit=1"), std::string::npos) << unasked;

  e2e::TmuxConsole pane;
  pane.Run(e2e::ConsoleBinary() + " 1", {{"DUDAZIR_RUN_DIR", run}, {"TERM", pane.Term()}});
  ASSERT_TRUE(pane.WaitForText("Which one (1-2)?", 10000));
  EXPECT_TRUE(pane.WaitForText("2)  pid " + pb + "  Other BBS", 1000));
  pane.SendKeys({"2", "Enter"});
  ASSERT_TRUE(pane.WaitForText(e2e::kHeaderMarker, 10000));
  EXPECT_TRUE(WaitUntil([&] { return pane.Row(24).find("Ada Lindqvist") != std::string::npos; }, 5000))
      << "the second board's node: " << pane.Row(24);
  pane.SendKeys({"C-]"});
  ASSERT_TRUE(pane.WaitForText("detached from node 1", 5000));

  a->HangUpCaller();
  EXPECT_EQ(a->WaitExit(15000), 0) << a->Log();
  EXPECT_TRUE(WaitUntil(
      [&] { return std::filesystem::exists(run + "/node1.sock") && !std::filesystem::exists(provisional); }, 10000))
      << "node1.sock taken over once free";
  e2e::TmuxConsole again;
  again.Run(e2e::ConsoleBinary() + " 1", {{"DUDAZIR_RUN_DIR", run}, {"TERM", again.Term()}});
  ASSERT_TRUE(again.WaitForText(e2e::kHeaderMarker, 10000)) << "one node 1 left: no question";
  EXPECT_TRUE(WaitUntil([&] { return again.Row(24).find("Ada Lindqvist") != std::string::npos; }, 5000));
  b->HangUpCaller();
  EXPECT_EQ(b->WaitExit(15000), 0) << b->Log();
  EXPECT_FALSE(std::filesystem::exists(run + "/node1.sock"));
}

// A node with its own sysop terminal: a console attached beside it sees the same screen.
TEST(AttachBesideTerminalE2eTest, AConsoleSeesWhatTheNodesOwnTerminalShows) {
  e2e::ViewerRig rig(4);
  e2e::TmuxConsole own, watcher;
  e2e::DoorProcess door(rig.Options(e2e::LineKind::kSocket, &own));
  ASSERT_TRUE(e2e::WaitForCallerWhileRunning(door, e2e::kFrameMarker, 15000)) << door.Log();
  watcher.Run(e2e::ConsoleBinary() + " 4", {{"DUDAZIR_RUN_DIR", door.RunDir().string()}, {"TERM", watcher.Term()}});
  ASSERT_TRUE(watcher.WaitForText(e2e::kHeaderMarker, 10000));
  // The watcher's key works the node's own screen too.
  watcher.SendKeys({"F4"});
  ASSERT_TRUE(WaitUntil([&] { return own.Row(24).find("DLS:") != std::string::npos; }, 5000)) << own.Row(24);
  ASSERT_TRUE(WaitUntil([&] { return watcher.Row(24).find("DLS:") != std::string::npos; }, 5000)) << watcher.Row(24);
  std::string differ;
  for (int attempt = 0; attempt < 50; ++attempt, SleepMs(20)) {
    const auto a = own.Text(), b = watcher.Text();
    differ.clear();
    for (int r = 0; r < 25 && differ.empty(); ++r)
      if (a[static_cast<std::size_t>(r)] != b[static_cast<std::size_t>(r)])
        differ = "row " + std::to_string(r + 1) + ": '" + a[static_cast<std::size_t>(r)] + "' / '" +
                 b[static_cast<std::size_t>(r)] + "'";
    if (differ.empty()) break;
  }
  EXPECT_EQ(differ, "");
  door.HangUpCaller();
  EXPECT_EQ(door.WaitExit(10000), 0);
}

}  // namespace

}  // namespace dudazir
