// One real viewer session laid out for the fault, bad-input and many-node
// tests: a run directory (the door's current directory, EXITINFO.BBS), the
// host's directory (CONFIG.RA and friends, USERDOES.n), a news directory and
// a prompt directory, with markers in every text so that a test can tell
// from the caller's bytes where the door is.
//
// The node activity file is made in advance and given a second name (a hard
// link) outside the host's directory: the door rewrites the file in place,
// so the second name still shows the last text written after the door has
// deleted the first.
#pragma once

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "support/e2e_harness.h"

namespace dudazir {

namespace e2e {

struct NewsSetup {
  int topRow = 3;
  int centreColumn = 40;
  int stepDelay = 2;  // hundredths; a line takes 4 x this + this squared
  int pages = 3;
  int linesPerPage = 3;
  int headerLines = 4;  // lines of moxnews.ans
  int promptSpeed = 4;  // header speed of the prompt file: a frame every (speed + 1) x 5 hundredths
  int promptFrames = 3;
  bool writeNewsFile = true;
};

// Marker texts the door sends.
inline std::string LineMarker(int page, int line) {
  return "LINE-" + std::to_string(page) + "-" + std::to_string(line);
}
inline constexpr const char* kHeaderMarker = "HDR-MARK";
inline constexpr const char* kFrameMarker = "PRESS-ENTER";
inline constexpr const char* kLostCarrierText = "MOX-DOOR, USER LOST CARRIER!";

inline long long NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}
inline void SleepMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

class ViewerRig {
 public:
  ViewerRig(int node, const NewsSetup& news = {}, const HostSetup& host = {}) : node_(node), host_(host) {
    std::filesystem::create_directories(Run());
    std::filesystem::create_directories(Ra());
    std::filesystem::create_directories(News());
    std::filesystem::create_directories(Prompts());
    WriteHostFiles(Run(), Ra(), host_);
    if (news.writeNewsFile) WriteNews(news);
    WritePrompt("ENTER1.ANS", news.promptSpeed, news.promptFrames);
    // The node activity file and its second name.
    dir_.Write("ra/USERDOES." + std::to_string(node_), "");
    std::filesystem::create_hard_link(Ra() / ("USERDOES." + std::to_string(node_)), dir_ / "node-activity-seen");
  }

  std::filesystem::path Run() const { return dir_ / "run"; }
  std::filesystem::path Ra() const { return dir_ / "ra"; }
  std::filesystem::path News() const { return dir_ / "news"; }
  std::filesystem::path Prompts() const { return dir_ / "prompts"; }
  const TempDir& Dir() const { return dir_; }
  int Node() const { return node_; }
  const HostSetup& Host() const { return host_; }

  void WriteNews(const NewsSetup& n) const {
    std::string text = std::to_string(n.topRow) + "\r\n" + std::to_string(n.centreColumn) + "\r\n" +
                       std::to_string(n.stepDelay) + "\r\n";
    for (int p = 1; p <= n.pages; ++p) {
      for (int l = 1; l <= n.linesPerPage; ++l) text += LineMarker(p, l) + " news of the day\r\n";
      if (p < n.pages) text += "~\r\n";
    }
    dir_.Write("news/moxnews.txt", text);
    std::string header = "\x1b[2J\x1b[1;1H" + std::string(kHeaderMarker) + "\r\n";
    for (int i = 1; i < n.headerLines; ++i) header += "\x1b[1;34m== header row " + std::to_string(i) + " ==\r\n";
    dir_.Write("news/moxnews.ans", header);
  }

  void WritePrompt(const std::string& name, int speed, int frames) const {
    std::string text = std::to_string(frames) + " Yes " + std::to_string(speed) + " 10\r\n";
    for (int f = 1; f <= frames; ++f)
      text += "\x1b[1;3" + std::to_string(f % 8) + "m" + kFrameMarker + "-" + std::to_string(f) + "\r\n";
    dir_.Write("prompts/" + name, text);
  }

  // A command interpreter for the sysop's shell hot key: it notes that it
  // started, then runs body (a shell script).
  std::string WriteShell(const std::string& body) const {
    const auto path = dir_ / "shell.sh";
    dir_.Write("shell.sh", "#!/bin/sh\necho started > '" + (dir_ / "child-started").string() + "'\n" + body + "\n");
    ::chmod(path.c_str(), 0755);
    return path.string();
  }
  bool ChildStarted() const { return dir_.Exists("child-started"); }

  std::vector<std::string> Args() const {
    return {"/B" + std::to_string(host_.baud), "/P1", "/N" + std::to_string(node_), "/T=" + News().string()};
  }
  DoorOptions Options(LineKind line = LineKind::kSocket, const TmuxConsole* console = nullptr) const {
    DoorOptions o;
    o.binary = DoorBinary("moxnews");
    o.args = Args();
    o.cwd = Run();
    o.line = line;
    o.console = console;
    o.env = {{"RA", Ra().string()}, {"PROMPTS", Prompts().string() + "/"}};
    return o;
  }

  bool NodeFileExists() const { return dir_.Exists("ra/USERDOES." + std::to_string(node_)); }
  // The last text the door wrote into the node activity file.
  std::string NodeActivitySeen() const { return dir_.Read("node-activity-seen"); }
  std::uintmax_t RecordFileSize() const {
    std::error_code ec;
    const auto n = std::filesystem::file_size(Run() / "EXITINFO.BBS", ec);
    return ec ? 0 : n;
  }
  std::optional<SessionRecord> Record() const { return ReadSessionRecordFile(Run() / "EXITINFO.BBS"); }

 private:
  TempDir dir_;
  int node_;
  HostSetup host_;
};

// Polls until the door ends; the time from `since` to the poll that saw the
// end, or nullopt when it still runs after timeoutMs.
struct Ended {
  int code;
  long long ms;
};
inline std::optional<Ended> WaitEnded(DoorProcess& door, long long since, int timeoutMs) {
  for (;;) {
    const long long seen = NowMs();
    if (const auto code = door.WaitExit(0)) return Ended{*code, seen - since};
    if (NowMs() - since > timeoutMs) return std::nullopt;
  }
}

// WaitForCaller that gives up as soon as the door has ended.
inline bool WaitForCallerWhileRunning(DoorProcess& door, std::string_view needle, int timeoutMs, std::size_t from = 0) {
  const long long start = NowMs();
  for (;;) {
    if (door.WaitForCaller(needle, 20, from)) return true;
    if (door.WaitExit(0)) return door.WaitForCaller(needle, 0, from);
    if (NowMs() - start > timeoutMs) return false;
  }
}

// ", the door ended with code N" once it has ended; empty while it runs.
inline std::string EndNote(DoorProcess& door) {
  const auto code = door.WaitExit(0);
  return code ? ", the door ended with code " + std::to_string(*code) : std::string();
}

}  // namespace e2e

}  // namespace dudazir
