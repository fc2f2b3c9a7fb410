// The sysop's hot keys on a real door: files sent and received with real
// transfer programs run by the sysop's batch files, and a real shell in the
// sysop's terminal.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/e2e_harness.h"

namespace dudazir {

namespace {

using Ms = std::chrono::milliseconds;

bool HaveTransferPrograms() { return ::access("/usr/bin/sz", X_OK) == 0 && ::access("/usr/bin/rz", X_OK) == 0; }

// Bytes a transfer protocol must escape, among all the others.
std::string Payload(std::size_t size) {
  std::string s;
  std::uint32_t x = 12345;
  for (std::size_t i = 0; i < size; ++i) {
    x = x * 1103515245u + 12345u;
    s += static_cast<char>(x >> 23);
  }
  s += "\x18\x11\x13\x7f\xff\r\n";
  return s;
}

// Runs a transfer program on the caller's side of the door's line: what the
// door sends from `from` on is its input, its output goes to the door.
// Returns its exit status, or -1 when it did not end in time.
int RunAsCaller(e2e::DoorProcess& door, std::size_t from, const std::vector<std::string>& argv,
                const std::filesystem::path& cwd, int timeoutMs) {
  int in[2], out[2];
  if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) return -1;
  std::vector<std::string> args = argv;
  std::vector<char*> cargs;
  for (auto& a : args) cargs.push_back(a.data());
  cargs.push_back(nullptr);
  const std::string dir = cwd.string();
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (::chdir(dir.c_str()) != 0) ::_exit(126);
    ::dup2(in[0], 0);
    ::dup2(out[1], 1);
    const int devnull = ::open("/dev/null", O_WRONLY);
    ::dup2(devnull, 2);
    ::execv(cargs[0], cargs.data());
    ::_exit(127);
  }
  ::close(in[0]);
  ::close(out[1]);
  ::fcntl(in[1], F_SETFL, O_NONBLOCK);
  std::size_t fed = from;
  std::string pending;
  const auto start = std::chrono::steady_clock::now();
  int status = -1;
  bool inOpen = true;
  for (;;) {
    const std::string got = door.CallerBytes();
    if (got.size() > fed) {
      pending += got.substr(fed);
      fed = got.size();
    }
    if (inOpen && !pending.empty()) {
      const ssize_t n = ::write(in[1], pending.data(), pending.size());
      if (n > 0)
        pending.erase(0, static_cast<std::size_t>(n));
      else if (n < 0 && errno == EPIPE)
        inOpen = false;
    }
    pollfd p{out[0], POLLIN, 0};
    if (::poll(&p, 1, 5) > 0) {
      char buf[16384];
      const ssize_t n = ::read(out[0], buf, sizeof buf);
      if (n > 0) door.Send(std::string_view(buf, static_cast<std::size_t>(n)));
    }
    int st = 0;
    if (::waitpid(pid, &st, WNOHANG) == pid) {
      status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
      break;
    }
    if (std::chrono::steady_clock::now() - start > Ms(timeoutMs)) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &st, 0);
      break;
    }
  }
  // Whatever the program said last still goes to the door.
  char buf[16384];
  ::fcntl(out[0], F_SETFL, O_NONBLOCK);
  for (ssize_t n; (n = ::read(out[0], buf, sizeof buf)) > 0;)
    door.Send(std::string_view(buf, static_cast<std::size_t>(n)));
  ::close(in[1]);
  ::close(out[0]);
  return status;
}

