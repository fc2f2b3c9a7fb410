// The files a Linux board runs the door with (examples/service/), run as the
// system runs them: the socket unit's front through systemd-socket-activate
// with the unit's own settings, a connection per caller; the front as the
// doors' own user, with and without the directories the guide hands it; the
// log's rotation by logrotate, which creates the log the door appends to.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/viewer_rig.h"
#include "support/e2e_harness.h"

namespace dudazir {

namespace {

namespace fs = std::filesystem;
using e2e::NowMs;

constexpr int kWaitMs = 15000;

using e2e::SourceText;

using e2e::ReplaceAll;

// The settings of a systemd unit file, "Key=value" by key; a key given
// twice keeps both values, in order.
std::multimap<std::string, std::string> UnitSettings(const std::string& relative) {
  std::multimap<std::string, std::string> settings;
  std::istringstream in(SourceText(relative));
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#' || line[0] == ';' || line[0] == '[') continue;
    const std::size_t eq = line.find('=');
    if (eq != std::string::npos) settings.emplace(line.substr(0, eq), line.substr(eq + 1));
  }
  return settings;
}

std::string Setting(const std::multimap<std::string, std::string>& unit, const std::string& key) {
  const auto it = unit.find(key);
  return it == unit.end() ? std::string() : it->second;
}

// A caller on a TCP connection: what it received, without the telnet
// commands, and what it sends.
class TcpCaller {
 public:
  explicit TcpCaller(int port) {
    const long long start = NowMs();
    while (NowMs() - start < kWaitMs) {
      fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
      sockaddr_in a{};
      a.sin_family = AF_INET;
      a.sin_port = htons(static_cast<std::uint16_t>(port));
      a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      if (::connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) return;
      ::close(fd_);
      fd_ = -1;
      e2e::SleepMs(50);  // the listener is not there yet
    }
  }
  ~TcpCaller() {
    if (fd_ >= 0) ::close(fd_);
  }
  bool Connected() const { return fd_ >= 0; }
  void Send(const std::string& bytes) const {
    if (::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL) < 0) return;
  }
  // Reads for at most ms; false once the far end has closed.
  bool Read(int ms) {
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, ms) <= 0) return true;
    char buf[4096];
    const ssize_t n = ::read(fd_, buf, sizeof buf);
    if (n <= 0) return false;
    got_.append(buf, static_cast<std::size_t>(n));
    return true;
  }
  // Presses Enter at every page prompt until the door closes the call.
  bool ReadsTheBulletinToItsEnd() {
    const long long start = NowMs();
    std::size_t prompts = 0;
    while (NowMs() - start < kWaitMs) {
      if (!Read(50)) return true;
      std::size_t seen = 0;
      for (std::size_t at = got_.find("\x1b[24;1f"); at != std::string::npos; at = got_.find("\x1b[24;1f", at + 1))
        ++seen;
      if (seen > prompts || got_.find("MOX News Bulletin") != std::string::npos) {
        prompts = seen;
        Send("\r\n");
      }
    }
    return false;
  }
  const std::string& Got() const { return got_; }

 private:
  int fd_ = -1;
  std::string got_;
};

class ServiceE2eTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* p : {"/usr/bin/systemd-socket-activate", "/usr/bin/flock"})
      if (!e2e::Installed(p)) GTEST_SKIP() << p << ": systemd and util-linux are installed by scripts/test.sh";
  }
  // /srv/moxnews as docs/hosts.md lays it out: the front, its settings,
  // the demo's news and prompts.
  fs::path Srv() const { return dir_.path() / "srv/moxnews"; }
  void InstallFront(const std::string& more = {}) const {
    fs::create_directories(Srv());
    fs::copy(fs::path(SOURCE_DIR) / "examples/hosts/moxnews-front", Srv() / "moxnews-front");
    fs::copy(fs::path(SOURCE_DIR) / "demo/news", Srv() / "news", fs::copy_options::recursive);
    fs::copy(fs::path(SOURCE_DIR) / "demo/prompts", Srv() / "prompts", fs::copy_options::recursive);
    std::ofstream(Srv() / "moxnews-front.conf")
        << "moxnews=" << e2e::DoorBinary("moxnews") << "\nnews=" << (Srv() / "news").string()
        << "\nprompts=" << (Srv() / "prompts").string() << "\nnodes=" << (Srv() / "nodes").string()
        << "\nrun_dir=" << (dir_.path() / "run").string() << "\nexport ASAN_OPTIONS=detect_leaks=0\n"
        << more;
  }
  e2e::TempDir dir_;
};

