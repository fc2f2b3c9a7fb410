// The caller goes away at a random moment of a real viewer session, or the
// BBS stops the node with a signal: every session must end by the
// carrier-loss path, with exit code 0, within two seconds of the loss, the
// node activity file written with the carrier-loss text and then deleted,
// and a complete session record left for the host.
//
// The draw is repeatable: FAULT_SEED picks it (default 1), FAULT_SESSIONS
// says how many sessions (default a handful, several at a time), and
// FAULT_ONLY=<index> replays one session. scripts/faults.sh runs hundreds.
#include <gtest/gtest.h>
#include <signal.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "e2e/viewer_rig.h"

namespace dudazir {

namespace {

using e2e::DoorProcess;
using e2e::LineKind;
using e2e::NowMs;
using e2e::SleepMs;

// The enum order is also the row order of the summary. A new kind needs an entry in kFaults to be
// drawn at all, a text in Name and a case in FaultSession::Run.
enum class Fault { kOutput, kFade, kPrompt, kChild, kRestore, kSigterm, kSighup, kSigtermInChild };
// A session's index picks its kind from here, so reordering the list changes what a FAULT_ONLY
// index replays.
constexpr Fault kFaults[] = {Fault::kOutput,  Fault::kFade,    Fault::kPrompt, Fault::kChild,
                             Fault::kRestore, Fault::kSigterm, Fault::kSighup, Fault::kSigtermInChild};

const char* Name(Fault f) {
  switch (f) {
    case Fault::kOutput:
      return "hang-up during output";
    case Fault::kFade:
      return "hang-up during a fade delay";
    case Fault::kPrompt:
      return "hang-up at the page prompt";
    case Fault::kChild:
      return "hang-up while a child runs";
    case Fault::kRestore:
      return "hang-up as the screen is restored";
    case Fault::kSigterm:
      return "SIGTERM";
    case Fault::kSighup:
      return "SIGHUP";
    case Fault::kSigtermInChild:
      return "SIGTERM while a child runs";
  }
  return "?";
}

// Unset and empty both give the fallback; text that is not a number reads as 0, as atoi has it.
int EnvInt(const char* name, int fallback) {
  const char* v = std::getenv(name);
  return v && *v ? std::atoi(v) : fallback;
}

// An empty failures list means the session passed. The time also stays -1 when the session never
// reached its moment, since no loss was made then.
struct Outcome {
  Fault fault;
  std::string plan;  // what was done, enough to replay it by hand
  std::vector<std::string> failures;
  long long lossToExitMs = -1;  // -1: did not end
};

// Where a signal or a hang-up is aimed when the kind does not fix it.
enum class Moment { kHeader, kLine, kPrompt };

// Plays one session from start to verdict. The index fixes the fault and the kind of line, and the
// generator draws the rest.
class FaultSession {
 public:
  // Each session has a generator of its own, so one replayed alone draws the same values as in a
  // full run, whatever the other threads do. Seed 1 and index 3 give 7922.
  FaultSession(int index, unsigned seed) : index_(index), rng_(seed * 7919u + static_cast<unsigned>(index)) {}