class HotKeysE2eTest : public ::testing::Test {
 protected:
  void SetUp() override {
    signal(SIGPIPE, SIG_IGN);
    ra = dir / "ra";
    e2e::HostSetup setup;
    setup.logFile = (dir / "host.log").string();
    e2e::WriteHostFiles(dir.path(), ra, setup);
  }
  std::unique_ptr<e2e::DoorProcess> StartDoor(e2e::LineKind line = e2e::LineKind::kSocket, int lineAs = 3) {
    e2e::DoorOptions o;
    o.line = line;
    o.inheritAs = lineAs;
    o.binary = e2e::DoorBinary("sysop_door");
    o.args = {"/B19200", "/P1", "/N1"};
    o.cwd = dir.path();
    o.console = &console;
    o.env = {{"RA", ra.string()}, {"SHELL", "/bin/sh"}, {"PS1", "$ "}};
    auto door = std::make_unique<e2e::DoorProcess>(o);
    EXPECT_TRUE(door->WaitForCaller("SYSOP DOOR READY", 10000)) << door->Log();
    EXPECT_TRUE(console.WaitForText("SYSOP DOOR READY", 10000));
    return door;
  }
  void EndDoor(e2e::DoorProcess& door) {
    door.Send("\x1b");
    EXPECT_EQ(door.WaitExit(10000), 0) << door.Log();
  }

  e2e::TempDir dir;
  std::filesystem::path ra;
  e2e::TmuxConsole console;
};

// The transfer scripts get the caller's line in DUDAZIR_LINE_FD whatever
// kind of line it is: an inherited socket, or a device (a pty here) that the
// door opened itself and reads without blocking.
class TransferE2eTest : public HotKeysE2eTest, public ::testing::WithParamInterface<e2e::LineKind> {
 protected:
  std::unique_ptr<e2e::DoorProcess> StartDoor() { return HotKeysE2eTest::StartDoor(GetParam()); }
  // After a transfer the door is its old self: the line is polled again
  // (a line left blocking would hold the door in its next read), so the
  // sysop's keys act while the caller sends nothing, and the caller's keys
  // are echoed.
  void ExpectDoorGoesOn(e2e::DoorProcess& door) {
    ASSERT_TRUE(console.WaitForText("SYSOP DOOR READY", 10000));
    console.SendKeys({"F6"});
    EXPECT_TRUE(console.WaitForText("[H]ANGUP", 5000)) << console.Row(24);
    const std::size_t before = door.CallerBytes().size();
    door.Send("xyz");
    EXPECT_TRUE(door.WaitForCaller("xyz", 5000, before));
  }
};

TEST_P(TransferE2eTest, AltUSendsAFileThroughTheSysopsZup) {
  if (!HaveTransferPrograms()) GTEST_SKIP() << "sz and rz are not installed";
  // As a sysop writes it, and not marked executable.
  dir.Write("ra/ZUP.BAT",
            "# ZUP.BAT port speed file...: send the files to the caller\n"
            "echo \"$1 $2\" > '" +
                (dir / "zup-args.txt").string() +
                "'\n"
                "shift 2\n"
                "exec sz -q \"$@\" <&$DUDAZIR_LINE_FD >&$DUDAZIR_LINE_FD\n");
  const std::string payload = Payload(48 * 1024);
  dir.Write("payload.bin", payload);
  std::filesystem::create_directories(dir / "caller");

  auto door = StartDoor();
  console.SendKeys({"M-u"});
  ASSERT_TRUE(door->WaitForCaller("SYSOP IS TRYING TO SEND YOU A FILE", 10000)) << door->Log();
  ASSERT_TRUE(console.WaitForText("MOX-MENU Uploader v1.0", 10000));
  const std::size_t from = door->CallerBytes().size();
  console.SendKeys({"payload.bin"}, true);
  console.SendKeys({"Enter"});
  EXPECT_EQ(RunAsCaller(*door, from, {"/usr/bin/rz", "-q", "-y"}, dir / "caller", 30000), 0);
  EXPECT_EQ(dir.Read("caller/payload.bin"), payload);
  // The port, and the speed of the session record (19200), not the command line's.
  EXPECT_EQ(dir.Read("zup-args.txt"), "1 19200\n");
  ExpectDoorGoesOn(*door);
  EndDoor(*door);
}

