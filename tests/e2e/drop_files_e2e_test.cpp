// Whole sessions of the real moxnews started as today's hosts start a door:
// `moxnews /D=<dir> /T=<news>` with a DOOR32.SYS, DOOR.SYS or DORINFO<n>.DEF
// naming the caller's line (a socket, a pty), with the host's RA files and
// without them.
#include <gtest/gtest.h>

#include <unistd.h>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "support/drop_file_text.h"
#include "support/e2e_harness.h"

namespace dudazir {

namespace {

constexpr int kWaitMs = 15000;

// The news shows what the session took from the drop file.
constexpr const char* kWhoLine = "WHO=@USERNAME@|@HANDLE@|@CITY@|@SECURITY@|@NODE@|@BPS@|@TIMELEFT@";
constexpr const char* kBoardLine = "BOARD=@BOARDNAME@|@SYSOPNAME@|@TIMELIMIT@";

std::string Door32(const std::string& type, const std::string& handle) {
  return ComposeDropFile(
      {type, handle, "19200", "Some BBS 1.0", "7", "J\x81rgen vanDyke", "jUrGeN", "50", "42", "1", "3"}, {}, 11);
}

std::string DoorSys(const std::string& port, const char* end) {
  return ComposeDropFile({},
                         {{1, port},
                          {2, "57600"},
                          {4, "4"},
                          {10, "MARY o'BRIEN"},
                          {11, "K\x94ln"},
                          {14, "letmein99"},
                          {15, "30"},
                          {19, "45"},
                          {20, "GR"},
                          {35, "Zelda Mox"},
                          {36, "Maz"}},
                         52, end);
}

std::string DorInfo(const std::string& port) {
  return ComposeDropFile(
      {"The Mox Board", "Zelda", "Mox", port, "19200 BAUD,N,8,1", "0", "BOB", "mcKay", "Dundee", "1", "25", "33", "-1"},
      {}, 13);
}

class DropFileE2eTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_.Write("news/moxnews.txt",
               std::string("5\r\n40\r\n0\r\n") + kWhoLine + "\r\n" + kBoardLine + "\r\n~\r\npage two\r\n");
    dir_.Write("news/moxnews.ans", "\x1b[0m\x1b[2J\x1b[1;1H== MOX HEADER ==\r\n");
    dir_.Write("prompts/ENTER1.ANS", "2 N 0 3\r\n<P1>\r\n<P2>\r\n");
    std::filesystem::create_directories(dir_ / "node");
  }

  // The host's RA directory; its EXITINFO.BBS goes elsewhere, for no drop file here is one.
  void WriteRaFiles() {
    e2e::HostSetup host;
    host.userName = "Not The Caller";
    e2e::WriteHostFiles(dir_ / "elsewhere", dir_ / "ra", host);
  }

  e2e::DoorOptions Options(e2e::LineKind line, bool withRa) const {
    e2e::DoorOptions o;
    o.binary = e2e::DoorBinary("moxnews");
    o.args = {"/D=" + (dir_ / "node").string(), "/T=" + (dir_ / "news").string()};
    o.cwd = dir_.path();
    o.line = line;
    o.env = {{"PROMPTS", (dir_ / "prompts").string() + "/"}};
    if (withRa)
      o.env.emplace_back("RA", (dir_ / "ra").string());
    else
      o.env.emplace_back("RA", "");
    return o;
  }

  // Presses Enter at every prompt until the door ends; its exit code.
  static std::optional<int> RunToTheEnd(e2e::DoorProcess& door) {
    std::size_t from = 0;
    for (int prompt = 0; prompt < 2; ++prompt) {
      if (!door.WaitForCaller("<P1>", kWaitMs, from)) return door.WaitExit(0);
      from = door.CallerBytes().size();
      door.Send("\r");
    }
    if (!door.WaitForCaller("MOX News Bulletin, 0.02", kWaitMs)) return door.WaitExit(0);
    door.Send(" ");
    return door.WaitExit(kWaitMs);
  }

