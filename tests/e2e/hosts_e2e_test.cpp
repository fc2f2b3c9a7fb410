// Each host's door entry as docs/hosts.md gives it, run the way that host
// runs a door: the drop file that host writes (its fields, its line ends, in
// its place), the entry's command line with the host's codes filled in,
// and the caller's line the host hands over: the caller's telnet socket on
// the host's descriptor (Mystic, Talisman), telnetd's pty, socat's
// connection; and for Synchronet and ENiGMA½ the board itself, as a
// stand-in (tests/hosts/) that takes the telnet call, speaks telnet with
// the caller, writes the drop file, starts the door and relays it: a
// socket pair, a pty, a connection the door makes. The caller is a real
// telnet client (or socat) in a tmux pane, in a UTF-8 terminal or a code
// page 437 one. Every session: the header and the greeting from the drop
// file, a page turned with Enter, the caller gone, the door ended.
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
#include <functional>
#include <memory>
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

using e2e::SourceText;

using e2e::ReplaceAll;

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

// --- Synchronet and ENiGMA½: the boards' own ways, through stand-ins ---

// The row of a field in a table of one section of docs/hosts.md: the text
// between the backticks of `| field | ... `value` |`.
std::string GuideField(const std::string& section, const std::string& field) {
  const std::string guide = SourceText("docs/hosts.md");
  const std::size_t at = guide.find("\n## " + section + "\n");
  if (at == std::string::npos) return {};
  const std::size_t row = guide.find("\n| " + field + " |", at);
  if (row == std::string::npos) return {};
  const std::size_t open = guide.find('`', row), close = guide.find('`', open + 1);
  const std::size_t end = guide.find('\n', row + 1);
  if (open == std::string::npos || close == std::string::npos || close > end) return {};
  return guide.substr(open + 1, close - open - 1);
}

// The program of tests/hosts/ that stands in for a board, run for one
// caller: what it records, what passed between the door and the caller.
class StandIn {
 public:
  StandIn(const std::string& program, std::vector<std::string> args) {
    args.insert(args.end(), {"--port-file", (dir_ / "port").string(), "--record", (dir_ / "record").string(),
                             "--from-door", (dir_ / "from-door").string(), "--to-caller", (dir_ / "to-caller").string(),
                             "--door-log", (dir_ / "door-log").string()});
    e2e::DoorOptions o;
    o.binary = e2e::DoorBinary(program);
    o.args = std::move(args);
    o.cwd = dir_.path();
    o.line = e2e::LineKind::kNone;
    o.env = {{"DUDAZIR_CONSOLE", ""}};  // a board's environment names no console
    board_ = std::make_unique<e2e::DoorProcess>(o);
  }
  // The port the board takes its call on, once it listens.
  int Port() const {
    for (const long long start = NowMs(); NowMs() - start < kWaitMs; e2e::SleepMs(20))
      if (const std::string p = dir_.Read("port"); !p.empty()) return std::stoi(p);
    return -1;
  }
  std::string Record() const { return dir_.Read("record"); }
  // The record's line that starts with `start`, once it is there.
  std::string WaitForRecord(const std::string& start, int timeoutMs = kWaitMs) const {
    for (const long long since = NowMs();; e2e::SleepMs(20)) {
      std::istringstream in(Record());
      for (std::string line; std::getline(in, line);)
        if (line.starts_with(start)) return line;
      if (NowMs() - since > timeoutMs) return {};
    }
  }
  std::string FromDoor() const { return dir_.Read("from-door"); }
  std::string ToCaller() const { return dir_.Read("to-caller"); }
  // The door's standard error where the board keeps it, and the board's own.
  std::string DoorLog() const { return dir_.Read("door-log"); }
  std::string Log() const { return board_->Log(); }
  std::string Told() const { return "\nboard's record:\n" + Record() + "door's log:\n" + DoorLog(); }
  const fs::path& RunDir() const { return board_->RunDir(); }
  std::optional<int> WaitExit(int ms) { return board_->WaitExit(ms); }

 private:
  e2e::TempDir dir_;
  std::unique_ptr<e2e::DoorProcess> board_;
};

// "door ended 12 ms later: exit 0" -> 12; -1 when the line says no time.
long long MsIn(const std::string& line, const std::string& before) {
  const std::size_t at = line.find(before);
  return at == std::string::npos ? -1 : std::atoll(line.c_str() + at + before.size());
}

