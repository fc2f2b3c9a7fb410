// The sysop's guide taken at its word: its commands copied from its text
// and run as a new sysop runs them (the board's root and the installed demo
// moved to scratch places, the programs found on PATH), and what it says
// each end leaves behind checked against the real door.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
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

std::string Guide() { return e2e::SourceText("docs/sysop-guide.md"); }

using e2e::ReplaceAll;

// The first indented block after `after` in the guide (its lines without
// their four blanks), as a sysop copies it.
std::string CodeBlockAfter(const std::string& after) {
  const std::string guide = Guide();
  std::size_t at = guide.find(after);
  if (at == std::string::npos) return {};
  at = guide.find("\n    ", at);
  std::string block;
  while (at != std::string::npos && guide.compare(at, 5, "\n    ") == 0) {
    const std::size_t end = guide.find('\n', at + 1);
    block += guide.substr(at + 5, end - at - 5) + "\n";
    at = end;
  }
  return block;
}

// PATH with the built programs first, as the package puts them on it.
std::string PathWithPrograms() {
  return fs::path(e2e::DoorBinary("moxnews")).parent_path().string() + ":" +
         fs::path(e2e::HostfileBinary()).parent_path().string() + ":" + std::getenv("PATH");
}

std::string ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Presses Enter at the pane's prompts until the pane shows `until`.
bool EnterUntil(const e2e::TmuxConsole& pane, const std::string& until) {
  const long long start = NowMs();
  while (NowMs() - start < kWaitMs) {
    if (pane.WaitForText(until, 300)) return true;
    pane.SendKeys({"Enter"});
  }
  return false;
}

// "Laying out a node with hostfile", verbatim: the host's files where the
// demo's records name them, so that the door's log lines reach the log the
// guide made, and the node activity file appears beside it.
TEST(GuideE2eTest, TheHostfileLayoutRunsAsWrittenAndTheDoorWritesWhereItSays) {
  std::string script = CodeBlockAfter("the board goes into `/srv/bbs/RA`, the tree above:");
  ASSERT_NE(script.find("hostfile make board.txt /srv/bbs/RA"), std::string::npos) << script;
  e2e::TempDir dir;
  ReplaceAll(script, "/usr/share/moxnews/demo", (fs::path(SOURCE_DIR) / "demo").string());
  ReplaceAll(script, "/srv/bbs", (dir / "srv/bbs").string());
  dir.Write("guide.sh", "cd '" + dir.path().string() + "'\n" + script + "echo GUIDE-RUN-ENDED $?\n");
  e2e::TmuxConsole pane;
  pane.Run(
      "bash '" + (dir / "guide.sh").string() + "'",
      {{"PATH", PathWithPrograms()}, {"ASAN_OPTIONS", "detect_leaks=0"}, {"DUDAZIR_RUN_DIR", (dir / "run").string()}});
  ASSERT_TRUE(pane.WaitForText("welcome to the news", kWaitMs));
  pane.SendKeys({"M-e"});  // Alt-E: "sysop is editing user", a line for the host's log
  ASSERT_TRUE(EnterUntil(pane, "GUIDE-RUN-ENDED 0"));
  const fs::path ra = dir / "srv/bbs/RA";
  EXPECT_NE(ReadFile(ra / "MOX.LOG").find(" RA00 MOX-DOOR :  sysop is editing user\r\n"), std::string::npos)
      << "the log the guide made is the log the records name";
  EXPECT_EQ(ReadFile(ra / "USERDOES.0"), "Zelkor: Viewing Mox News 0.02\r\n") << "left by the normal end";
  EXPECT_TRUE(fs::exists(dir / "srv/bbs/node1/EXITINFO.BBS"));
}

// The guide's table of ends, on the demo script as the package installs
// it: Ctrl-C at the sysop's terminal ends the door at once with 255 and
// leaves the node activity file, as the guide says, and the script says why.
TEST(GuideE2eTest, CtrlCLeavesTheNodeActivityFileAsTheGuideSays) {
  const std::string guide = Guide();
  EXPECT_NE(guide.find("| Ctrl-C at the sysop's terminal (exit 255) | **left**"), std::string::npos);
  e2e::TempDir dir;
  const fs::path run = dir / "demo-run";
  e2e::TmuxConsole pane;
  pane.Run("bash '" + (fs::path(SOURCE_DIR) / "demo/run-demo.sh").string() + "' '" + run.string() + "'",
           {{"MOXNEWS", e2e::DoorBinary("moxnews")},
            {"HOSTFILE", e2e::HostfileBinary()},
            {"ASAN_OPTIONS", "detect_leaks=0"},
            {"DUDAZIR_RUN_DIR", (dir / "run").string()}});
  ASSERT_TRUE(pane.WaitForText("welcome to the news", kWaitMs));
  pane.SendKeys({"C-c"});
  ASSERT_TRUE(pane.WaitForText("moxnews ended with exit code 255", kWaitMs));
  EXPECT_TRUE(pane.WaitForText("(left: Ctrl-C ends the door at once", 2000));
  EXPECT_TRUE(pane.WaitForText("not written back after Ctrl-C", 2000));
  EXPECT_EQ(ReadFile(run / "RA/USERDOES.0"), "Zelkor: Viewing Mox News 0.02\r\n");
}

// "Telling a failed start from a served call": the guide's wrapper, copied
// from its text, gives 2 for a door that could not start and the door's own
// code for the rest, with what the door said still on standard error.
TEST(GuideE2eTest, TheGuidesWrapperTellsAFailedStartFromAServedCall) {
  const std::string wrapper = CodeBlockAfter("A wrapper that must know");
  ASSERT_NE(wrapper.find("moxnews \"$@\""), std::string::npos) << wrapper;
  e2e::TempDir dir;
  dir.Write("wrapper.sh", wrapper);
  e2e::HostSetup setup;
  e2e::WriteHostFiles(dir / "served", dir / "ra", setup);
  dir.Write("news/moxnews.txt", "5\r\n40\r\n0\r\n");  // no lines: the closing at once
  struct Run {
    const char* name;
    std::string cwd;
    std::vector<std::string> args;
    int code;
    const char* said;
  };
  const Run runs[] = {
      {"no drop file", "empty", {"/B19200", "/P1", "/N1"}, 2, "DUDAZIR ERROR : EXITINFO.BBS not Found"},
      {"no line", "served", {"/B19200", "/P9", "/N1"}, 2, "Error initing fossil"},
      {"the help", "empty", {"/?"}, 0, "DUDAZIR door kit"},
      {"no news file", "served", {"/L", "/T=nowhere"}, 1, ""},
  };
  fs::create_directories(dir / "empty");
  for (const Run& r : runs) {
    SCOPED_TRACE(r.name);
    std::string command = "cd '" + (dir / r.cwd).string() + "' && PATH='" + PathWithPrograms() + "' RA='" +
                          (dir / "ra").string() +
                          "' DUDAZIR_CONSOLE=none DUDAZIR_LINE9=/nonexistent ASAN_OPTIONS=detect_leaks=0 sh '" +
                          (dir / "wrapper.sh").string() + "'";
    for (const std::string& a : r.args) command += " '" + a + "'";
    command += " 2>&1 </dev/null";
    std::FILE* p = ::popen(command.c_str(), "r");
    ASSERT_NE(p, nullptr);
    std::string said;
    char buf[4096];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) said.append(buf, n);
    const int status = ::pclose(p);
    EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, r.code) << said;
    EXPECT_NE(said.find(r.said), std::string::npos) << said;
  }
}

}  // namespace

}  // namespace dudazir