  std::set<std::string> FilesInTree() const {
    std::set<std::string> names;
    for (const auto& e : std::filesystem::recursive_directory_iterator(dir_.path()))
      names.insert(std::filesystem::relative(e.path(), dir_.path()).string());
    return names;
  }

  e2e::TempDir dir_;
};

struct KindCase {
  const char* name;
  const char* file;
  std::string text;
  e2e::LineKind line;
  std::vector<std::pair<std::string, std::string>> env;
  std::vector<std::string> args;
  int node;
  std::string who;
};

TEST_F(DropFileE2eTest, EachDropFileNamesTheLineAndTheCaller) {
  // The environment names no line that works: only the drop file's can.
  const std::pair<std::string, std::string> noLine{"DUDAZIR_LINE", "/nonexistent/line"};
  const std::string door32Who = "WHO=J\x81rgen vanDyke|jUrGeN||50|3|19200|42";
  const std::string doorSysWho = "WHO=MARY o'BRIEN|Maz|K\x94ln|30|4|57600|45";
  const KindCase cases[] = {
      {"DOOR32.SYS, a serial descriptor that is a socket",
       "DOOR32.SYS",
       Door32("1", "3"),
       e2e::LineKind::kSocket,
       {noLine},
       {},
       3,
       door32Who},
      {"DOOR32.SYS, a telnet socket",
       "door32.sys",
       Door32("2", "3"),
       e2e::LineKind::kSocket,
       {noLine},
       {},
       3,
       door32Who},
      {"DOOR32.SYS, an inherited pty",
       "DOOR32.SYS",
       Door32("1", "3"),
       e2e::LineKind::kPtyFd,
       {noLine},
       {},
       3,
       door32Who},
      // The host runs the door on its pty and names descriptor 0; no
      // setting says that the door's own terminal is the line.
      {"DOOR32.SYS, descriptor 0, the door's own pty",
       "DOOR32.SYS",
       Door32("1", "0"),
       e2e::LineKind::kPtyStdio,
       {{"DUDAZIR_CONSOLE", ""}},
       {},
       3,
       door32Who},
      {"DOOR.SYS on COM2, a socket",
       "DOOR.SYS",
       DoorSys("COM2:", "\r\n"),
       e2e::LineKind::kSocket,
       {noLine, {"DUDAZIR_LINE2", "fd:3"}},
       {},
       4,
       doorSysWho},
      {"DOOR.SYS on COM1, a pty, LF line ends",
       "DOOR.SYS",
       DoorSys("COM1:", "\n"),
       e2e::LineKind::kPty,
       {},
       {},
       4,
       doorSysWho},
      {"DORINFO1.DEF on COM1, a socket",
       "DORINFO1.DEF",
       DorInfo("COM1"),
       e2e::LineKind::kSocket,
       {},
       {},
       1,
       "WHO=BOB mcKay|BOB mcKay|Dundee|25|1|19200|33"},
      {"DORINFO2.DEF of node 2, a pty",
       "DORINFO2.DEF",
       DorInfo("COM1"),
       e2e::LineKind::kPty,
       {},
       {"/N2"},
       2,
       "WHO=BOB mcKay|BOB mcKay|Dundee|25|2|19200|33"},
  };
  WriteRaFiles();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(dir_ / "node");
    dir_.Write(std::string("node/") + c.file, c.text);
    const std::string activity = "ra/USERDOES." + std::to_string(c.node);
    std::filesystem::remove(dir_ / activity);
    e2e::DoorOptions o = Options(c.line, true);
    for (const auto& kv : c.env) o.env.push_back(kv);
    o.args.insert(o.args.end(), c.args.begin(), c.args.end());
    e2e::DoorProcess door(o);
    EXPECT_EQ(RunToTheEnd(door), 0) << door.Log();
    const std::string bytes = door.CallerBytes();
    EXPECT_NE(bytes.find(c.who), std::string::npos) << bytes.substr(0, 600);
    EXPECT_NE(bytes.find("BOARD=Test Board|Test Sysop|"), std::string::npos) << "the host's CONFIG.RA is used";
    EXPECT_NE(bytes.find("MOX News Bulletin, 0.02"), std::string::npos);
    // The header comes first: before it at most a telnet line's negotiation,
    // no screen set-up of a sysop's terminal. (A socket pair is a host's
    // relay, whose clears take a home along.)
    const std::size_t header = bytes.find("\x1b[0m\x1b[2J");
    ASSERT_NE(header, std::string::npos);
    const std::size_t title = bytes.find("\x1b[1;1H== MOX HEADER ==", header);
    ASSERT_NE(title, std::string::npos);
    EXPECT_TRUE(title == header + 8 || bytes.substr(header + 8, title - header - 8) == "\x1b[H")
        << testing::PrintToString(bytes.substr(header, title - header));
    EXPECT_EQ(bytes.substr(0, header).find('\x1b'), std::string::npos)
        << testing::PrintToString(bytes.substr(0, header));
    EXPECT_EQ(dir_.Read(activity), "Zelkor: Viewing Mox News 0.02\r\n");
    // Nothing is written back: the drop file as the host left it, and no EXITINFO.BBS.
    EXPECT_EQ(dir_.Read(std::string("node/") + c.file), c.text);
    EXPECT_FALSE(dir_.Exists("node/EXITINFO.BBS"));
    EXPECT_FALSE(dir_.Exists("EXITINFO.BBS"));
    EXPECT_EQ(door.Log().find("letmein99"), std::string::npos);
  }
}

