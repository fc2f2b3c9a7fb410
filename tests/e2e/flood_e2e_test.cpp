// A caller who floods the door at its page prompt: the real moxnews, run
// under strace, takes the caller's bytes a block per read call, not one.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e/viewer_rig.h"
#include "support/e2e_harness.h"

namespace dudazir {

namespace {

constexpr std::size_t kFlood = 1 << 20;

// The read calls the door made on descriptor 3 (its line), from strace's log.
long LineReads(const std::string& log) {
  long reads = 0;
  for (std::size_t at = 0; (at = log.find("(3, ", at)) != std::string::npos; ++at) {
    const std::size_t start = log.rfind('\n', at) + 1;
    const std::string_view call(log.data() + start, at - start);
    if (call.ends_with("recvfrom") || call.ends_with("read")) ++reads;
  }
  return reads;
}

TEST(FloodE2eTest, AFloodAtThePagePromptIsReadABlockAtATime) {
  if (!e2e::Installed("/usr/bin/strace")) GTEST_SKIP() << "strace is not installed (apt-get install strace)";
  struct Case {
    const char* name;
    e2e::LineKind line;
    const char* lineSetting;  // empty: the harness's
    std::string flood;
  };
  const Case cases[] = {
      {"keys on a socket", e2e::LineKind::kSocket, "", std::string(kFlood, 'x')},
      {"telnet NOPs on a telnet socket", e2e::LineKind::kSocket, "telnet:3",
       [] {
         std::string nops;
         for (std::size_t i = 0; i < kFlood / 2; ++i) nops += "\xff\xf1";
         return nops;
       }()},
      {"keys on a pty the door inherits", e2e::LineKind::kPtyFd, "", std::string(kFlood, 'x')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    e2e::ViewerRig rig(1);
    e2e::DoorOptions o = rig.Options(c.line);
    const std::string trace = (rig.Dir() / "strace.log").string();
    o.args.insert(o.args.begin(), o.binary);
    o.args.insert(o.args.begin(), {"-f", "-qq", "-e", "trace=read,recvfrom", "-e", "signal=none", "-o", trace, "--"});
    o.binary = "/usr/bin/strace";
    if (*c.lineSetting) o.env.emplace_back("DUDAZIR_LINE", c.lineSetting);
    e2e::DoorProcess door(o);
    ASSERT_TRUE(e2e::WaitForCallerWhileRunning(door, e2e::kFrameMarker, 30000)) << door.Log();
    const long before = LineReads(rig.Dir().Read("strace.log"));
    door.Send(c.flood);
    door.Send("\r");
    ASSERT_TRUE(door.WaitForCaller(e2e::LineMarker(2, 1), 60000)) << "the Enter after the flood turns the page";
    const long reads = LineReads(rig.Dir().Read("strace.log")) - before;
    // A block is 4 KiB; a flood that the door keeps up with comes in smaller
    // pieces now and then. One read per byte would be a million.
    EXPECT_LT(reads, static_cast<long>(kFlood / 256)) << reads << " reads for " << c.flood.size() << " bytes";
    EXPECT_GT(reads, 0);
    door.HangUpCaller();
    EXPECT_EQ(door.WaitExit(15000), 0) << door.Log();
  }
}

}  // namespace

}  // namespace dudazir