// moxnews.socket and moxnews@.service, as systemd runs them: a listener
// that accepts each connection (Accept=yes) and starts the service's
// command for it with the connection as standard input and output
// (--inetd), the unit's environment set. Two callers at once, each on a
// node of its own.
TEST_F(ServiceE2eTest, TheSocketUnitRunsTheFrontForEachCallerAsSystemdDoes) {
  const auto socket = UnitSettings("examples/service/moxnews.socket");
  const auto service = UnitSettings("examples/service/moxnews@.service");
  ASSERT_EQ(Setting(socket, "Accept"), "yes");
  ASSERT_EQ(Setting(socket, "ListenStream"), "2323");
  ASSERT_EQ(Setting(service, "StandardInput"), "socket");
  ASSERT_EQ(Setting(service, "StandardOutput"), "socket");
  EXPECT_EQ(Setting(service, "StandardError"), "journal") << "never the caller's connection";
  EXPECT_EQ(Setting(service, "User"), "bbs") << "the doors' own user, not root";
  const std::string exec = Setting(service, "ExecStart");
  ASSERT_EQ(exec, "/srv/moxnews/moxnews-front");

  InstallFront();
  e2e::DoorOptions o;
  o.binary = "/usr/bin/systemd-socket-activate";
  const int port = e2e::TcpListener().Port();
  o.args = {"--inetd", "--accept", "--listen=127.0.0.1:" + std::to_string(port)};
  for (auto [it, end] = service.equal_range("Environment"); it != end; ++it) {
    std::string value = it->second;
    ReplaceAll(value, "/srv/moxnews", Srv().string());
    o.args.push_back("--setenv=" + value);
  }
  o.args.push_back("--setenv=ASAN_OPTIONS=detect_leaks=0");
  std::string front = exec;
  ReplaceAll(front, "/srv/moxnews", Srv().string());
  o.args.push_back(front);
  o.cwd = dir_.path();
  o.line = e2e::LineKind::kNone;
  e2e::DoorProcess listener(o);

  TcpCaller first(port);
  ASSERT_TRUE(first.Connected()) << listener.Log();
  const long long start = NowMs();
  while (first.Got().find("welcome to the news") == std::string::npos && NowMs() - start < kWaitMs) first.Read(50);
  TcpCaller second(port);
  ASSERT_TRUE(second.Connected());
  EXPECT_TRUE(first.ReadsTheBulletinToItsEnd()) << first.Got() << listener.Log();
  EXPECT_TRUE(second.ReadsTheBulletinToItsEnd()) << second.Got() << listener.Log();
  for (const TcpCaller* c : {&first, &second}) {
    EXPECT_NE(c->Got().find("Good day, Guest, and welcome to the news."), std::string::npos) << c->Got();
    EXPECT_NE(c->Got().find("MOX News Bulletin, 0.02"), std::string::npos) << c->Got();
    EXPECT_NE(c->Got().find("\xff\xfb\x01"), std::string::npos) << "the door speaks telnet: IAC WILL ECHO";
  }
  for (const char* node : {"node1", "node2"}) {
    SCOPED_TRACE(node);
    std::ifstream drop(Srv() / "nodes" / node / "DOOR32.SYS");
    std::string comm;
    std::getline(drop, comm);
    EXPECT_EQ(comm, "2\r") << "a telnet socket";
  }
  EXPECT_FALSE(listener.Ended()) << "the listener waits for the next caller";
  listener.Signal(SIGTERM);
  EXPECT_TRUE(listener.WaitExit(kWaitMs).has_value());
}

// The front run as another user than the owner of /srv/moxnews (socat or a
// unit's User= as the doors' user): it names the directory it cannot make
// and the command that hands it over; once the sysop has run that command,
// the same call is served.
TEST_F(ServiceE2eTest, TheFrontAsTheDoorsUserNamesTheDirectoryItMustOwn) {
  if (::geteuid() != 0) GTEST_SKIP() << "runs the front as another user, which needs root";
  if (!e2e::Installed("/usr/bin/setpriv")) GTEST_SKIP() << "setpriv (util-linux) is needed";
  const passwd* nobody = ::getpwnam("nobody");
  ASSERT_NE(nobody, nullptr);
  InstallFront("run_dir=\n");  // the door's default, under /tmp, for its own user
  // Root's directories, as `mkdir -p /srv/moxnews` left them; the scratch
  // directory open to the doors' user on the way there.
  for (fs::path p = Srv(); p != dir_.path().parent_path(); p = p.parent_path()) ::chmod(p.c_str(), 0755);
  fs::permissions(Srv() / "moxnews-front", fs::perms(0755));
  // The door's files readable by the doors' user (the package installs them so).
  fs::permissions(fs::path(e2e::DoorBinary("moxnews")).parent_path(), fs::perms::others_exec, fs::perm_options::add);

  auto call = [&](const std::string& expectGreeting) {
    int sv[2];
    EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv), 0);
    e2e::DoorOptions o;
    o.binary = "/usr/bin/setpriv";
    o.args = {"--reuid=" + std::to_string(nobody->pw_uid),
              "--regid=" + std::to_string(nobody->pw_gid),
              "--clear-groups",
              "sh",
              "-c",
              "exec \"$0\" <&3 >&3 3>&-",
              (Srv() / "moxnews-front").string()};
    o.cwd = dir_.path();
    o.line = e2e::LineKind::kNone;
    o.inheritFd = sv[0];
    o.inheritAs = 3;
    o.env = {{"MOXNEWS_FRONT_CONF", (Srv() / "moxnews-front.conf").string()}, {"DUDAZIR_CONSOLE", ""}};
    e2e::DoorProcess front(o);
    std::string got;
    const long long start = NowMs();
    while (NowMs() - start < kWaitMs) {
      pollfd p{sv[1], POLLIN, 0};
      if (::poll(&p, 1, 50) > 0) {
        char buf[4096];
        const ssize_t n = ::read(sv[1], buf, sizeof buf);
        if (n <= 0) break;
        got.append(buf, static_cast<std::size_t>(n));
        if (!expectGreeting.empty() && got.find(expectGreeting) != std::string::npos) break;
      }
      if (expectGreeting.empty() && front.Ended()) break;
    }
    ::close(sv[1]);
    front.WaitExit(kWaitMs);
    return std::make_pair(got, front.Log());
  };

  const auto [refusedBytes, refusedLog] = call("");
  const std::string nodes = (Srv() / "nodes").string();
  EXPECT_NE(refusedLog.find("moxnews-front: " + nodes + " cannot be made or written by the doors' user nobody"),
            std::string::npos)
      << refusedLog;
  const std::string handOver = "install -d -o nobody " + nodes;
  ASSERT_NE(refusedLog.find(handOver), std::string::npos) << refusedLog;
  EXPECT_EQ(refusedLog.find("Permission denied"), std::string::npos) << "the front's own words, not mkdir's";

  ASSERT_EQ(std::system(handOver.c_str()), 0);
  const auto [servedBytes, servedLog] = call("welcome to the news");
  EXPECT_NE(servedBytes.find("welcome to the news"), std::string::npos) << servedLog;
}