TEST_P(TransferE2eTest, AltRReceivesAFileThroughTheSysopsZdown) {
  if (!HaveTransferPrograms()) GTEST_SKIP() << "sz and rz are not installed";
  std::filesystem::create_directories(dir / "uploads");
  dir.Write("ra/ZDOWN.BAT",
            "#!/bin/sh\n"
            "# ZDOWN.BAT port speed: receive the caller's files\n"
            "echo \"$1 $2 $#\" > '" +
                (dir / "zdown-args.txt").string() +
                "'\n"
                "cd '" +
                (dir / "uploads").string() +
                "' || exit 1\n"
                "exec rz -q -y <&$DUDAZIR_LINE_FD >&$DUDAZIR_LINE_FD\n");
  ::chmod((ra / "ZDOWN.BAT").c_str(), 0755);
  const std::string payload = Payload(40 * 1024);
  std::filesystem::create_directories(dir / "caller");
  dir.Write("caller/upload.bin", payload);

  auto door = StartDoor();
  const std::size_t from = door->CallerBytes().size();
  console.SendKeys({"M-r"});
  EXPECT_EQ(RunAsCaller(*door, from, {"/usr/bin/sz", "-q", "upload.bin"}, dir / "caller", 30000), 0);
  EXPECT_EQ(dir.Read("zdown-args.txt"), "1 19200 2\n");
  ExpectDoorGoesOn(*door);
  EXPECT_EQ(dir.Read("uploads/upload.bin"), payload);
  EndDoor(*door);
}

INSTANTIATE_TEST_SUITE_P(Lines, TransferE2eTest, ::testing::Values(e2e::LineKind::kSocket, e2e::LineKind::kPty),
                         [](const ::testing::TestParamInfo<e2e::LineKind>& info) {
                           return info.param == e2e::LineKind::kPty ? std::string("PtyDevice")
                                                                    : std::string("InheritedSocket");
                         });

// A host that hands the door its line as descriptor 11, and the guide's
// ZUP.BAT as it stands run by dash (Debian's /bin/sh), which takes one digit
// in a redirection: the child gets the line as descriptor 3, named in
// DUDAZIR_LINE_FD, and the caller receives the file.
TEST_F(HotKeysE2eTest, TheGuidesZupRunByDashSendsOnALineTheHostGaveAsDescriptor11) {
  if (!HaveTransferPrograms()) GTEST_SKIP() << "sz and rz are not installed (apt-get install lrzsz)";
  char sh[256] = {};
  if (::realpath("/bin/sh", sh) == nullptr || std::string_view(sh).find("dash") == std::string_view::npos)
    GTEST_SKIP() << "/bin/sh is not dash here (apt-get install dash)";
  std::ifstream in(std::filesystem::path(SOURCE_DIR) / "docs/sysop-guide.md");
  const std::string guide((std::istreambuf_iterator<char>(in)), {});
  const std::size_t from = guide.find("    # /srv/bbs/ZUP.BAT");
  ASSERT_NE(from, std::string::npos) << "the guide shows ZUP.BAT";
  std::string script;
  for (std::size_t at = from; at < guide.size() && guide.compare(at, 4, "    ") == 0;) {
    const std::size_t eol = guide.find('\n', at);
    script += guide.substr(at + 4, eol - at - 4) + "\n";
    at = eol + 1;
  }
  ASSERT_NE(script.find("<&\"$DUDAZIR_LINE_FD\""), std::string::npos) << script;
  dir.Write("ra/ZUP.BAT", script);  // as a sysop writes it: not executable, so run by /bin/sh
  const std::string payload = Payload(32 * 1024);
  dir.Write("payload.bin", payload);
  std::filesystem::create_directories(dir / "caller");

  auto door = StartDoor(e2e::LineKind::kSocket, 11);
  console.SendKeys({"M-u"});
  ASSERT_TRUE(console.WaitForText("MOX-MENU Uploader v1.0", 10000)) << door->Log();
  const std::size_t sent = door->CallerBytes().size();
  console.SendKeys({(dir / "payload.bin").string()}, true);
  console.SendKeys({"Enter"});
  EXPECT_EQ(RunAsCaller(*door, sent, {"/usr/bin/rz", "-q", "-y"}, dir / "caller", 30000), 0);
  EXPECT_TRUE(dir.Read("caller/payload.bin") == payload) << "the caller has the file, whole";
  EXPECT_EQ(door->Log().find("Bad fd number"), std::string::npos) << door->Log();
  ASSERT_TRUE(console.WaitForText("SYSOP DOOR READY", 10000)) << "the door goes on";
  EndDoor(*door);
}