  // Sets up the rig, brings the door to the chosen moment, waits the drawn delay, causes the loss
  // and then checks how the door ended. The draws must keep their order, or an old seed no longer
  // replays the same session.
  Outcome Run() {
    Outcome out;
    out.fault = kFaults[index_ % std::size(kFaults)];
    // The line changes after each full round of eight kinds: sessions 0 to 7 use a socket, 8 to 15
    // a pty. Session 10 is thus a hang-up at the prompt (10 % 8 = 2) on a pty.
    const LineKind line = (index_ / std::size(kFaults)) % 2 == 0 ? LineKind::kSocket : LineKind::kPty;
    std::ostringstream plan;
    // The test cuts the index out of this text for its replay hint, so it must begin with "session
    // ", the number and a comma.
    plan << "session " << index_ << ", " << Name(out.fault) << ", " << (line == LineKind::kSocket ? "socket" : "pty");

    e2e::NewsSetup news;
    news.stepDelay = Pick(1, 4);
    news.promptSpeed = Pick(0, 8);
    if (out.fault == Fault::kOutput) news.headerLines = 1500;  // a long screen to be cut off in
    e2e::ViewerRig rig(index_ + 1, news);
    const bool needsConsole =
        out.fault == Fault::kChild || out.fault == Fault::kRestore || out.fault == Fault::kSigtermInChild;
    // Only the kinds that start a child need the sysop's keyboard. The console is declared before
    // the door, which is handed a pointer to it, so it is destroyed after the door.
    std::optional<e2e::TmuxConsole> console;
    if (needsConsole) console.emplace();
    auto options = rig.Options(line, needsConsole ? &*console : nullptr);
    if (out.fault == Fault::kChild || out.fault == Fault::kSigtermInChild) {
      // As a transfer program does: it talks on the line until the line goes.
      options.env.emplace_back(
          "COMSPEC",
          rig.WriteShell("if [ -n \"$DUDAZIR_LINE_FD\" ]; then eval \"exec cat <&$DUDAZIR_LINE_FD\" >/dev/null;"
                         " else exec cat \"$DUDAZIR_LINE\" >/dev/null; fi"));
    } else if (out.fault == Fault::kRestore) {
      // This child ends by itself, so that the screen comes back while the line is still up.
      options.env.emplace_back("COMSPEC", rig.WriteShell("sleep 0.3"));
    }
    DoorProcess door(options);

    // Failures are collected as text, and the test reports them once the worker threads are done,
    // with the plan beside them.
    auto fail = [&out](const std::string& what) { out.failures.push_back(what); };
    auto waitFor = [&](const std::string& needle, std::size_t from, int ms) {
      if (e2e::WaitForCallerWhileRunning(door, needle, ms, from)) return true;
      fail("never saw \"" + needle + "\" from the door" + e2e::EndNote(door));
      return false;
    };

    bool ready = true;
    int delayMs = 0;
    switch (out.fault) {
      case Fault::kOutput:
        ready = waitFor(e2e::kHeaderMarker, 0, 10000);
        delayMs = Pick(0, 40);
        break;
      case Fault::kFade: {
        const int l = Pick(1, news.linesPerPage);
        plan << ", line " << l;
        ready = waitFor(e2e::LineMarker(1, l), 0, 10000);
        // The longest delay grows with the step delay: 50 ms at step 1 (40 + 10), 320 ms at step 4
        // (160 + 160).
        delayMs = Pick(0, 4 * news.stepDelay * 10 + news.stepDelay * news.stepDelay * 10);
        break;
      }
      case Fault::kPrompt: {
        const int page = Pick(1, news.pages);
        plan << ", page " << page;
        ready = TurnToPage(door, page, fail);
        delayMs = Pick(0, 600);
        break;
      }
      case Fault::kChild:
      case Fault::kRestore:
      case Fault::kSigtermInChild: {
        ready = waitFor(e2e::kFrameMarker, 0, 10000);
        if (!ready) break;
        console->SendKeys({"M-j"});
        // The delay must count from a running child, so the loss waits until the rig has seen it
        // start.
        const long long start = NowMs();
        while (!rig.ChildStarted() && NowMs() - start < 5000) SleepMs(5);
        if (!rig.ChildStarted()) {
          fail("the sysop's shell key (Alt-J) started no child program");
          ready = false;
        }
        // For the restore kind, 250 to 400 ms falls on both sides of the end of the child's 0.3 s
        // sleep. The other two children read the line until it goes, so they are still running
        // then.
        delayMs = out.fault == Fault::kChild ? Pick(0, 300) : Pick(250, 400);
        break;
      }
      case Fault::kSigterm:
      case Fault::kSighup: {
        const auto moment = static_cast<Moment>(Pick(0, 2));
        if (moment == Moment::kHeader) {
          plan << ", at the header";
          ready = waitFor(e2e::kHeaderMarker, 0, 10000);
          delayMs = Pick(0, 20);
        } else if (moment == Moment::kLine) {
          const int l = Pick(1, news.linesPerPage);
          plan << ", at line " << l;
          ready = waitFor(e2e::LineMarker(1, l), 0, 10000);
          delayMs = Pick(0, 100);
        } else {
          plan << ", at the prompt";
          ready = waitFor(e2e::kFrameMarker, 0, 10000);
          delayMs = Pick(0, 600);
        }
        break;
      }
    }
    plan << ", step delay " << news.stepDelay << ", prompt speed " << news.promptSpeed << ", loss after " << delayMs
         << " ms";
    // Stored before the early return, so that a session that never got to its moment is still
    // named in the report.
    out.plan = plan.str();
    if (!ready) return out;

    SleepMs(delayMs);
    // Seeing the socket now gives the later check that it is gone its meaning.
    const auto socket = door.RunDir() / ("node" + std::to_string(rig.Node()) + ".sock");
    if (!std::filesystem::exists(socket)) fail("no console socket while the session runs");
    // The clock starts before the signal or hang-up, so the time taken to deliver it counts too.
    const long long loss = NowMs();
    if (out.fault == Fault::kSigterm || out.fault == Fault::kSigtermInChild)
      door.Signal(SIGTERM);
    else if (out.fault == Fault::kSighup)
      door.Signal(SIGHUP);
    else
      door.HangUpCaller();

    // Waiting well past the two-second limit lets a slow end be reported with its time, say 3500
    // ms, and not just as still running.
    const auto ended = e2e::WaitEnded(door, loss, 10000);
    if (!ended) {
      fail("still running 10 s after the loss");
      return out;
    }
    out.lossToExitMs = ended->ms;
    if (ended->code != 0) fail("exit code " + std::to_string(ended->code));
    if (ended->ms > 2000) fail("ended " + std::to_string(ended->ms) + " ms after the loss");
    if (rig.NodeFileExists()) fail("USERDOES." + std::to_string(rig.Node()) + " left behind");
    if (std::filesystem::exists(socket)) fail("the node's console socket left behind");
    const std::string seen = rig.NodeActivitySeen();
    if (seen != std::string(e2e::kLostCarrierText) + "\r\n")
      fail("last node activity text \"" + seen + "\", not the carrier-loss text");
    // The size is checked first; only a record of full size is read for the caller's name.
    if (rig.RecordFileSize() != SessionRecord::kSize)
      fail("EXITINFO.BBS is " + std::to_string(rig.RecordFileSize()) + " bytes");
    else if (const auto rec = rig.Record(); !rec || rec->Str(ExitInfo::user_name) != rig.Host().userName)
      fail("EXITINFO.BBS no longer names the caller");
    return out;
  }

