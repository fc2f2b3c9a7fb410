// The caller's line as today's Linux hosts give it, with real programs on
// the caller's side: Debian's telnet client (and socat) in a tmux pane with
// a UTF-8 locale, over loopback TCP; the door behind telnetd on a pty; a
// caller who stops reading.
#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "e2e/viewer_rig.h"
#include "support/e2e_harness.h"

namespace dudazir {

namespace {

using e2e::NowMs;

// A cell's colour as the caller's terminal and the sysop's presenter both
// mean it: a bold dark colour is its bright one.
int Fg(const e2e::ConsoleCell& c) { return c.fg >= 0 && c.fg < 8 && c.bold ? c.fg + 8 : c.fg; }

// Rows 1-24 of the caller's pane against the sysop's local screen; empty
// when they match glyph for glyph and colour for colour, else the first row
// that differs.
std::string Difference(const e2e::TmuxConsole& caller, const e2e::TmuxConsole& sysop) {
  const auto a = caller.Cells();
  const auto b = sysop.Cells();
  for (int r = 0; r < 24; ++r) {
    std::string ra, rb;
    bool differs = false;
    for (int c = 0; c < 80; ++c) {
      const auto& x = a[r][c];
      const auto& y = b[r][c];
      ra += x.glyph;
      rb += y.glyph;
      // A blank's colour shows only as its background.
      if (x.glyph != y.glyph || (x.glyph != " " && Fg(x) != Fg(y)) || std::max(x.bg, 0) != std::max(y.bg, 0))
        differs = true;
    }
    if (differs) return "row " + std::to_string(r + 1) + ":\n caller: " + ra + "\n sysop:  " + rb;
  }
  return {};
}

// Waits until the caller's screen equals the sysop's and shows needle.
std::string AwaitSameScreen(const e2e::TmuxConsole& caller, const e2e::TmuxConsole& sysop, const std::string& needle,
                            int timeoutMs) {
  const long long start = NowMs();
  std::string diff = "never showed " + needle;
  for (;;) {
    if (sysop.WaitForText(needle, 0) && caller.WaitForText(needle, 0)) {
      diff = Difference(caller, sysop);
      if (diff.empty()) return diff;
    }
    if (NowMs() - start > timeoutMs) return diff;
    e2e::SleepMs(50);
  }
}

class TelnetE2eTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!e2e::Installed("/usr/bin/telnet") || !e2e::Installed("/usr/bin/socat"))
      GTEST_SKIP() << "inetutils-telnet and socat are installed by scripts/test.sh";
  }
  // The demo's bulletin and header (box drawing, colours) in a rig.
  static void UseDemoNews(const e2e::ViewerRig& rig) {
    for (const char* f : {"moxnews.txt", "moxnews.ans"})
      std::filesystem::copy_file(std::filesystem::path(SOURCE_DIR) / "demo/news" / f, rig.News() / f,
                                 std::filesystem::copy_options::overwrite_existing);
  }
};