TEST_F(HotKeysE2eTest, AltJRunsARealShellInTheSysopsTerminal) {
  auto door = StartDoor();
  door->Send("abc");
  ASSERT_TRUE(door->WaitForCaller("abc", 5000));
  console.SendKeys({"M-j"});
  ASSERT_TRUE(door->WaitForCaller("SYSOP HAS SHELLED TO DOS !!!", 10000)) << door->Log();
  // The shell has the terminal once its prompt shows: what the sysop types
  // there is the shell's.
  bool prompt = false;
  for (int i = 0; i < 500 && !prompt; ++i, ::usleep(20000))
    for (const std::string& row : console.Text()) prompt = prompt || row.starts_with("$ ");
  ASSERT_TRUE(prompt) << "no shell prompt";
  console.SendKeys({"echo shell-$((40+2))"}, true);
  console.SendKeys({"Enter"});
  ASSERT_TRUE(console.WaitForText("shell-42", 10000));
  const std::size_t before = door->CallerBytes().size();
  console.SendKeys({"exit"}, true);
  console.SendKeys({"Enter"});

  // Back: both screens show the door's screen again.
  ASSERT_TRUE(console.WaitForText("SYSOP DOOR READY", 10000));
  ASSERT_TRUE(door->WaitForCaller("abc", 10000, before));
  const CellModel caller = door->CallerScreen();
  std::string row1;
  for (int col = 1; col <= 80; ++col) row1 += static_cast<char>(caller.CellAt(1, col).ch);
  EXPECT_EQ(row1.substr(0, 16), "SYSOP DOOR READY");
  EXPECT_NE(dir.Read("host.log").find("MOX-DOOR :  sysop is shelling to dos"), std::string::npos);
  EndDoor(*door);
}

TEST_F(HotKeysE2eTest, AltWSavesTheListAndRunsTheEntry) {
  auto door = StartDoor();
  console.SendKeys({"M-w"});
  ASSERT_TRUE(console.WaitForText("MOX-RUN Program Runner", 10000));
  ASSERT_TRUE(door->WaitForCaller("Sysop is going to show u something!", 10000));
  console.SendKeys({"echo ran *N > ran.txt"}, true);
  console.SendKeys({"Enter"});
  ASSERT_TRUE(console.WaitForText("SYSOP DOOR READY", 10000));
  EXPECT_EQ(dir.Read("ran.txt"), "ran 1\n");
  const std::string list = dir.Read("ra/MOXRUN.CFG");
  ASSERT_EQ(list.size(), 1600u);
  const std::string entry = "echo ran *N > ran.txt";
  EXPECT_EQ(list.substr(0, entry.size() + 1), static_cast<char>(entry.size()) + entry);
  EndDoor(*door);
}

TEST_F(HotKeysE2eTest, AltLLeavesSecurityZeroForTheHost) {
  auto door = StartDoor();
  console.SendKeys({"M-l"});
  EXPECT_EQ(door->WaitExit(10000), 0) << door->Log();
  EXPECT_NE(door->CallerBytes().find("DON'T EVER COME BACK!!!!"), std::string::npos);
  const auto record = e2e::ReadSessionRecordFile(dir / "EXITINFO.BBS");
  ASSERT_TRUE(record.has_value());
  EXPECT_EQ(record->U16(ExitInfo::security), 0);
  const std::string log = dir.Read("host.log");
  EXPECT_NE(log.find("MOX-DOOR :  SYSOP LOCKED USER OUT\r\n"), std::string::npos) << log;
  EXPECT_NE(log.find("MOX-DOOR :  FORCING HANGUP\r\n"), std::string::npos) << log;
}

}  // namespace

}  // namespace dudazir