std::size_t Count(std::string_view text, std::string_view what) {
  std::size_t n = 0;
  for (std::size_t at = text.find(what); at != std::string_view::npos; at = text.find(what, at + what.size())) ++n;
  return n;
}

// The caller's terminal: a UTF-8 one, or a code page 437 one (a BBS
// terminal program, which tells the board it is "ansi").
enum class Terminal { kUtf8, kCp437 };

std::string ClientFor(Terminal t) {
  const std::string telnet = "telnet 127.0.0.1 %PORT%";
  return t == Terminal::kUtf8 ? telnet : e2e::DoorBinary("cp437_terminal") + " " + telnet;
}

// A line of the news as it first reached the door's line: the colours each
// of its four drawings began with.
std::vector<std::string> FadeColours(const std::string& fromDoor, const std::string& text) {
  std::vector<std::string> colours;
  for (std::size_t at = fromDoor.find(text); at != std::string::npos; at = fromDoor.find(text, at + 1)) {
    const std::size_t sgr = fromDoor.rfind("\x1b[", at);
    const std::size_t end = fromDoor.find('m', sgr);
    if (sgr == std::string::npos || end == std::string::npos || end > at) continue;
    // Only an SGR right after the line's cursor move (CUP or HVP) belongs to this drawing.
    if (sgr > 0 && (fromDoor[sgr - 1] == 'H' || fromDoor[sgr - 1] == 'f'))
      colours.push_back(fromDoor.substr(sgr + 2, end - sgr - 2));
  }
  return colours;
}

// What the door sent before its first clear is nothing the caller keeps on
// the screen: at most the character-set question and its erasing (cursor
// reports asked, a probe character, cursor moves and blanks).
std::string StrayBytesBeforeTheClear(const std::string& fromDoor) {
  std::string before = fromDoor.substr(0, fromDoor.find("\x1b[2J"));
  ReplaceAll(before, "\x1b[6n\xC3\xA9\x1b[6n", "");
  std::string stray;
  for (std::size_t i = 0; i < before.size(); ++i) {
    if (before[i] == '\x1b' && i + 1 < before.size() && before[i + 1] == '[') {
      std::size_t j = i + 2;
      while (j < before.size() && (std::isdigit(static_cast<unsigned char>(before[j])) || before[j] == ';')) ++j;
      if (j < before.size() && (before[j] == 'H' || before[j] == 'm')) {
        i = j;
        continue;
      }
    }
    if (before[i] != ' ' && before[i] != '\b' && before[i] != '\r') stray += before[i];
  }
  return stray;
}

// The caller's view of a board: the menu's prompt, picking the door.
void PickTheDoor(PaneCaller& caller) {
  ASSERT_TRUE(caller.Shows("Command:", kWaitMs)) << caller.Screen();
  caller.Type("mox");
  caller.PressEnter();
}

// The header's frame and colours on the caller's screen: bright cyan box
// drawing on black, the title bold white on cyan.
void ExpectTheHeader(const e2e::TmuxConsole& pane, const std::string& boardName) {
  ASSERT_TRUE(pane.WaitForText("the daily news of " + boardName, kWaitMs)) << "the board's name from door32.sys";
  const auto cells = pane.Cells();
  const e2e::ConsoleCell& corner = cells[0][1];
  EXPECT_EQ(corner.glyph, "\u2554");
  EXPECT_EQ(cells[0][2].glyph, "\u2550");
  EXPECT_TRUE((corner.fg == 6 && corner.bold) || corner.fg == 14) << corner.fg;
  EXPECT_TRUE(corner.bg == 0 || corner.bg == -1) << corner.bg;
  const e2e::ConsoleCell& title = cells[1][4];  // the M of "M O X"
  EXPECT_EQ(title.glyph, "M");
  EXPECT_TRUE((title.fg == 7 && title.bold) || title.fg == 15) << title.fg;
  EXPECT_EQ(title.bg, 6);
}

// A board's scratch tree with the door's news (a line with a 255 in it, the
// code page 437 no-break space, which telnet must carry as data) and prompts.
void InstallNews(const Board& board, const std::string& doorDir) {
  InstallNewsAndPrompts(board.Path(doorDir));
  std::string news = board.Read(doorDir + "/news/moxnews.txt");
  ReplaceAll(news, "takes only a couple of them.", "takes only a couple\xFFof them.");
  board.Write(doorDir + "/news/moxnews.txt", news);
}
constexpr const char* kFadedLine = "takes only a couple\xFFof them.";

