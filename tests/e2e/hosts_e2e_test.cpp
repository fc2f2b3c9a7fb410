// Each host's door entry as docs/hosts.md gives it, run the way that host
// runs a door: the drop file that host writes (its fields, its line ends, in
// its place), the entry's command line with the host's codes filled in,
// and the caller's line the host hands over: the caller's telnet socket on
// the host's descriptor, a pty the board relays, telnetd's pty, socat's
// connection. The caller is a real telnet client (or socat) in a UTF-8 tmux
// pane, or the board's side of the pty. Every session: the header and the
// greeting from the drop file, a page turned with Enter, the caller gone,
// the door ended.
//
// A board's paths (/sbbs, /mystic, /home/bbs, /srv/moxnews) lie under a
// scratch directory here, and /usr/bin/moxnews is the door just built.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <signal.h>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/viewer_rig.h"
#include "support/drop_file_text.h"
#include "support/e2e_harness.h"

namespace dudazir {

namespace {

namespace fs = std::filesystem;
using e2e::NowMs;

constexpr int kWaitMs = 15000;
constexpr const char* kInstalledDoor = "/usr/bin/moxnews";
// The header's frame as a UTF-8 terminal shows it, and as code page 437.
constexpr const char* kFrameUtf8 = "\u2554\u2550\u2550";
constexpr const char* kFrameCp437 = "\xc9\xcd\xcd";

std::string SourceText(const std::string& relative) {
  std::ifstream in(fs::path(SOURCE_DIR) / relative, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

void ReplaceAll(std::string& text, const std::string& from, const std::string& to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
}

// Splits a command line into words at blanks; '...' quotes, as a shell's.
std::vector<std::string> Words(const std::string& line) {
  std::vector<std::string> words;
  std::string word;
  bool inWord = false, quoted = false;
  for (char ch : line) {
    if (ch == '\'') {
      quoted = !quoted;
      inWord = true;
    } else if (ch == ' ' && !quoted) {
      if (inWord) words.push_back(word);
      word.clear();
      inWord = false;
    } else {
      word += ch;
      inWord = true;
    }
  }
  if (inWord) words.push_back(word);
  return words;
}

// docs/hosts.md shows what the test runs: the sysop copies it from there.
void ExpectTheGuideShows(const std::string& text) {
  static const std::string guide = SourceText("docs/hosts.md");
  EXPECT_NE(guide.find(text), std::string::npos) << "docs/hosts.md does not show:\n" << text;
}

// The caller's side of a session.
class Caller {
 public:
  virtual ~Caller() = default;
  virtual bool Shows(const std::string& text, int timeoutMs) = 0;
  virtual void PressEnter() = 0;
  virtual void Type(const std::string& text) = 0;
  virtual void Leave() = 0;
  virtual std::string Screen() = 0;
};

// A caller's program in a tmux pane: a telnet client, or a raw socat.
class PaneCaller : public Caller {
 public:
  PaneCaller(const e2e::TmuxConsole& pane, bool telnet) : pane_(pane), telnet_(telnet) {}
  bool Shows(const std::string& text, int timeoutMs) override { return pane_.WaitForText(text, timeoutMs); }
  void PressEnter() override { pane_.SendKeys({"Enter"}); }
  void Type(const std::string& text) override { pane_.SendKeys({text}, true); }
  void Leave() override {
    if (telnet_)
      e2e::QuitTelnet(pane_);
    else
      pane_.SendKeys({"C-]"});  // the escape the guide gives socat's raw client
  }
  std::string Screen() override {
    std::string s;
    for (const auto& row : pane_.Text()) s += row + "\n";
    return s;
  }

 private:
  const e2e::TmuxConsole& pane_;
  bool telnet_;
};

// The board's side of the pty a door runs on: it relays the caller's keys
// and takes the door's bytes; when the caller goes it closes the pty.
class PtyCaller : public Caller {
 public:
  explicit PtyCaller(e2e::DoorProcess& door) : door_(door) {}
  bool Shows(const std::string& text, int timeoutMs) override { return door_.WaitForCaller(text, timeoutMs); }
  void PressEnter() override { door_.Send("\r"); }
  void Type(const std::string& text) override { door_.Send(text); }
  void Leave() override { door_.HangUpCaller(); }
  std::string Screen() override {
    std::string s;
    const CellModel screen = door_.CallerScreen();
    for (int row = 1; row <= CellModel::kRows; ++row) {
      for (int col = 1; col <= CellModel::kCols; ++col) s += static_cast<char>(screen.CellAt(row, col).ch);
      s += "\n";
    }
    return s;
  }

 private:
  e2e::DoorProcess& door_;
};

// Enter for the second page. A key while the lines still fade in only
// hurries them: Enter is pressed again until the page has turned.
bool TurnPage(Caller& caller) {
  for (int i = 0; i < 10; ++i) {
    caller.PressEnter();
    if (caller.Shows("File areas", 1500)) return true;
  }
  return false;
}

// The header and the greeting, the second page, then the caller goes. Keys
// typed at the prompt do not show: nothing echoes them, neither a telnet
// client the door did not take the echo from, nor a pty it did not make raw.
void CallAndLeave(Caller& caller, const std::string& firstName, const std::string& frame) {
  ASSERT_TRUE(caller.Shows("Good day, " + firstName + ", and welcome to the news.", kWaitMs)) << caller.Screen();
  EXPECT_TRUE(caller.Shows(frame, 0)) << caller.Screen();
  ASSERT_TRUE(TurnPage(caller)) << caller.Screen();
  caller.Type("zqzq");
  EXPECT_FALSE(caller.Shows("zqzq", 500)) << caller.Screen();
  caller.Leave();
}

// The sysop's copy of the demo's news and prompts in the door's directory.
void InstallNewsAndPrompts(const fs::path& doorDir) {
  for (const char* sub : {"news", "prompts"}) {
    fs::create_directories(doorDir / sub);
    fs::copy(fs::path(SOURCE_DIR) / "demo" / sub, doorDir / sub,
             fs::copy_options::recursive | fs::copy_options::overwrite_existing);
  }
}

// A board's tree under a scratch directory: `Local` turns the host's paths
// in a text into the scratch ones, and the installed door into the built one.
class Board {
 public:
  explicit Board(std::vector<std::string> roots) : roots_(std::move(roots)) {}
  fs::path Path(const std::string& hostPath) const { return dir_.path().string() + hostPath; }
  std::string Local(std::string text) const {
    ReplaceAll(text, kInstalledDoor, e2e::DoorBinary("moxnews"));
    for (const auto& root : roots_) ReplaceAll(text, root + "/", dir_.path().string() + root + "/");
    return text;
  }
  void Write(const std::string& hostPath, const std::string& text) const {
    dir_.Write(Path(hostPath).lexically_relative(dir_.path()).string(), text);
  }
  std::string Read(const std::string& hostPath) const {
    return dir_.Read(Path(hostPath).lexically_relative(dir_.path()).string());
  }
  // A script of examples/hosts/ installed at hostPath, the board's paths in it.
  void InstallScript(const std::string& example, const std::string& hostPath) const {
    Write(hostPath, Local(SourceText("examples/hosts/" + example)));
    ::chmod(Path(hostPath).c_str(), 0755);
  }
  std::vector<std::string> Entries(const std::string& hostDir) const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(Path(hostDir))) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

 private:
  e2e::TempDir dir_;
  std::vector<std::string> roots_;
};

class HostsE2eTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* p : {"/usr/bin/telnet", "/usr/bin/socat", "/usr/sbin/telnetd", "/usr/bin/flock"})
      if (!e2e::Installed(p))
        GTEST_SKIP() << p << ": inetutils-telnet, inetutils-telnetd and socat are installed by scripts/test.sh";
  }
};

