// Many nodes of one board at once, each a real viewer on its own socket
// line, all writing their node activity files into one shared directory:
// every node waits at its page prompt, answers its caller's Enter with its
// own next page, and ends normally with its own files intact.
//
// MANY_NODES says how many (default a few), MANY_NODES_WAIT_S how long they
// wait together at the prompt; the figures printed (CPU of the waiting
// nodes, peak memory, start-up and key answer times) are what
// bench/many_nodes.sh and bench/startup_memory.sh report.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/viewer_rig.h"

namespace dudazir {

namespace {

using e2e::DoorProcess;
using e2e::NowMs;

int EnvInt(const char* name, int fallback) {
  const char* v = std::getenv(name);
  return v && *v ? std::atoi(v) : fallback;
}

// CPU time of a process in seconds; -1 when it is gone. schedstat counts
// nanoseconds: a waiting node spends less than a clock tick in many seconds,
// which utime and stime would round away.
double CpuSeconds(pid_t pid) {
  std::ifstream sched("/proc/" + std::to_string(pid) + "/schedstat");
  long long ns = -1;
  if (sched >> ns) return static_cast<double>(ns) / 1e9;
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(in)), {});
  const auto close = text.rfind(')');
  if (close == std::string::npos) return -1;
  std::istringstream rest(text.substr(close + 2));
  std::string field;
  long long utime = 0, stime = 0;
  for (int i = 3; rest >> field; ++i) {
    if (i == 14) utime = std::atoll(field.c_str());
    if (i == 15) {
      stime = std::atoll(field.c_str());
      break;
    }
  }
  return static_cast<double>(utime + stime) / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

// A "VmHWM:" style line of /proc/<pid>/status, in kB; -1 when missing.
long long StatusKb(pid_t pid, const std::string& key) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(in, line);)
    if (line.rfind(key, 0) == 0) return std::atoll(line.c_str() + key.size());
  return -1;
}

// Waits (spinning briefly) until the caller's bytes after `from` hold needle;
// the milliseconds it took, or -1.
double MsUntil(const DoorProcess& door, const std::string& needle, std::size_t from, int timeoutMs) {
  const auto start = std::chrono::steady_clock::now();
  for (;;) {
    if (door.CallerBytes().find(needle, from) != std::string::npos)
      return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    if (std::chrono::steady_clock::now() - start > std::chrono::milliseconds(timeoutMs)) return -1;
    ::usleep(100);
  }
}

double Percentile(std::vector<double> v, double p) {
  if (v.empty()) return -1;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, static_cast<std::size_t>(p * static_cast<double>(v.size())))];
}

struct Node {
  std::unique_ptr<e2e::ViewerRig> rig;
  std::unique_ptr<DoorProcess> door;
  double startupMs = -1;
};