struct BoardCase {
  const char* name;
  Terminal terminal;
  const char* translate;  // Synchronet's Translate Character Set
  const char* example;    // ENiGMA½: the menu file in examples/hosts/
  const char* commType;   // ENiGMA½: what its door32.sys says
};

void PrintTo(const BoardCase& c, std::ostream* os) { *os << c.name; }

// dudazir-console lists the node and attaches to it while the door runs.
void ExpectTheConsoleSeesTheNode(const fs::path& runDir, int node, const std::string& callerName) {
  e2e::TmuxConsole list;
  list.Run(e2e::ConsoleBinary(), {{"DUDAZIR_RUN_DIR", runDir.string()}});
  EXPECT_TRUE(list.WaitForText(std::to_string(node) + " " + callerName, kWaitMs)) << list.Row(1);
  EXPECT_TRUE(list.WaitForText("moxnews", 0));
  e2e::TmuxConsole console;
  console.Run(e2e::ConsoleBinary() + " " + std::to_string(node),
              {{"DUDAZIR_RUN_DIR", runDir.string()}, {"TERM", console.Term()}});
  EXPECT_TRUE(console.WaitForText("M O X   N E W S", kWaitMs));
  EXPECT_TRUE(console.WaitForText("Baud:115200", kWaitMs)) << "the whole speed: " << console.Row(24);
  console.SendKeys({"C-]"});  // detached, the node runs on
}

// The whole door: header, fades, the pages turned with Enter, the closing,
// back at the board's menu.
void ThroughTheDoor(PaneCaller& caller, const e2e::TmuxConsole& pane, StandIn& board, const std::string& firstName,
                    const std::string& boardName) {
  ASSERT_TRUE(caller.Shows("Good day, " + firstName + ", and welcome to the news.", kWaitMs))
      << caller.Screen() << board.Told();
  ASSERT_NO_FATAL_FAILURE(ExpectTheHeader(pane, boardName));
  ASSERT_TRUE(TurnPage(caller)) << caller.Screen();
  const std::vector<std::string> fades = FadeColours(board.FromDoor(), "only a couple");
  EXPECT_EQ(fades, (std::vector<std::string>{"1;30", "0;37", "1;37"})) << "dark grey, grey, white";
  for (int page = 0; page < 10 && !caller.Shows("MOX News Bulletin, 0.02", 1000); ++page) caller.PressEnter();
  EXPECT_TRUE(caller.Shows("That was the news.", kWaitMs)) << caller.Screen();
  EXPECT_TRUE(pane.Row(0).find("MOX News Bulletin, 0.02") == 0) << "the closing at the top: " << caller.Screen();
  EXPECT_TRUE(caller.Shows("Back at the", kWaitMs)) << caller.Screen();
  EXPECT_NE(board.WaitForRecord("door ended "), "") << board.Told();
  EXPECT_NE(board.WaitForRecord("door ended ").find(": exit 0"), std::string::npos) << board.Told();
}

// The guide shows the io: stdio menu file whole, and of the io: socket one
// the lines that differ from it.
void ExpectTheGuideShowsTheMenuFile(const std::string& entry) {
  const std::string stdio = SourceText("examples/hosts/enigma-moxnews.hjson");
  ExpectTheGuideShows(stdio);
  std::istringstream a(stdio), b(entry);
  for (std::string x, y; std::getline(a, x) && std::getline(b, y);)
    if (x != y && !y.starts_with("//")) ExpectTheGuideShows(y);
}

// Synchronet's stand-in for node 3, its online program the guide's fields
// (Command Line, Start-up Directory), with the stand-in's options added.
std::unique_ptr<StandIn> StartSynchronet(const Board& board, std::vector<std::string> more = {}) {
  const std::string command = GuideField("Synchronet", "Command Line");
  EXPECT_NE(command, "");
  InstallNews(board, "/sbbs/xtrn/moxnews");
  fs::create_directories(board.Path("/sbbs/node3"));
  std::vector<std::string> args = {"--command",     board.Local(command),
                                   "--startup-dir", board.Path(GuideField("Synchronet", "Start-up Directory")),
                                   "--node-dir",    board.Path("/sbbs/node3"),
                                   "--node",        "3"};
  args.insert(args.end(), more.begin(), more.end());
  return std::make_unique<StandIn>("synchronet_host", args);
}