 private:
  // Both ends are included. The standard leaves the distribution's algorithm open, so a seed
  // replays alike only with the same standard library.
  int Pick(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }

  // Waits for the prompt of page `page`, pressing Enter at the earlier ones.
  template <typename Fail>
  bool TurnToPage(DoorProcess& door, int page, Fail&& fail) {
    std::size_t from = 0;
    for (int p = 1;; ++p) {
      // The prompt is looked for only after this page's first line, or the prompt of the page
      // before could be taken for it.
      if (!e2e::WaitForCallerWhileRunning(door, e2e::LineMarker(p, 1), 10000, from) ||
          !e2e::WaitForCallerWhileRunning(door, e2e::kFrameMarker, 10000,
                                          door.CallerBytes().find(e2e::LineMarker(p, 1), from))) {
        fail("never reached the prompt of page " + std::to_string(p) + e2e::EndNote(door));
        return false;
      }
      if (p == page) return true;
      // Marked before Enter is sent, so nothing the door answers can fall ahead of the search.
      from = door.CallerBytes().size();
      door.Send("\r");
    }
  }

  int index_;
  std::mt19937 rng_;
};

// Workers take indexes from a shared counter and put each outcome in its index's slot, so the
// result is in index order whatever order the sessions end in.
std::vector<Outcome> RunSessions(int count, unsigned seed, int only, int parallel) {
  std::vector<Outcome> outcomes(static_cast<std::size_t>(count));
  std::vector<bool> ran(static_cast<std::size_t>(count), false);
  std::atomic<int> next{0};
  std::vector<std::thread> workers;
  for (int w = 0; w < parallel; ++w) {
    workers.emplace_back([&] {
      for (int i; (i = next++) < count;) {
        // The replayed index must be below the count: replaying session 40 needs FAULT_SESSIONS of
        // at least 41.
        if (only >= 0 && i != only) continue;
        outcomes[static_cast<std::size_t>(i)] = FaultSession(i, seed).Run();
        ran[static_cast<std::size_t>(i)] = true;
      }
    });
  }
  for (auto& t : workers) t.join();
  std::vector<Outcome> done;
  for (int i = 0; i < count; ++i)
    if (ran[static_cast<std::size_t>(i)]) done.push_back(outcomes[static_cast<std::size_t>(i)]);
  return done;
}

void PrintSummary(const std::vector<Outcome>& outcomes, unsigned seed) {
  struct Row {
    int sessions = 0, failed = 0;
    long long worst = -1;
  };
  std::map<int, Row> rows;
  Row all;
  for (const auto& o : outcomes) {
    // Each outcome counts twice, in its kind's row and in the total. One that did not end brings
    // -1 and so never raises the worst time.
    for (Row* r : {&rows[static_cast<int>(o.fault)], &all}) {
      ++r->sessions;
      if (!o.failures.empty()) ++r->failed;
      r->worst = std::max(r->worst, o.lossToExitMs);
    }
  }
  std::printf("\nfault injection, seed %u\n%-36s %8s %8s %14s\n", seed, "fault", "sessions", "failed", "worst exit ms");
  for (const auto& [k, r] : rows)
    std::printf("%-36s %8d %8d %14lld\n", Name(static_cast<Fault>(k)), r.sessions, r.failed, r.worst);
  std::printf("%-36s %8d %8d %14lld\n", "all", all.sessions, all.failed, all.worst);
  for (const auto& o : outcomes)
    for (const auto& f : o.failures) std::printf("  failed: %s: %s\n", o.plan.c_str(), f.c_str());
  std::printf("\n");
  std::fflush(stdout);
}

TEST(FaultInjectionTest, EverySessionEndsByTheCarrierLossPath) {
  const unsigned seed = static_cast<unsigned>(EnvInt("FAULT_SEED", 1));
  // Two rounds of the eight kinds, 16 sessions, cover each kind on both a socket and a pty.
  const int count = EnvInt("FAULT_SESSIONS", 2 * static_cast<int>(std::size(kFaults)));
  const int only = EnvInt("FAULT_ONLY", -1);
  const int parallel = EnvInt("FAULT_PARALLEL", 7);
  const auto outcomes = RunSessions(count, seed, only, parallel);
  PrintSummary(outcomes, seed);
  for (const auto& o : outcomes) {
    // "session " is 8 characters long: in "session 12, SIGTERM" the comma is at 10, so 2
    // characters, "12", are taken.
    SCOPED_TRACE(o.plan + " (replay: FAULT_SEED=" + std::to_string(seed) +
                 " FAULT_ONLY=" + o.plan.substr(8, o.plan.find(',') - 8) + ")");
    for (const auto& f : o.failures) ADD_FAILURE() << f;
  }
}

}  // namespace

}  // namespace dudazir