// The rotation of the host's log as logrotate carries out the snippet: the
// old log moved aside, a new empty one made in its place (the door never
// makes it), which the door's next line goes into.
TEST_F(ServiceE2eTest, LogrotateMakesTheNewLogTheDoorAppendsTo) {
  if (!e2e::Installed("/usr/sbin/logrotate")) GTEST_SKIP() << "logrotate is installed by scripts/test.sh";
  std::string snippet = SourceText("examples/service/moxnews.logrotate");
  ASSERT_NE(snippet.find("\n    create "), std::string::npos) << "the door needs the new log made for it";
  const fs::path log = dir_.path() / "srv/bbs/RA/MOX.LOG";
  ReplaceAll(snippet, "/srv/bbs", (dir_.path() / "srv/bbs").string());
  ReplaceAll(snippet, "bbs bbs", "root root");  // the doors' user, here the test's
  fs::create_directories(log.parent_path());
  std::ofstream(log) << "> 01-Jan 00:00:00 RA01 an old line\r\n";
  std::ofstream(dir_.path() / "logrotate.conf") << snippet;
  ASSERT_EQ(std::system(("/usr/sbin/logrotate -f -s '" + (dir_.path() / "state").string() + "' '" +
                         (dir_.path() / "logrotate.conf").string() + "'")
                            .c_str()),
            0);
  EXPECT_TRUE(fs::exists(log.string() + ".1")) << "the old log moved aside";
  ASSERT_TRUE(fs::exists(log)) << "a new log for the door";
  EXPECT_EQ(fs::file_size(log), 0u);
  EXPECT_EQ(fs::status(log).permissions() & fs::perms::all, fs::perms(0640));

  // A door's session appends its lines to the new log.
  e2e::HostSetup setup;
  setup.logFile = log.string();
  const fs::path node = dir_.path() / "node1";
  e2e::WriteHostFiles(node, log.parent_path(), setup);
  std::ofstream(log, std::ios::trunc).close();  // as logrotate left it: WriteHostFiles made it afresh
  e2e::TmuxConsole console;
  e2e::DoorOptions o;
  o.binary = e2e::DoorBinary("moxnews");
  o.args = {"/L", "/T=" + (fs::path(SOURCE_DIR) / "demo/news").string()};
  o.cwd = node;
  o.line = e2e::LineKind::kNone;
  o.console = &console;
  o.env = {{"RA", log.parent_path().string()}, {"PROMPTS", (fs::path(SOURCE_DIR) / "demo/prompts").string()}};
  e2e::DoorProcess door(o);
  ASSERT_TRUE(console.WaitForText("welcome to the news", kWaitMs)) << door.Log();
  console.SendKeys({"M-e"});  // Alt-E: a line in the host's log
  const long long start = NowMs();
  while (fs::file_size(log) == 0 && NowMs() - start < kWaitMs) e2e::SleepMs(20);
  std::ifstream in(log);
  std::string line;
  std::getline(in, line);
  EXPECT_NE(line.find("RA00 MOX-DOOR :  sysop is editing user"), std::string::npos) << line;
  door.Signal(SIGTERM);
  door.WaitExit(kWaitMs);
}

}  // namespace

}  // namespace dudazir