// ENiGMA½'s stand-in for the board "Nightfall BBS", a menu file as its doors
// menu, with the stand-in's options added.
constexpr const char* kEnigmaBoard = "Nightfall BBS";
constexpr const char* kEnigmaRunDir = "/home/bbs/enigma-bbs/run/moxnews";  // the entries' DUDAZIR_RUN_DIR
std::unique_ptr<StandIn> StartEnigma(const Board& board, const std::string& menuFile,
                                     std::vector<std::string> more = {}) {
  InstallNews(board, "/home/bbs/enigma-bbs/doors/moxnews");
  board.Write("/home/bbs/enigma-bbs/config/menus/nightfall_bbs-doors.hjson", board.Local(menuFile));
  std::vector<std::string> args = {"--board", board.Path("/home/bbs/enigma-bbs"), "--name", kEnigmaBoard};
  args.insert(args.end(), more.begin(), more.end());
  return std::make_unique<StandIn>("enigma_host", args);
}

// Either board for one caller: Synchronet's when menuFile is empty, else
// ENiGMA½'s with that menu file; where its node's console socket is.
struct StartedBoard {
  std::unique_ptr<StandIn> host;
  fs::path socket;
  std::string greeting;
};
StartedBoard StartEither(const Board& board, const std::string& menuFile, std::vector<std::string> more = {}) {
  StartedBoard b;
  if (menuFile.empty()) {
    b.host = StartSynchronet(board, std::move(more));
    b.socket = b.host->RunDir() / "node3.sock";  // the door inherits the board's run dir
    b.greeting = "Good day, Ada";
  } else {
    b.host = StartEnigma(board, menuFile, std::move(more));
    b.socket = board.Path(kEnigmaRunDir) / "node1.sock";
    b.greeting = "Good day, Eve";
  }
  return b;
}
std::vector<std::string> BoardRoots(const std::string& menuFile) { return {menuFile.empty() ? "/sbbs" : "/home/bbs"}; }

class BoardE2eTest : public HostsE2eTest, public ::testing::WithParamInterface<BoardCase> {};

// Synchronet: the Command Line field of the guide's table, one end of a
// socket pair, telnet spoken by the board, the door's 255 escaped by it,
// translated or not.
class SynchronetE2eTest : public BoardE2eTest {};

TEST_P(SynchronetE2eTest, ACallerGoesThroughTheDoorAndIsBackAtTheBoard) {
  const BoardCase& c = GetParam();
  Board board({"/sbbs"});
  const auto host = StartSynchronet(board, {"--translate", c.translate});
  e2e::TmuxConsole pane(e2e::CallerPaneCommand(ClientFor(c.terminal), host->Port()));
  PaneCaller caller(pane, true);
  ASSERT_NO_FATAL_FAILURE(PickTheDoor(caller));
  ASSERT_TRUE(caller.Shows("Good day, Ada", kWaitMs)) << caller.Screen() << host->Told();
  ExpectTheConsoleSeesTheNode(host->RunDir(), 3, "Ada Lindqvist");
  ASSERT_NO_FATAL_FAILURE(ThroughTheDoor(caller, pane, *host, "Ada", "Synchronet 3.20"));

  // No telnet of the door's own on the relay: nothing of a negotiation
  // before the first clear, and the 255 once, for the board to escape.
  const std::string fromDoor = host->FromDoor(), toCaller = host->ToCaller();
  EXPECT_EQ(StrayBytesBeforeTheClear(fromDoor), "");
  const bool translated = std::string(c.translate) == "yes" && c.terminal == Terminal::kUtf8;
  const bool doorSendsUtf8 = std::string(c.translate) == "no" && c.terminal == Terminal::kUtf8;
  if (doorSendsUtf8) {
    EXPECT_EQ(Count(fromDoor, "\xFF"), 0u);
    EXPECT_NE(fromDoor.find("\xE2\x95\x94\xE2\x95\x90"), std::string::npos) << "the door's own UTF-8";
  } else {
    EXPECT_EQ(Count(fromDoor, "\xFF"), Count(fromDoor, kFadedLine)) << "a 255 for every drawing, none doubled";
    EXPECT_NE(fromDoor.find("\xC9\xCD\xCD"), std::string::npos) << "code page 437";
  }
  EXPECT_EQ(Count(toCaller, "\xFF\xFF"), translated || doorSendsUtf8 ? 0u : Count(fromDoor, "\xFF"));
  // Nothing left behind: the node's console socket went with the door, the
  // drop file is the board's.
  EXPECT_FALSE(fs::exists(host->RunDir() / "node3.sock"));
  EXPECT_EQ(board.Entries("/sbbs/node3"), std::vector<std::string>{"DOOR32.SYS"});
  EXPECT_EQ(host->DoorLog(), "") << "nothing said on a session that went well";
}