TEST_F(TelnetE2eTest, WholeDemoSessionOnAUtf8TerminalMatchesTheLocalScreen) {
  struct Case {
    const char* name;
    std::string client;  // the caller's program in the pane, %PORT% its port
    std::string line;    // the door's line setting
    std::string charset;
    std::string mirror;  // DUDAZIR_MIRROR, and the host's log line it leaves; none when empty
    std::string logged = {};
  };
  const Case cases[] = {
      {"telnet client, telnet line, auto", "telnet 127.0.0.1 %PORT%", "telnet:3", "auto", ""},
      {"raw client, fd line, utf8", "socat -,raw,echo=0 TCP:127.0.0.1:%PORT%", "fd:3", "utf8", ""},
      // The client's terminal type is that of the pane it runs in: tmux's.
      {"the mirror chosen by the telnet client's terminal type", "telnet 127.0.0.1 %PORT%", "telnet:3", "auto", "auto",
       "MOX-DOOR :  mirror xterm (terminal type "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    e2e::TempDir logs;
    logs.Write("SYSTEM.LOG", "");
    e2e::HostSetup host;
    host.logFile = (logs / "SYSTEM.LOG").string();
    e2e::ViewerRig rig(1, {}, host);
    UseDemoNews(rig);
    rig.Dir().Write("SYSTEM.LOG", "");
    e2e::TcpListener listener;
    e2e::TmuxConsole caller(e2e::CallerPaneCommand(c.client, listener.Port()));
    const int conn = listener.Accept(10000);
    ASSERT_GE(conn, 0) << "the client did not connect";
    e2e::TmuxConsole sysop;
    e2e::DoorOptions o = rig.Options(e2e::LineKind::kNone, &sysop);
    o.inheritFd = conn;
    o.env.emplace_back("DUDAZIR_LINE", c.line);
    o.env.emplace_back("DUDAZIR_CHARSET", c.charset);
    if (!c.mirror.empty()) o.env.emplace_back("DUDAZIR_MIRROR", c.mirror);
    e2e::DoorProcess door(o);
    const auto recordBefore = std::filesystem::last_write_time(rig.Run() / "EXITINFO.BBS");

    // Each page, box drawing and colours and all, as the sysop sees it.
    const std::vector<const char*> pages = {"welcome to the news", "File areas", "Message bases"};
    for (std::size_t i = 0; i < pages.size(); ++i) {
      SCOPED_TRACE(pages[i]);
      const std::string diff = AwaitSameScreen(caller, sysop, pages[i], 15000);
      ASSERT_EQ(diff, "") << door.Log();
      EXPECT_TRUE(caller.WaitForText("\u2554\u2550\u2550", 0));  // the header's frame
      // Enter, however the client sends it, turns the page; the last page
      // stays at its prompt.
      if (i + 1 < pages.size()) caller.SendKeys({"Enter"});
    }
    ASSERT_TRUE(sysop.WaitForText(e2e::kFrameMarker, 5000));
    if (!c.logged.empty()) {
      const std::string log = logs.Read("SYSTEM.LOG");
      EXPECT_NE(log.find(c.logged), std::string::npos) << log;
    }

    // The caller closes his client: the door ends within a second, through
    // the carrier-loss path, with the record written back.
    const long long closed = NowMs();
    if (c.line.starts_with("telnet")) {
      e2e::QuitTelnet(caller);
    } else {
      caller.Close();  // the caller's terminal goes, and socat with it
    }
    const auto ended = e2e::WaitEnded(door, closed, 5000);
    ASSERT_TRUE(ended.has_value()) << "the door did not end";
    EXPECT_EQ(ended->code, 0) << door.Log();
    EXPECT_LT(ended->ms, 1500);
    EXPECT_GT(std::filesystem::last_write_time(rig.Run() / "EXITINFO.BBS"), recordBefore);
    EXPECT_FALSE(rig.NodeFileExists());
  }
}

TEST_F(TelnetE2eTest, BehindTelnetdOnAPtyTheDoorRunsForATelnetClient) {
  if (!e2e::Installed("/usr/sbin/telnetd")) GTEST_SKIP() << "inetutils-telnetd is installed by scripts/test.sh";
  e2e::ViewerRig rig(1);
  UseDemoNews(rig);
  // A host without socket hand-over: telnetd runs the door on its pty, the
  // door's standard input and output. socat gives telnetd the accepted
  // connection as telnetd's inetd would.
  const std::string script = (rig.Dir().path() / "door.sh").string();
  rig.Dir().Write("door.sh", "#!/bin/sh\ncd '" + rig.Run().string() +
                                 "'\nexec env DUDAZIR_LINE=stdio DUDAZIR_CHARSET=auto "
                                 "DUDAZIR_CONSOLE=none ASAN_OPTIONS=detect_leaks=0 RA='" +
                                 rig.Ra().string() + "' PROMPTS='" + rig.Prompts().string() + "/' '" +
                                 e2e::DoorBinary("moxnews") + "' /B38400 /P1 /N1 '/T=" + rig.News().string() +
                                 "' 2>door.log\n");
  ::chmod(script.c_str(), 0755);
  const int port = e2e::TcpListener().Port();  // a free port for socat, let go at once
  const std::string socat = "socat TCP-LISTEN:" + std::to_string(port) +
                            ",bind=127.0.0.1,reuseaddr EXEC:'/usr/sbin/telnetd -h -E " + script + "',nofork";
  e2e::TmuxConsole host(socat);  // the host's side, in a pane of its own
  const auto recordBefore = std::filesystem::last_write_time(rig.Run() / "EXITINFO.BBS");
  ASSERT_TRUE(e2e::WaitForListener(port, 10000)) << "socat never listened";
  e2e::TmuxConsole caller(e2e::CallerPaneCommand("telnet 127.0.0.1 %PORT%", port));
  // The header's box drawing in the caller's UTF-8 pane (the probe found
  // UTF-8 through telnetd and the pty), then Enter turns the page.
  auto screen = [&caller, &host] {
    std::string s;
    for (const auto& row : caller.Text()) s += row + "\n";
    for (const auto& row : host.Text()) s += row + "\n";
    return s;
  };
  ASSERT_TRUE(caller.WaitForText("\u2554\u2550\u2550", 15000)) << screen();
  ASSERT_TRUE(caller.WaitForText("welcome to the news", 15000));
  ASSERT_TRUE(caller.WaitForText(e2e::kFrameMarker, 15000));
  caller.SendKeys({"Enter"});
  ASSERT_TRUE(caller.WaitForText("File areas", 15000));
  // Closing the client hangs the pty up: the door ends through the
  // carrier-loss path and writes the record back.
  e2e::QuitTelnet(caller);
  const long long closed = NowMs();
  // The node file goes first, the record is written back just after it.
  auto ended = [&] {
    return !rig.NodeFileExists() && std::filesystem::last_write_time(rig.Run() / "EXITINFO.BBS") > recordBefore;
  };
  while (!ended() && NowMs() - closed < 5000) e2e::SleepMs(20);
  EXPECT_FALSE(rig.NodeFileExists());
  EXPECT_LT(NowMs() - closed, 2000);
  EXPECT_GT(std::filesystem::last_write_time(rig.Run() / "EXITINFO.BBS"), recordBefore);
  EXPECT_EQ(rig.NodeActivitySeen(), std::string(e2e::kLostCarrierText) + "\r\n");
}

TEST_F(TelnetE2eTest, CallerWhoStopsReadingIsEndedWithinSecondsOfTheLimit) {
  // The caller types and types but never reads (a zero window): the echo
  // fills every buffer on the way, the door's writes stall, and the
  // inactivity limit must still end the call on time, not a minute late.
  e2e::TempDir dir;
  e2e::HostSetup setup;
  setup.inactivityTimeout = 4;
  setup.logFile = (dir / "SYSTEM.LOG").string();
  e2e::WriteHostFiles(dir.path(), dir / "ra", setup);
  int sv[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv), 0);
  e2e::DoorOptions o;
  o.binary = e2e::DoorBinary("echo_door");
  o.args = {"/B19200", "/P1", "/N2"};
  o.cwd = dir.path();
  o.line = e2e::LineKind::kNone;
  o.inheritFd = sv[1];
  o.env = {{"RA", (dir / "ra").string()}, {"DUDAZIR_LINE", "fd:3"}};
  const long long start = NowMs();
  e2e::DoorProcess door(o);
  // Keys until the door takes no more of them (its echo is stuck).
  const std::string keys(4096, 'k');
  long long lastTaken = NowMs();
  while (NowMs() - lastTaken < 1000 && NowMs() - start < 20000) {
    pollfd p{sv[0], POLLOUT, 0};
    if (::poll(&p, 1, 50) == 1 && ::send(sv[0], keys.data(), keys.size(), MSG_DONTWAIT | MSG_NOSIGNAL) > 0)
      lastTaken = NowMs();
  }
  const auto ended = e2e::WaitEnded(door, lastTaken, 30000);
  ASSERT_TRUE(ended.has_value()) << "the door did not end";
  EXPECT_EQ(ended->code, 0);
  // The last key read is at most a second before the last the kernel took.
  EXPECT_LT(ended->ms, (4 + 4) * 1000) << door.Log();
  EXPECT_NE(dir.Read("SYSTEM.LOG").find("inactivety"), std::string::npos);
  ::close(sv[0]);
}

}  // namespace

}  // namespace dudazir