// From the start of the process to the first byte its caller gets; -1 when
// none came within 20 s or it ended first.
double MsToFirstByte(const DoorProcess& door, std::chrono::steady_clock::time_point start) {
  while (door.CallerBytes().empty()) {
    if (door.Ended() || std::chrono::steady_clock::now() - start > std::chrono::seconds(20))
      return door.CallerBytes().empty() ? -1 : 0;
    ::usleep(100);
  }
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// The floor of that figure: `cat` of a screen file, started and watched the
// same way on the same kind of line, a program that does nothing else.
double CatMsToFirstByte(const e2e::TempDir& dir) {
  e2e::DoorOptions o;
  o.binary = "/bin/cat";
  o.args = {(dir / "screen.ans").string()};
  o.cwd = dir.path();
  o.lineOnStdout = true;
  const auto start = std::chrono::steady_clock::now();
  DoorProcess cat(o);
  const double ms = MsToFirstByte(cat, start);
  cat.WaitExit(5000);
  return ms;
}

TEST(ManyNodesTest, AllNodesWaitAtThePromptAndAnswerTheirOwnCaller) {
  const int count = EnvInt("MANY_NODES", 6);
  const int waitS = EnvInt("MANY_NODES_WAIT_S", 1);
  e2e::TempDir shared;  // every node's USERDOES.n
  e2e::NewsSetup news;
  news.stepDelay = 1;
  news.pages = 4;
  news.linesPerPage = 2;
  std::vector<Node> nodes(static_cast<std::size_t>(count));
  e2e::TempDir floorDir;
  floorDir.Write("screen.ans", "\x1b[2J\x1b[1;1HHDR-MARK\r\n");
  std::vector<double> catStartups;
  for (int i = 0; i < count; ++i) {
    e2e::HostSetup host;
    host.userName = "Caller " + std::to_string(i + 1);
    host.userdoesDir = shared.path().string();
    auto& n = nodes[static_cast<std::size_t>(i)];
    n.rig = std::make_unique<e2e::ViewerRig>(i + 1, news, host);
    // The floor beside each node, so that both meet the same load.
    catStartups.push_back(CatMsToFirstByte(floorDir));
    const auto start = std::chrono::steady_clock::now();
    n.door = std::make_unique<DoorProcess>(n.rig->Options());
    n.startupMs = MsToFirstByte(*n.door, start);
  }
  for (int i = 0; i < count; ++i) {
    SCOPED_TRACE("node " + std::to_string(i + 1));
    ASSERT_TRUE(e2e::WaitForCallerWhileRunning(*nodes[static_cast<std::size_t>(i)].door, e2e::kFrameMarker, 30000))
        << e2e::EndNote(*nodes[static_cast<std::size_t>(i)].door);
  }

  // All of them waiting at the prompt together.
  std::vector<double> before;
  for (auto& n : nodes) before.push_back(CpuSeconds(n.door->Pid()));
  const long long windowStart = NowMs();
  e2e::SleepMs(waitS * 1000);
  const double window = static_cast<double>(NowMs() - windowStart) / 1000.0;
  double cpu = 0;
  std::vector<double> rssKb;
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    cpu += CpuSeconds(nodes[i].door->Pid()) - before[i];
    rssKb.push_back(static_cast<double>(StatusKb(nodes[i].door->Pid(), "VmHWM:")));
  }

  // Each caller presses Enter at each page prompt: the answer is the next page.
  std::vector<double> answers;
  for (int page = 2; page <= news.pages; ++page) {
    for (int i = 0; i < count; ++i) {
      SCOPED_TRACE("node " + std::to_string(i + 1) + ", page " + std::to_string(page));
      auto& door = *nodes[static_cast<std::size_t>(i)].door;
      const std::size_t from = door.CallerBytes().size();
      door.Send("\r");
      const double ms = MsUntil(door, e2e::kHeaderMarker, from, 10000);
      ASSERT_GE(ms, 0) << "no next page after Enter" << e2e::EndNote(door);
      answers.push_back(ms);
      // This node's own page, not another's.
      ASSERT_TRUE(door.WaitForCaller(e2e::LineMarker(page, 1), 10000, from));
      ASSERT_TRUE(
          door.WaitForCaller(e2e::kFrameMarker, 10000, door.CallerBytes().find(e2e::LineMarker(page, 1), from)));
    }
  }
  // The last Enter: the closing title, and a normal end.
  for (auto& n : nodes) n.door->Send("\r");
  for (int i = 0; i < count; ++i) {
    SCOPED_TRACE("node " + std::to_string(i + 1));
    auto& n = nodes[static_cast<std::size_t>(i)];
    const auto ended = e2e::WaitEnded(*n.door, NowMs(), 20000);
    ASSERT_TRUE(ended.has_value()) << "still running 20 s after the last Enter";
    EXPECT_EQ(ended->code, 0);
    EXPECT_NE(n.door->CallerBytes().find("MOX News Bulletin, 0.02"), std::string::npos);
    const auto rec = n.rig->Record();
    ASSERT_TRUE(rec.has_value());
    EXPECT_EQ(rec->Str(ExitInfo::user_name), "Caller " + std::to_string(i + 1));
    // The normal end leaves the node's activity line as the viewer wrote it.
    EXPECT_EQ(shared.Read("USERDOES." + std::to_string(i + 1)), "Zelkor: Viewing Mox News 0.02\r\n");
  }

  std::vector<double> startups;
  for (const auto& n : nodes) startups.push_back(n.startupMs);
  std::printf("\nfigures: %d nodes waiting at the page prompt for %.1f s\n", count, window);
  std::printf("figures: CPU of all nodes together  %.4f s per s (%.2f%% of one core; %.4f%% per node)\n", cpu / window,
              100.0 * cpu / window, 100.0 * cpu / window / count);
  std::printf("figures: peak RSS per node (VmHWM)  median %.0f kB, max %.0f kB\n", Percentile(rssKb, 0.5),
              Percentile(rssKb, 1.0));
  const double startupMedian = Percentile(startups, 0.5), catMedian = Percentile(catStartups, 0.5);
  std::printf("figures: start-up to first byte     median %.2f ms, max %.2f ms\n", startupMedian,
              Percentile(startups, 1.0));
  std::printf("figures: cat, exec to first byte    median %.2f ms (the floor); start-up / floor %.2f\n", catMedian,
              catMedian > 0 ? startupMedian / catMedian : -1.0);
  std::printf("figures: Enter to the next page     median %.2f ms, p99 %.2f ms, max %.2f ms (%zu keys)\n\n",
              Percentile(answers, 0.5), Percentile(answers, 0.99), Percentile(answers, 1.0), answers.size());
  std::fflush(stdout);
}

}  // namespace

}  // namespace dudazir