INSTANTIATE_TEST_SUITE_P(Callers, SynchronetE2eTest,
                         ::testing::Values(BoardCase{"Utf8Translated", Terminal::kUtf8, "yes", nullptr, nullptr},
                                           BoardCase{"Utf8Untranslated", Terminal::kUtf8, "no", nullptr, nullptr},
                                           BoardCase{"Cp437", Terminal::kCp437, "yes", nullptr, nullptr}),
                         [](const auto& info) { return std::string(info.param.name); });

// ENiGMA½: the menu file of examples/hosts/ as the board's doors menu, the
// door on a pty the board relays (io: stdio) or connecting to the board
// (io: socket), the board converting code page 437 for a UTF-8 caller.
class EnigmaE2eTest : public BoardE2eTest {};

TEST_P(EnigmaE2eTest, ACallerGoesThroughTheDoorAndIsBackAtTheBoard) {
  const BoardCase& c = GetParam();
  const std::string entry = SourceText(std::string("examples/hosts/") + c.example);
  ExpectTheGuideShowsTheMenuFile(entry);
  Board board({"/home/bbs"});
  const auto host = StartEnigma(board, entry, {"--comm-type", c.commType});
  e2e::TmuxConsole pane(e2e::CallerPaneCommand(ClientFor(c.terminal), host->Port()));
  PaneCaller caller(pane, true);
  ASSERT_NO_FATAL_FAILURE(PickTheDoor(caller));
  ASSERT_TRUE(caller.Shows("Good day, Eve", kWaitMs)) << caller.Screen() << host->Told();
  ExpectTheConsoleSeesTheNode(board.Path(kEnigmaRunDir), 1, "Eve Nakamura");
  ASSERT_NO_FATAL_FAILURE(ThroughTheDoor(caller, pane, *host, "Eve", kEnigmaBoard));

  // The door sends code page 437 (encoding: cp437); the board converts it
  // for a UTF-8 caller and passes it on, 255 escaped, to a CP437 one.
  const std::string fromDoor = host->FromDoor(), toCaller = host->ToCaller();
  EXPECT_EQ(StrayBytesBeforeTheClear(fromDoor), "");
  EXPECT_NE(fromDoor.find("\xC9\xCD\xCD"), std::string::npos);
  EXPECT_EQ(Count(fromDoor, "\xFF"), Count(fromDoor, kFadedLine));
  if (c.terminal == Terminal::kUtf8) {
    EXPECT_NE(toCaller.find("\xE2\x95\x94\xE2\x95\x90"), std::string::npos);
    EXPECT_EQ(Count(toCaller, "\xFF"), 0u);
  } else {
    EXPECT_EQ(Count(toCaller, "\xFF\xFF"), Count(fromDoor, "\xFF"));
  }
  EXPECT_EQ(toCaller.find("\x1b[?1049h"), std::string::npos) << "no sysop's screen drawn on the board's pty";
  EXPECT_FALSE(fs::exists(board.Path(kEnigmaRunDir) / "node1.sock"));
  EXPECT_EQ(board.Entries("/home/bbs/enigma-bbs/drop/node1"), std::vector<std::string>{"door32.sys"});
}

INSTANTIATE_TEST_SUITE_P(
    Callers, EnigmaE2eTest,
    ::testing::Values(BoardCase{"StdioUtf8", Terminal::kUtf8, nullptr, "enigma-moxnews.hjson", "2"},
                      BoardCase{"StdioCp437", Terminal::kCp437, nullptr, "enigma-moxnews.hjson", "2"},
                      BoardCase{"StdioCommType0", Terminal::kUtf8, nullptr, "enigma-moxnews.hjson", "0"},
                      BoardCase{"SocketUtf8", Terminal::kUtf8, nullptr, "enigma-moxnews-socket.hjson", "2"},
                      BoardCase{"SocketCp437", Terminal::kCp437, nullptr, "enigma-moxnews-socket.hjson", "2"}),
    [](const auto& info) { return std::string(info.param.name); });