TEST_F(DropFileE2eTest, WithoutTheHostsFilesTheSessionRunsOnDefaults) {
  dir_.Write("node/DORINFO1.DEF", DorInfo("COM1"));
  e2e::TmuxConsole console;
  e2e::DoorOptions o = Options(e2e::LineKind::kSocket, false);
  o.console = &console;
  const std::set<std::string> before = FilesInTree();
  e2e::DoorProcess door(o);
  ASSERT_TRUE(door.WaitForCaller("<P1>", kWaitMs)) << door.Log();
  // The status line, in the default colours: bright white on blue.
  for (int i = 0; i < 500 && console.Row(24).find("BOB mcKay") == std::string::npos; ++i) ::usleep(20000);
  ASSERT_NE(console.Row(24).find("BOB mcKay"), std::string::npos) << console.Row(24);
  const auto cells = console.Cells();
  EXPECT_EQ(cells[24][1].fg, 15);
  EXPECT_EQ(cells[24][1].bg, 4);
  door.Send("\r");
  ASSERT_TRUE(door.WaitForCaller("page two", kWaitMs)) << door.Log();
  ASSERT_TRUE(door.WaitForCaller("<P1>", kWaitMs, door.CallerBytes().find("page two"))) << door.Log();
  door.Send("\r");
  ASSERT_TRUE(door.WaitForCaller("MOX News Bulletin, 0.02", kWaitMs)) << door.Log();
  door.Send(" ");
  EXPECT_EQ(door.WaitExit(kWaitMs), 0) << door.Log();

  const std::string bytes = door.CallerBytes();
  EXPECT_NE(bytes.find("WHO=BOB mcKay|BOB mcKay|Dundee|25|1|19200|33"), std::string::npos);
  EXPECT_NE(bytes.find("BOARD=The Mox Board|Zelda Mox|33"), std::string::npos) << "names and limit from the drop file";
  // No log, no node activity file, no program list, no session record: the
  // door left nothing behind but its own output.
  std::set<std::string> after = FilesInTree();
  after.erase("door.log");
  EXPECT_EQ(after, before);
}

TEST_F(DropFileE2eTest, AHandleThatIsNoOpenDescriptorEndsAsAnUnopenableLine) {
  dir_.Write("node/DOOR32.SYS", Door32("2", "9"));
  e2e::TmuxConsole console;
  e2e::DoorOptions o = Options(e2e::LineKind::kSocket, false);
  o.console = &console;
  e2e::DoorProcess door(o);
  EXPECT_TRUE(console.WaitForText("Error initing fossil", kWaitMs)) << door.Log();
  EXPECT_EQ(door.WaitExit(kWaitMs), 0) << door.Log();
  EXPECT_EQ(door.CallerBytes(), "");
}

}  // namespace

}  // namespace dudazir