// Hosts that hand the door the caller's telnet connection itself: the
// socket is inherited on the host's descriptor, and DOOR32.SYS names it
// with comm type 2.
struct SocketHostCase {
  const char* name;
  std::string root;   // the board's top directory
  std::string entry;  // the command line as the guide shows it, the host's codes in it
  std::vector<std::pair<std::string, std::string>> fill;  // each code and what the host puts there
  std::vector<std::string> hostArgs;                      // what the host adds after the command
  const char* script;   // an example script the entry runs, installed as the command; or null
  std::string doorDir;  // the news and prompts
  std::string cwd;      // where the host starts the door
  std::string dropFile;
  std::string dropText;
  int handle;
  int node;
  const char* firstName;
};

TEST_F(HostsE2eTest, HostsThatHandOverTheTelnetSocketRunTheDoorForATelnetClient) {
  const SocketHostCase cases[] = {
      // An online program in SCFG: native, socket I/O, Door32.sys in the
      // node directory; %n is the node directory, with its slash.
      {"Synchronet",
       "/sbbs",
       "/usr/bin/env DUDAZIR_CHARSET=auto PROMPTS=/sbbs/xtrn/moxnews/prompts/ /usr/bin/moxnews /D=%n "
       "/T=/sbbs/xtrn/moxnews/news",
       {{"%n", "/sbbs/node3/"}},
       {},
       nullptr,
       "/sbbs/xtrn/moxnews",
       "/sbbs/xtrn/moxnews",
       "/sbbs/node3/DOOR32.SYS",
       ComposeDropFile({"2", "9", "38400", "Synchronet 3.19b", "12", "Ada Lindqvist", "ada", "50", "45", "1", "3"}, {},
                       11, "\n"),
       9,
       3,
       "Ada"},
      // A D3 menu command; %P is the node's temporary directory, with its slash.
      {"Mystic",
       "/mystic",
       "/usr/bin/env DUDAZIR_CHARSET=auto PROMPTS=/mystic/doors/moxnews/prompts/ /usr/bin/moxnews /D=%P "
       "/T=/mystic/doors/moxnews/news",
       {{"%P", "/mystic/temp2/"}},
       {},
       nullptr,
       "/mystic/doors/moxnews",
       "/mystic",
       "/mystic/temp2/DOOR32.SYS",
       ComposeDropFile({"2", "5", "38400", "Mystic BBS 1.12 A48", "7", "Bo Varga", "bo", "20", "60", "1", "2"}, {}, 11),
       5,
       2,
       "Bo"},
      // A door whose script Talisman runs with the node and the socket.
      {"Talisman",
       "/home/bbs",
       "/home/bbs/talisman/doors/moxnews/talisman-moxnews",
       {},
       {"4", "6"},
       "talisman-moxnews",
       "/home/bbs/talisman/doors/moxnews",
       "/home/bbs/talisman",
       "/home/bbs/talisman/node4/door32.sys",
       ComposeDropFile({"2", "6", "38400", "Talisman", "3", "Cy Okafor", "cyo", "10", "30", "1", "4"}, {}, 11, "\n"),
       6,
       4,
       "Cy"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ExpectTheGuideShows(c.entry);
    if (c.script) ExpectTheGuideShows(SourceText(std::string("examples/hosts/") + c.script));
    Board board({c.root});
    InstallNewsAndPrompts(board.Path(c.doorDir));
    board.Write(c.dropFile, c.dropText);
    std::string command = c.entry;
    if (c.script) board.InstallScript(c.script, c.entry);
    for (const auto& [code, value] : c.fill) ReplaceAll(command, code, value);
    std::vector<std::string> argv = Words(board.Local(command));
    argv.insert(argv.end(), c.hostArgs.begin(), c.hostArgs.end());

    e2e::TcpListener listener;
    e2e::TmuxConsole pane(e2e::CallerPaneCommand("telnet 127.0.0.1 %PORT%", listener.Port()));
    const int conn = listener.Accept(kWaitMs);
    ASSERT_GE(conn, 0) << "the telnet client did not call";
    e2e::DoorOptions o;
    o.binary = argv.front();
    o.args.assign(argv.begin() + 1, argv.end());
    o.cwd = board.Path(c.cwd);
    o.line = e2e::LineKind::kNone;
    o.inheritFd = conn;
    o.inheritAs = c.handle;
    o.env = {{"DUDAZIR_CONSOLE", ""}};  // the host's environment names no console
    e2e::DoorProcess door(o);
    PaneCaller caller(pane, true);
    // The node the drop file names serves its console.
    const fs::path socket = door.RunDir() / ("node" + std::to_string(c.node) + ".sock");
    ASSERT_TRUE(caller.Shows("Good day", kWaitMs)) << caller.Screen() << door.Log();
    EXPECT_TRUE(fs::exists(socket));
    // UTF-8 found by the probe DUDAZIR_CHARSET=auto makes: the frame's box drawing.
    ASSERT_NO_FATAL_FAILURE(CallAndLeave(caller, c.firstName, kFrameUtf8)) << door.Log();
    EXPECT_EQ(door.WaitExit(kWaitMs), 0) << door.Log();
    EXPECT_FALSE(fs::exists(socket)) << "the node's console went with the door";
    // The drop file as the host left it, and nothing beside it.
    EXPECT_EQ(board.Read(c.dropFile), c.dropText);
    const std::string dropDir = fs::path(c.dropFile).parent_path().string();
    EXPECT_EQ(board.Entries(dropDir), std::vector<std::string>{fs::path(c.dropFile).filename().string()});
  }
}

// The few lines of a menu entry file that say what to run: `key: value`,
// and the quoted lines of the `args: [ ... ]` list.
struct MenuCommand {
  std::string cmd, cwd;
  std::vector<std::string> args;
};
MenuCommand ReadMenuCommand(const std::string& text) {
  MenuCommand m;
  std::istringstream in(text);
  std::string line;
  bool inArgs = false;
  while (std::getline(in, line)) {
    const std::size_t first = line.find_first_not_of(' ');
    if (first == std::string::npos) continue;
    line = line.substr(first);
    if (inArgs) {
      if (line == "]")
        inArgs = false;
      else
        m.args.push_back(line.substr(1, line.size() - 2));
    } else if (line.starts_with("args: [")) {
      inArgs = true;
    } else if (line.starts_with("cmd: ")) {
      m.cmd = line.substr(5);
    } else if (line.starts_with("cwd: ")) {
      m.cwd = line.substr(5);
    }
  }
  return m;
}

TEST_F(HostsE2eTest, EnigmaRunsTheDoorOnAPtyItRelays) {
  const std::string entry = SourceText("examples/hosts/enigma-moxnews.hjson");
  ExpectTheGuideShows(entry);
  Board board({"/home/bbs"});
  const MenuCommand menu = ReadMenuCommand(board.Local(entry));
  ASSERT_EQ(menu.cmd, "/usr/bin/env");
  ASSERT_FALSE(menu.args.empty());
  InstallNewsAndPrompts(board.Path("/home/bbs/enigma-bbs/doors/moxnews"));
  // The board's drop file: comm type 2 with no descriptor of the door's (the
  // board keeps the socket), the node in line 11, CR LF.
  const std::string dropFile = "/home/bbs/enigma-bbs/drop/node1/DOOR32.SYS";
  const std::string dropText = ComposeDropFile(
      {"2", "-1", "115200", "Enigma Test Board", "1", "Eve Nakamura", "eve", "10", "546", "1", "1"}, {}, 11);
  board.Write(dropFile, dropText);

  e2e::DoorOptions o;
  o.binary = menu.cmd;
  for (std::string a : menu.args) {
    ReplaceAll(a, "{dropFilePath}", board.Path(dropFile).string());
    o.args.push_back(a);
  }
  o.cwd = menu.cwd;
  o.line = e2e::LineKind::kPtyStdio;
  o.env = {{"DUDAZIR_CONSOLE", ""}};
  e2e::DoorProcess door(o);
  PtyCaller caller(door);
  ASSERT_TRUE(caller.Shows("Good day", kWaitMs)) << caller.Screen();
  EXPECT_TRUE(fs::exists(door.RunDir() / "node1.sock")) << "the drop file's node";
  // Code page 437 for the board to convert (encoding: cp437).
  ASSERT_NO_FATAL_FAILURE(CallAndLeave(caller, "Eve", kFrameCp437));
  EXPECT_EQ(door.WaitExit(kWaitMs), 0) << caller.Screen();
  // Nothing of a sysop's screen on the caller's pty: the header comes first.
  EXPECT_EQ(door.CallerBytes().find('\x1b'), door.CallerBytes().find("\x1b[0m\x1b[2J"));
  EXPECT_EQ(board.Read(dropFile), dropText);
  EXPECT_EQ(board.Entries("/home/bbs/enigma-bbs/drop/node1"), std::vector<std::string>{"DOOR32.SYS"});
}

// moxnews-front behind telnetd or socat: the guide's command, but serving
// one caller (no `fork`), so that socat becomes what it runs.
struct FrontCase {
  const char* name;
  std::string entry;    // the guide's command line; 2323 its port
  std::string client;   // the caller's program; %PORT% its port
  const char* clients;  // moxnews-front.conf's clients=
  bool telnetClient;
  const char* comm;       // the comm type the front writes
  bool doorIsTheProcess;  // socat execs the front, which execs the door; telnetd keeps its child's code
};

class FrontE2eTest : public HostsE2eTest {
 protected:
  // The front as the guide installs it, with a moxnews-front.conf beside it.
  static void InstallFront(const Board& board, const std::string& clients, const fs::path& runDir,
                           const std::string& more = {}) {
    InstallNewsAndPrompts(board.Path("/srv/moxnews"));
    board.InstallScript("moxnews-front", "/srv/moxnews/moxnews-front");
    board.Write("/srv/moxnews/moxnews-front.conf",
                board.Local(std::string("moxnews=/usr/bin/moxnews\n") + "news=/srv/moxnews/news\n" +
                            "prompts=/srv/moxnews/prompts/\n" + "nodes=/srv/moxnews/nodes\n" + "clients=" + clients +
                            "\n" + "run_dir=" + runDir.string() + "\n" + more +
                            // Behind telnetd the door gets no environment of the test's.
                            "export ASAN_OPTIONS=detect_leaks=0\n"));
  }
  // socat as the guide runs it (with `fork`: a process for each caller) on
  // a free port.
  static std::unique_ptr<e2e::DoorProcess> StartSocat(const Board& board, const std::string& entry, int port,
                                                      const fs::path& runDir, bool oneCaller) {
    std::string command = board.Local(entry);
    ReplaceAll(command, "2323", std::to_string(port));
    if (oneCaller) ReplaceAll(command, ",fork", "");
    const std::vector<std::string> argv = Words(command);
    e2e::DoorOptions o;
    o.binary = "/usr/bin/socat";
    o.args.assign(argv.begin() + 1, argv.end());
    o.cwd = board.Path("/srv/moxnews");
    o.line = e2e::LineKind::kNone;
    o.env = {{"DUDAZIR_CONSOLE", ""}, {"DUDAZIR_RUN_DIR", runDir.string()}};
    auto front = std::make_unique<e2e::DoorProcess>(o);
    EXPECT_TRUE(e2e::WaitForListener(port, kWaitMs)) << "socat never listened: " << front->Log();
    return front;
  }
  // Waits until the node's door has gone: its console socket with it.
  static bool DoorGone(const fs::path& runDir, int node) {
    const fs::path socket = runDir / ("node" + std::to_string(node) + ".sock");
    const long long start = NowMs();
    while (fs::exists(socket) && NowMs() - start < kWaitMs) e2e::SleepMs(20);
    return !fs::exists(socket);
  }
};

constexpr const char* kSocatFront = "socat TCP-LISTEN:2323,reuseaddr,fork EXEC:/srv/moxnews/moxnews-front,nofork";

TEST_F(FrontE2eTest, TelnetdAndSocatRunTheFrontForEachCaller) {
  const std::string socat = kSocatFront;
  const FrontCase cases[] = {
      {"telnetd on a pty, a telnet client",
       "socat TCP-LISTEN:2323,reuseaddr,fork EXEC:'/usr/sbin/telnetd -h -E /srv/moxnews/moxnews-front',nofork",
       "telnet 127.0.0.1 %PORT%", "telnet", true, "1", false},
      {"socat's connection, a telnet client", socat, "telnet 127.0.0.1 %PORT%", "telnet", true, "2", true},
      {"socat's connection, a raw client", socat, "socat -,raw,echo=0,escape=0x1d TCP:127.0.0.1:%PORT%", "raw", false,
       "1", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ExpectTheGuideShows(c.entry);
    ExpectTheGuideShows(c.client.substr(0, c.client.find("127.0.0.1")));
    Board board({"/srv/moxnews"});
    const fs::path runDir = board.Path("/run");
    InstallFront(board, c.clients, runDir);
    const int port = e2e::TcpListener().Port();  // a free port for socat, let go at once
    const auto front = StartSocat(board, c.entry, port, runDir, true);
    e2e::TmuxConsole pane(e2e::CallerPaneCommand(c.client, port));
    PaneCaller caller(pane, c.telnetClient);
    ASSERT_NO_FATAL_FAILURE(CallAndLeave(caller, "Guest", kFrameUtf8)) << front->Log();
    // Node 1, its drop file in the front's nodes directory.
    const std::string drop = board.Read("/srv/moxnews/nodes/node1/DOOR32.SYS");
    EXPECT_EQ(drop.substr(0, drop.find("\r\n")), c.comm) << drop;
    EXPECT_TRUE(drop.ends_with("\r\n1\r\n")) << drop;
    // The door ends: through its own ending (its console socket goes), and
    // where socat became the door, with exit code 0.
    EXPECT_TRUE(DoorGone(runDir, 1));
    const auto code = front->WaitExit(kWaitMs);
    ASSERT_TRUE(code.has_value()) << "the front did not end";
    if (c.doorIsTheProcess) {
      EXPECT_EQ(code, 0) << front->Log();
    }
  }
}

TEST_F(FrontE2eTest, ACallerPastTheLastNodeIsAskedToCallAgainAndAFreedNodeServesTheNext) {
  Board board({"/srv/moxnews"});
  const fs::path runDir = board.Path("/run");
  InstallFront(board, "telnet", runDir, "max_nodes=1\n");
  const int port = e2e::TcpListener().Port();
  const auto front = StartSocat(board, kSocatFront, port, runDir, false);
  const std::string busy = "Every node is busy: please call again in a while.";

  e2e::TmuxConsole first(e2e::CallerPaneCommand("telnet 127.0.0.1 %PORT%", port));
  PaneCaller firstCaller(first, true);
  ASSERT_TRUE(firstCaller.Shows("Good day, Guest", kWaitMs)) << firstCaller.Screen() << front->Log();
  {
    e2e::TmuxConsole second(e2e::CallerPaneCommand("telnet 127.0.0.1 %PORT%", port));
    PaneCaller secondCaller(second, true);
    EXPECT_TRUE(secondCaller.Shows(busy, kWaitMs)) << secondCaller.Screen();
    EXPECT_TRUE(secondCaller.Shows("Connection closed", kWaitMs)) << secondCaller.Screen();
  }
  EXPECT_TRUE(TurnPage(firstCaller)) << "the first caller's session goes on";
  firstCaller.Leave();
  ASSERT_TRUE(DoorGone(runDir, 1));
  // The node is free once its door has gone.
  e2e::TmuxConsole third(e2e::CallerPaneCommand("telnet 127.0.0.1 %PORT%", port));
  PaneCaller thirdCaller(third, true);
  EXPECT_TRUE(thirdCaller.Shows("Good day, Guest", kWaitMs)) << thirdCaller.Screen();
  thirdCaller.Leave();
  EXPECT_TRUE(DoorGone(runDir, 1));
  EXPECT_FALSE(front->WaitExit(0).has_value()) << "socat listens on for the next caller";
  front->Signal(SIGTERM);
  EXPECT_TRUE(front->WaitExit(kWaitMs).has_value());
}

TEST_F(FrontE2eTest, LoopbackScriptServesTwoCallersAtOnceOnNodesOfTheirOwn) {
  ExpectTheGuideShows("bash scripts/loopback.sh");
  ExpectTheGuideShows("telnet 127.0.0.1 2323");
  Board board({});
  const fs::path runDir = board.Path("/run");
  const int port = e2e::TcpListener().Port();
  e2e::DoorOptions o;
  o.binary = "/bin/bash";
  o.args = {fs::path(SOURCE_DIR) / "scripts/loopback.sh", std::to_string(port)};
  o.cwd = board.Path("");
  o.line = e2e::LineKind::kNone;
  o.env = {{"MOXNEWS", e2e::DoorBinary("moxnews")},
           {"LOOPBACK_DIR", board.Path("/loopback").string()},
           {"DUDAZIR_CONSOLE", ""},
           {"DUDAZIR_RUN_DIR", runDir.string()},
           {"PATH", fs::path(e2e::ConsoleBinary()).parent_path().string() + ":" + std::getenv("PATH")}};
  e2e::DoorProcess loopback(o);
  std::vector<std::unique_ptr<e2e::TmuxConsole>> panes;
  for (int node = 1; node <= 2; ++node) {
    SCOPED_TRACE(node);
    // The second calls while the first is still on.
    const long long start = NowMs();
    while (loopback.Log().find("telnet 127.0.0.1") == std::string::npos && NowMs() - start < kWaitMs) e2e::SleepMs(50);
    ASSERT_TRUE(e2e::WaitForListener(port, kWaitMs)) << loopback.Log();
    panes.push_back(std::make_unique<e2e::TmuxConsole>(e2e::CallerPaneCommand("telnet 127.0.0.1 %PORT%", port)));
    ASSERT_TRUE(panes.back()->WaitForText("Good day, Guest, and welcome", kWaitMs)) << loopback.Log();
    EXPECT_TRUE(fs::exists(runDir / ("node" + std::to_string(node) + ".sock")));
    const std::string drop = board.Read("/loopback/nodes/node" + std::to_string(node) + "/DOOR32.SYS");
    EXPECT_TRUE(drop.ends_with("\r\n" + std::to_string(node) + "\r\n")) << drop;
  }
  // The console the script names lists both nodes.
  EXPECT_NE(loopback.Log().find(e2e::ConsoleBinary() + " lists them"), std::string::npos) << loopback.Log();
  std::string listing;
  {
    std::FILE* p =
        ::popen(("DUDAZIR_RUN_DIR='" + runDir.string() + "' '" + e2e::ConsoleBinary() + "' 2>&1").c_str(), "r");
    ASSERT_NE(p, nullptr);
    char buf[4096];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) listing.append(buf, n);
    ::pclose(p);
  }
  EXPECT_EQ(std::count(listing.begin(), listing.end(), '\n'), 3) << "a heading and two nodes: " << listing;
  for (int node = 1; node <= 2; ++node) {
    SCOPED_TRACE(node);
    PaneCaller caller(*panes[static_cast<std::size_t>(node - 1)], true);
    EXPECT_TRUE(TurnPage(caller)) << caller.Screen();
    caller.Leave();
    EXPECT_TRUE(DoorGone(runDir, node));
  }
  // socat listens on for the next caller until it is stopped.
  EXPECT_FALSE(loopback.WaitExit(0).has_value()) << loopback.Log();
  loopback.Signal(SIGTERM);
  EXPECT_TRUE(loopback.WaitExit(kWaitMs).has_value());
}

}  // namespace

}  // namespace dudazir