// The caller hangs up mid-door: the board kills the door (ENiGMA½) or only
// closes the relay (Synchronet), and the door is gone within a second,
// taking its console socket with it.
TEST_F(HostsE2eTest, ACallerWhoHangsUpMidDoorTakesTheDoorWithHimWithinASecond) {
  const struct {
    const char* name;
    std::string menuFile;  // empty: Synchronet
  } cases[] = {
      {"Synchronet", ""},
      {"ENiGMA io: stdio", SourceText("examples/hosts/enigma-moxnews.hjson")},
      {"ENiGMA io: socket", SourceText("examples/hosts/enigma-moxnews-socket.hjson")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Board board(BoardRoots(c.menuFile));
    const StartedBoard started = StartEither(board, c.menuFile);
    const auto& host = started.host;
    const fs::path& socket = started.socket;
    e2e::TmuxConsole pane(e2e::CallerPaneCommand(ClientFor(Terminal::kUtf8), host->Port()));
    PaneCaller caller(pane, true);
    ASSERT_NO_FATAL_FAILURE(PickTheDoor(caller));
    ASSERT_TRUE(caller.Shows(started.greeting, kWaitMs)) << caller.Screen() << host->Told();
    EXPECT_TRUE(fs::exists(socket));
    caller.Leave();
    const std::string ended = host->WaitForRecord("caller left; door ended ");
    ASSERT_NE(ended, "") << host->Told();
    EXPECT_NE(ended.find(": exit 0"), std::string::npos) << ended;
    const long long ms = MsIn(ended, "door ended ");
    EXPECT_GE(ms, 0) << ended;
    EXPECT_LT(ms, 1000) << ended;
    EXPECT_FALSE(fs::exists(socket)) << "the node's console went with the door";
    EXPECT_EQ(host->WaitExit(kWaitMs), 0) << host->Log();
  }
}

// A board that says "local" (comm type 0) but runs the door on a pty it
// relays to its caller, with no switch naming the line: the caller is on
// that pty, so it is the door's line and never the sysop's screen and keys.
// Alt-J from the caller's keyboard starts no shell; the door runs on as a
// door for him.
TEST_F(HostsE2eTest, ALocalLookingDoorOnTheBoardsPtyGivesTheCallerNoSysopKeys) {
  std::string noSwitch = SourceText("examples/hosts/enigma-moxnews.hjson");
  ReplaceAll(noSwitch, "                \"DUDAZIR_LINE1=stdio\"\n", "");
  ReplaceAll(noSwitch, "                \"/P1\"\n", "");
  Board board({"/home/bbs"});
  const auto host = StartEnigma(board, noSwitch, {"--comm-type", "0"});
  e2e::TmuxConsole pane(e2e::CallerPaneCommand(ClientFor(Terminal::kUtf8), host->Port()));
  PaneCaller caller(pane, true);
  ASSERT_NO_FATAL_FAILURE(PickTheDoor(caller));
  ASSERT_TRUE(caller.Shows("Good day, Eve", kWaitMs)) << caller.Screen() << host->Told();
  pane.SendKeys({"M-j"});
  caller.Type("echo SHELL-$((6*7))");  // for the shell, had one started; keys the prompt ignores
  ASSERT_TRUE(TurnPage(caller)) << caller.Screen();
  EXPECT_EQ(host->FromDoor().find("SYSOP HAS SHELLED"), std::string::npos) << "the hot keys' shell started";
  EXPECT_EQ(host->FromDoor().find("\x1b[?1049h"), std::string::npos) << "the sysop's screen drawn on the board's pty";
  caller.Leave();
  EXPECT_NE(host->WaitForRecord("caller left; door ended "), "") << host->Told();
}

// Boards that hand the door a line it cannot use, or take it away: each ends
// the door cleanly (exit code 0, the caller back at the board, no console
// socket left), with a clear message where the sysop looks when there is
// something to say.
TEST_F(HostsE2eTest, ABoardThatHandsTheDoorABadLineGetsAClearMessageOrACleanEnd) {
  const std::string stdioEntry = SourceText("examples/hosts/enigma-moxnews.hjson");
  std::string noSwitch = stdioEntry;  // the entry as it was before /P1 and DUDAZIR_LINE1=stdio
  ReplaceAll(noSwitch, "                \"DUDAZIR_LINE1=stdio\"\n", "");
  ReplaceAll(noSwitch, "                \"/P1\"\n", "");
  std::string refused = SourceText("examples/hosts/enigma-moxnews-socket.hjson");
  ReplaceAll(refused, "tcp:127.0.0.1:{srvPort}", "tcp:127.0.0.1:1");
  struct Case {
    const char* name;
    std::string menuFile;           // ENiGMA½'s; empty: Synchronet
    std::vector<std::string> more;  // the stand-in's own options
    std::vector<std::string> said;  // in the door's log (Synchronet's, io: socket) or on the caller's screen
    bool onTheCallersScreen;
    const char* ended;  // the record's line
    int withinMs;       // of the door's start, or of the relay's closing
  };
  const Case cases[] = {
      {"Synchronet: a drop file naming a closed descriptor",
       {},
       {"--handle", "closed"},
       {"Error initing fossil: the caller's line for port 1 (the drop file's socket:250) cannot be opened: "
        "descriptor 250 is not open"},
       false,
       "door ended ",
       3000},
      {"Synchronet: the relay closed mid-screen",
       {},
       {"--close-after", "3000"},
       {},
       false,
       "relay closed mid-screen; door ended ",
       1000},
      {"ENiGMA io: socket: a listener that accepts and closes at once",
       SourceText("examples/hosts/enigma-moxnews-socket.hjson"),
       {"--accept-and-close", "yes"},
       {},
       false,
       "door ended ",
       3000},
      {"ENiGMA io: socket: the entry names a port nobody listens on",
       refused,
       {},
       {"(DUDAZIR_LINE1=tcp:127.0.0.1:1) cannot be opened: connecting to 127.0.0.1 port 1: connection refused"},
       false,
       "door ended ",
       3000},
      {"ENiGMA io: stdio: handle -1 and no switch naming the line",
       noSwitch,
       {},
       {"door32.sys names no line the door has", "comm type 2, handle -1",
        "under io: stdio hosts add /P1 and DUDAZIR_LINE1=stdio"},
       true,
       "door ended ",
       3000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Board board(BoardRoots(c.menuFile));
    const StartedBoard started = StartEither(board, c.menuFile, c.more);
    const auto& host = started.host;
    e2e::TmuxConsole pane(e2e::CallerPaneCommand(ClientFor(Terminal::kUtf8), host->Port()));
    PaneCaller caller(pane, true);
    ASSERT_NO_FATAL_FAILURE(PickTheDoor(caller));
    const std::string ended = host->WaitForRecord(c.ended);
    ASSERT_NE(ended, "") << host->Told() << caller.Screen();
    EXPECT_NE(ended.find(": exit 0"), std::string::npos) << ended;
    EXPECT_LT(MsIn(ended, c.ended), c.withinMs) << ended;
    EXPECT_TRUE(caller.Shows("Back at the", kWaitMs)) << caller.Screen();
    for (const std::string& part : c.said) {
      SCOPED_TRACE(part);
      if (c.onTheCallersScreen)
        EXPECT_NE(host->ToCaller().find(part), std::string::npos) << caller.Screen();
      else
        EXPECT_NE(host->DoorLog().find(part), std::string::npos) << host->Told();
    }
    if (c.said.empty()) {
      EXPECT_EQ(host->DoorLog(), "") << "a caller gone is nothing to report";
    }
    EXPECT_EQ(host->ToCaller().find("\x1b[?1049h"), std::string::npos) << "no sysop's screen on the caller's";
    std::vector<std::string> left;
    if (const fs::path runDir = started.socket.parent_path(); fs::exists(runDir))
      for (const auto& e : fs::directory_iterator(runDir)) left.push_back(e.path().filename().string());
    EXPECT_TRUE(left.empty()) << left.front();
    caller.Type("q");
    caller.PressEnter();
    EXPECT_EQ(host->WaitExit(kWaitMs), 0) << host->Log();
  }
}

}  // namespace

}  // namespace dudazir
