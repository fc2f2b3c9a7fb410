#include "kit/drivers/line_stack.h"

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "kit/console/status_line.h"
#include "kit/door/kit_init.h"
#include "kit/drivers/caller_line.h"
#include "kit/drivers/child_program.h"
#include "kit/drivers/dos_services.h"
#include "kit/drivers/waits.h"
#include "kit/input/carrier.h"
#include "kit/input/input_fixture.h"
#include "kit/input/keys.h"
#include "kit/input/time_keeping.h"
#include "kit/output/emit_text.h"
#include "kit/session/session_end.h"
#include "kit/session/startup.h"
#include "kit/state/kit_state.h"
#include "platform/telnet.h"
#include "platform/utf8.h"
#include "support/test_state.h"

namespace dudazir {

namespace {

class LineStackTest : public InputTest {
 protected:
  void TearDown() override {
    ::unsetenv("DUDAZIR_CHARSET");
    ::unsetenv("DUDAZIR_MIRROR");
    InputTest::TearDown();
  }
  // A new session on a fresh fake line with the given traits.
  void Open(LineTraits traits, const char* charset = nullptr) {
    ResetKitState();
    TestState().drivers.CurrentLine.reset();
    line = FakeLine();
    line.traits = traits;
    if (charset) {
      ::setenv("DUDAZIR_CHARSET", charset, 1);
    } else {
      ::unsetenv("DUDAZIR_CHARSET");
    }
    OpenRemoteLine();
    OpenSessionLine();
  }
  // Opens the line as the door does, with whatever probe the settings ask
  // for; how long it took on the fake clock.
  long long OpenAndProbe() {
    const long long before = clock.ElapsedMs();
    OpenRemoteLine();
    OpenSessionLine();
    return clock.ElapsedMs() - before;
  }
  static LineTraits Gathering() {
    LineTraits t;
    t.gather = true;
    return t;
  }
  static LineTraits TelnetSocket(bool gather = false) {
    LineTraits t;
    t.socket = t.telnet = true;
    t.gather = gather;
    return t;
  }
  // What the caller had received each time the door began to wait.
  std::vector<std::string> SeenAtEachWait(const std::function<void()>& scenario) {
    std::vector<std::string> seen;
    clock.onWait = [&](int, const WaitSet& set) {
      if (!set.lineWritable) seen.push_back(line.sent);
    };
    ExitCodeOf(scenario);
    clock.onWait = nullptr;
    seen.push_back(line.sent);  // and at the end
    return seen;
  }
};

std::string Bytes(std::initializer_list<int> bytes) {
  std::string s;
  for (int b : bytes) s += static_cast<char>(b);
  return s;
}

// --- gathering ---

TEST_F(LineStackTest, GatheredOutputReachesTheCallerAsIfEveryStringWentAtOnce) {
  struct Case {
    const char* name;
    std::function<void()> scenario;
  };
  const Case cases[] = {
      {"the three delays",
       [] {
         EmitText("step one");
         DelayFixed(10);
         EmitText("step two");
         DelayAnyKey(10);
         EmitText("step three");
         DelayRemoteKey(10);
       }},
      {"echo of typed keys",
       [this] {
         line.Type("abc");
         for (int i = 0; i < 3; ++i) {
           const char ch = static_cast<char>(GetKey());
           EmitText(std::string_view(&ch, 1));
         }
         EmitText("prompt> ");
         DelayAnyKey(50);
       }},
      {"the time-up banner, then the hang-up",
       [this] {
         LoadRecords(0, 300);
         EmitText("the last page");
         WatchTickNow();
       }},
      {"the inactivity notice, then the hang-up",
       [this] {
         LoadRecords(60, 0);
         EmitText("the last page");
         WatchTickNow();
       }},
      {"modem commands with their guard times",
       [this] {
         line.dropCarrierOnDtr = false;
         EmitText("bye");
         HangUp(0, 1);
       }},
      {"a child program",
       [] {
         EmitText("starting the transfer");
         RunChildProgram("sz file");
         EmitText("done");
         DelayFixed(5);
       }},
      {"the exit",
       [] {
         EmitText("goodbye");
         KitExit(0);
       }},
      // The retry loops pause between their attempts without a delay of
      // their own: the pause itself sends what was gathered.
      {"a file another node holds, opened again and again",
       [this] {
         files.Lock("BULLETIN.TXT").times = 3;
         EmitText("one moment");
         int error = 0;
         OpenRetrying("BULLETIN.TXT", OpenMode::kRead, 5, RetryPause::kPause, error);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Open({});
    const std::vector<std::string> direct = SeenAtEachWait(c.scenario);
    Open(Gathering());
    const std::vector<std::string> gathered = SeenAtEachWait(c.scenario);
    EXPECT_EQ(gathered, direct);
    EXPECT_FALSE(direct.back().empty());
  }
}

TEST_F(LineStackTest, AFadeStepsBytesReachTheCallerBeforeItsDelayStarts) {
  Open(Gathering());
  std::vector<std::string> atDelay;
  clock.onWait = [&](int ms, const WaitSet& set) {
    if (!set.lineWritable && ms > 0) atDelay.push_back(line.sent);
  };
  for (const char* step : {"\x1b[1;30mHello", "\x1b[0;37mHello", "\x1b[1;37mHello"}) {
    EmitText("\x1b[5;38f");
    EmitText(step);
    DelayAnyKey(30);
    ASSERT_FALSE(atDelay.empty());
    // The first sleep of the step's delay already saw the step on the line.
    EXPECT_TRUE(atDelay.front().ends_with(step));
    atDelay.clear();
  }
}

TEST_F(LineStackTest, APollForAKeyDoesNotFlushAFullBufferDoes) {
  Open(Gathering());
  EmitText("not yet");
  RemoteKeyReady();
  LocalKeyReady();
  EXPECT_EQ(line.sent, "");
  EXPECT_EQ(line.writeCalls, 0);
  // A screen's worth without a wait: the buffer going full sends it in a
  // few large writes, not one per string.
  const std::string row(250, '\xB1');
  for (int i = 0; i < 400; ++i) EmitText(row);
  EXPECT_GE(line.sent.size(), 64u * 1024);
  EXPECT_LE(line.writeCalls, 2);
  FlushLineOutput();
  EXPECT_EQ(line.sent.size(), 7u + 400 * 250);
  // The carrier was asked once per write to the line, not once per string.
  EXPECT_LE(line.carrierQueries, 4);
}

TEST_F(LineStackTest, PartialWritesLoseAndRepeatNothing) {
  // Text with every kind of unit a cut could break: ESC sequences, code
  // page 437 bytes (three bytes of UTF-8), 255 (doubled on telnet), CR LF.
  std::vector<std::string> strings;
  for (int i = 0; i < 300; ++i) {
    std::string s = "\x1b[1;3" + std::to_string(i % 8) + "m";
    for (int j = 0; j < 40 + i % 17; ++j)
      s += static_cast<char>(j % 3 == 0 ? 0xB3 : (j % 5 == 0 ? 0xFF : 'a' + j % 26));
    s += "\r\n";
    strings.push_back(s);
  }
  struct Case {
    const char* name;
    const char* charset;
    bool telnet;
    long accept;
  };
  const Case cases[] = {
      {"one byte a write", "cp437", false, 1},
      {"seven bytes a write, UTF-8", "utf8", false, 7},
      {"1000 bytes, telnet", "cp437", true, 1000},
      {"odd sizes, telnet and UTF-8", "utf8", true, 333},
      {"a byte at a time, telnet and UTF-8", "utf8", true, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LineTraits traits = c.telnet ? TelnetSocket(true) : Gathering();
    Open(traits, c.charset);
    FlushLineOutput();  // the telnet offer
    line.sent.clear();
    line.acceptPerCall = c.accept;
    // Now and then the line takes nothing at all for a while.
    line.onWrite = [this, &c] { line.acceptPerCall = line.writeCalls % 50 < 3 ? 0 : c.accept; };
    std::string expected;
    for (const auto& s : strings) {
      EmitText(s);
      std::string enc;
      if (std::string_view(c.charset) == "utf8") {
        AppendCp437AsUtf8(enc, s);
      } else if (c.telnet) {
        AppendTelnetData(enc, {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()});
      } else {
        enc = s;
      }
      expected += enc;
    }
    FlushLineOutput();
    EXPECT_EQ(line.sent.size(), expected.size());
    EXPECT_TRUE(line.sent == expected);
  }
}

TEST_F(LineStackTest, ALineThatDiesMidWriteEndsTheSessionWithNothingLeftWaiting) {
  Open(Gathering());
  LoadRecords();
  line.acceptPerCall = 100;
  line.onWrite = [this] {
    // A dead line takes everything, as the real one does: the carrier
    // check after the write ends the call.
    if (line.writeCalls == 3) {
      line.carrier = false;
      line.acceptPerCall = -1;
    }
  };
  const std::string row(200, 'x');
  const int code = ExitCodeOf([&] {
    for (int i = 0; i < 10; ++i) EmitText(row);
    DelayAnyKey(10);
  });
  EXPECT_EQ(code, 0);
  EXPECT_TRUE(Input.CarrierLost);
  EXPECT_FALSE(LineOutputWaiting());
  EXPECT_EQ(line.sent.size(), 2000u);
}

// --- telnet ---

TEST_F(LineStackTest, TelnetOffersOnceDoublesIacAndAnswersOnce) {
  Open(TelnetSocket());
  EXPECT_EQ(line.sent, std::string(TelnetFilter::Offer()));
  OpenSessionLine();  // opened again after a child program: no second offer
  EXPECT_EQ(line.sent, std::string(TelnetFilter::Offer()));
  line.sent.clear();
  EmitText(
      "a\xFF"
      "b");
  EXPECT_EQ(line.sent,
            "a\xFF\xFF"
            "b");
  line.sent.clear();
  // The client's answers to the offer need none; an unknown option is
  // refused once, however often it comes.
  line.Type(Bytes({255, 253, 1, 255, 251, 3, 255, 251, 24, 255, 251, 24, 255, 253, 39, 255, 253, 39}) + "k");
  EXPECT_EQ(GetKey(), 'k');
  EXPECT_EQ(line.sent, Bytes({255, 254, 24, 255, 252, 39}));
}

TEST_F(LineStackTest, TelnetInputKeepsDataInOrderWhereverTheReadsSplitIt) {
  const std::string stream = "a" + Bytes({255, 250, 31, 0, 132, 0, 40, 255, 240}) + "b" + Bytes({255, 255}) + "c" +
                             Bytes({255, 241, 255, 253, 1}) + "\r" + std::string(1, '\0') + "d\r\ne";
  const std::vector<std::int32_t> keys = {'a', 'b', 255, 'c', 13, 'd', 13, 'e'};
  for (std::size_t cut = 0; cut <= stream.size(); ++cut) {
    SCOPED_TRACE(cut);
    ResetKitState();
    TestState().drivers.CurrentLine.reset();
    TimedLine timed(clock);
    timed.traits = TelnetSocket();
    OpenRemoteLineOn(timed);
    timed.Restart();
    timed.ArriveAt(0, stream.substr(0, cut));
    timed.ArriveAt(300, stream.substr(cut));
    // A filter that swallows a key must fail the case, not wait for it.
    timed.HangUpAt(5000);
    TestState().input.HaltOnCarrierLoss = false;
    std::vector<std::int32_t> got;
    while (got.size() < keys.size() && !Input.CarrierLost) got.push_back(GetKey());
    EXPECT_EQ(got, keys);
    EXPECT_EQ(CallerColumns(), 132);
    EXPECT_EQ(CallerRows(), 40);
    TestState().drivers.CurrentLine.reset();
  }
}

TEST_F(LineStackTest, EnterIsOneKeyOnEverySocketLine) {
  struct Case {
    const char* name;
    bool telnet;
    std::string typed;
  };
  const Case cases[] = {
      {"CR LF", false, "\r\n"},       {"CR NUL", false, std::string("\r\0", 2)},
      {"LF alone (nc)", false, "\n"}, {"CR alone", false, "\r"},
      {"telnet CR LF", true, "\r\n"}, {"telnet CR NUL", true, std::string("\r\0", 2)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LineTraits traits;
    traits.socket = true;
    traits.telnet = c.telnet;
    Open(traits);
    line.Type(c.typed + c.typed + "x");
    EXPECT_EQ(GetKey(), 13);
    EXPECT_EQ(GetKey(), 13);
    EXPECT_EQ(GetKey(), 'x');
  }
  // A line that is no socket (a tty, a pty) leaves its bytes alone.
  Open({});
  line.Type("\r\n");
  EXPECT_EQ(GetKey(), 13);
  EXPECT_EQ(GetKey(), 10);
}

// --- the caller's character set ---

TEST_F(LineStackTest, Utf8CallerGetsGlyphsTheLocalScreenKeepsCodePage437) {
  Open(Gathering(), "utf8");
  EmitText("\x1b[1;31m\xC9\xCD\xBB A\x7F\r\n");
  FlushLineOutput();
  EXPECT_EQ(line.sent, "\x1b[1;31m\u2554\u2550\u2557 A\u2302\r\n");
  EXPECT_EQ(LocalScreen.CellAt(1, 1).ch, 0xC9);
  EXPECT_EQ(LocalScreen.CellAt(1, 3).ch, 0xBB);
  // Telnet and UTF-8 together: no 255 to double, the offer as it is.
  Open(TelnetSocket(), "utf8");
  line.sent.clear();
  EmitText("\xFF");
  EXPECT_EQ(line.sent, "\xC2\xA0");
}

// A UTF-8 caller's terminal does not home the cursor on a clear as the
// door's screens expect (a restored screen would land where the cursor was):
// each clear takes a home with it, also when it is split over writes.
TEST_F(LineStackTest, AClearHomesTheCursorOfAUtf8Caller) {
  struct Case {
    const char* name;
    const char* charset;
    std::vector<std::string> writes;
    std::string sent;
  };
  const Case cases[] = {
      {"the kit's clear", "utf8", {"\x1b[0m", "\x1b[2J", "\xB0"}, "\x1b[0m\x1b[2J\x1b[H\u2591"},
      {"split at every byte", "utf8", {"a\x1b", "[", "2", "Jb"}, "a\x1b[2J\x1b[Hb"},
      {"ESC ESC [2J", "utf8", {"\x1b\x1b[2J"}, "\x1b\x1b[2J\x1b[H"},
      {"other sequences alone", "utf8", {"\x1b[2K\x1b[J\x1b[12J\x1b[2;1H"}, "\x1b[2K\x1b[J\x1b[12J\x1b[2;1H"},
      {"a code page 437 caller as sent", "cp437", {"\x1b[2J\xB0"}, "\x1b[2J\xB0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Open(Gathering(), c.charset);
    for (const auto& w : c.writes) EmitText(w);
    FlushLineOutput();
    EXPECT_EQ(line.sent, c.sent);
  }
}

// A host that relays the line may convert the door's code page 437 for a
// caller's xterm, which does not home on a clear either: on a relayed line
// every clear takes a home along in code page 437 too, telnet's 255 still
// doubled where the line speaks telnet. The caller's own connection gets the
// clear as it is.
TEST_F(LineStackTest, AClearHomesTheCursorOnALineTheHostRelays) {
  LineTraits relay = Gathering();
  relay.socket = relay.relayed = true;
  LineTraits relayTelnet = relay;
  relayTelnet.telnet = true;
  struct Case {
    const char* name;
    LineTraits traits;
    std::vector<std::string> writes;
    std::string sent;
  };
  const Case cases[] = {
      {"a relay", relay, {"\x1b[0m\x1b[2J\xC9\xFF"}, "\x1b[0m\x1b[2J\x1b[H\xC9\xFF"},
      {"split over writes", relay, {"\xB0\x1b[", "2", "J\xB0"}, "\xB0\x1b[2J\x1b[H\xB0"},
      {"a relay that speaks telnet",
       relayTelnet,
       {"\xFF\x1b[2J\xFF"},
       std::string(TelnetFilter::Offer()) + "\xFF\xFF\x1b[2J\x1b[H\xFF\xFF"},
      {"the caller's own connection",
       TelnetSocket(true),
       {"\x1b[2J\xFF"},
       std::string(TelnetFilter::Offer()) + "\x1b[2J\xFF\xFF"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Open(c.traits, "cp437");
    for (const auto& w : c.writes) EmitText(w);
    FlushLineOutput();
    EXPECT_EQ(line.sent, c.sent);
  }
}

// Wherever the writes cut the stream, every clear in it, and only a clear,
// takes a home along.
TEST_F(LineStackTest, EveryClearOnARelayedLineIsHomedWhereverTheWritesCutIt) {
  LineTraits relay = Gathering();
  relay.socket = relay.relayed = true;
  const char* const kPieces[] = {"\x1b[2J", "\x1b", "[", "2", "J", "x", "\x1b[2K", "\x1b[", "[2J", "ab"};
  unsigned seed = 5;
  auto next = [&seed] { return (seed = seed * 1103515245u + 12345u) >> 8; };
  for (int round = 0; round < 200; ++round) {
    SCOPED_TRACE(round);
    std::string stream;
    for (int k = 0; k < 12; ++k) stream += kPieces[next() % std::size(kPieces)];
    std::string want;
    for (std::size_t at = 0; at < stream.size();) {
      if (stream.compare(at, 4, "\x1b[2J") == 0) {
        want += "\x1b[2J\x1b[H";
        at += 4;
      } else {
        want += stream[at++];
      }
    }
    Open(relay, "cp437");
    line.sent.clear();
    for (std::size_t at = 0; at < stream.size();) {
      const std::size_t n = std::min<std::size_t>(1 + next() % 6, stream.size() - at);
      EmitText(stream.substr(at, n));
      at += n;
    }
    FlushLineOutput();
    EXPECT_EQ(line.sent, want);
  }
}

TEST_F(LineStackTest, Utf8TypedByTheCallerIsItsCodePage437Byte) {
  Open({}, "utf8");
  line.Type(
      "\xC3\xA9\xE2\x94\x82"
      "a\xE2\x82\xAC"
      "b\x7F");  // é │ a € b DEL
  EXPECT_EQ(GetKey(), 0x82);
  EXPECT_EQ(GetKey(), 0xB3);
  EXPECT_EQ(GetKey(), 'a');
  EXPECT_EQ(GetKey(), 'b');  // the euro has no byte: dropped
  EXPECT_EQ(GetKey(), 339);
  // The start of a character whose rest never comes waits half a second,
  // then is dropped; it never holds up what follows.
  line.Type("\xE2\x94");
  EXPECT_FALSE(LineInputReady());
  clock.Advance(600);
  EXPECT_FALSE(LineInputReady());
  line.Type("\x82");  // a rest that comes too late is a stray byte, dropped too
  line.Type("z");
  EXPECT_EQ(GetKey(), 'z');
}

struct ProbeCase {
  const char* name;
  std::string answer;  // what the caller's terminal sends once it has the probe
  Charset result;
  std::string erase;               // what the door sends after the probe
  std::vector<std::int32_t> keys;  // what the door reads afterwards
  long long minMs, maxMs;
};

TEST_F(LineStackTest, AutoProbesOnceKeepsKeysAndErasesItsMarks) {
  const ProbeCase cases[] = {
      {"UTF-8 terminal", "\x1b[5;10R\x1b[5;11R", Charset::kUtf8, "\x1b[5;10H \x1b[5;10H", {}, 0, 50},
      {"code page 437 terminal", "\x1b[5;10R\x1b[5;12R", Charset::kCp437, "\x1b[5;10H  \x1b[5;10H", {}, 0, 50},
      {"no answer", "", Charset::kCp437, "\b\b  \b\b", {}, 990, 1100},
      {"half a report", "\x1b[5;1", Charset::kCp437, "\b\b  \b\b", {}, 990, 1100},
      {"garbage for reports", "\x1b[5;xq\x1b[;R", Charset::kCp437, "\b\b  \b\b", {'q'}, 990, 1100},
      {"keys typed meanwhile",
       "ab\x1b[2;1R"
       "\x1b[A"
       "c\x1b[2;2R\r",
       Charset::kUtf8,
       "\x1b[2;1H \x1b[2;1H",
       {'a', 'b', 328, 'c', 13},
       0,
       50},
      {"UTF-8 typed meanwhile", "\xC3\xA9\x1b[1;1R\x1b[1;2R", Charset::kUtf8, "\x1b[1;1H \x1b[1;1H", {0x82}, 0, 50},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ResetKitState();
    TestState().drivers.CurrentLine.reset();
    line = FakeLine();
    const std::string probe = "\x1b[6n\xC3\xA9\x1b[6n";
    line.onWrite = [this, &c, probe] {
      if (line.sent == probe) line.Type(c.answer);
    };
    ::setenv("DUDAZIR_CHARSET", "auto", 1);
    const long long ms = OpenAndProbe();
    EXPECT_GE(ms, c.minMs);
    EXPECT_LE(ms, c.maxMs);
    EXPECT_EQ(Sys.Stack.charset, c.result);
    EXPECT_EQ(line.sent, probe + c.erase);
    std::vector<std::int32_t> keys;
    while (LineInputReady() || line.InputReady()) keys.push_back(GetKey());
    EXPECT_EQ(keys, c.keys);
    OpenSessionLine();  // once only
    EXPECT_EQ(line.sent, probe + c.erase);
  }
}

TEST_F(LineStackTest, TheStatusBannerNamesTheCallersCharacterSet) {
  auto bannerShows = [](std::string_view text) {
    for (int pos = 1; pos < 400; ++pos) {
      TestState().console.BannerPos = pos;
      TestState().console.BannerTick = 2;
      if (StatusPageText(8).view().find(text) != std::string_view::npos) return true;
    }
    return false;
  };
  LoadRecords();
  Open({}, "utf8");
  LoadRecords();
  EXPECT_TRUE(bannerShows("CALLER [UTF-8]"));
  Open({});
  LoadRecords();
  EXPECT_TRUE(bannerShows("CALLER [CP437]"));
}

TEST_F(LineStackTest, NoProbeUnlessAsked) {
  for (const char* setting : {"cp437", "utf8", "nonsense"}) {
    SCOPED_TRACE(setting);
    const int waits = clock.waits;
    Open({}, setting);
    EXPECT_EQ(line.sent, "");
    EXPECT_EQ(clock.waits, waits);
    EXPECT_EQ(Sys.Stack.charset, std::string_view(setting) == "utf8" ? Charset::kUtf8 : Charset::kCp437);
  }
}

// --- the mirror ---

std::string Mirror(const char* setting) {
  if (setting)
    ::setenv("DUDAZIR_MIRROR", setting, 1);
  else
    ::unsetenv("DUDAZIR_MIRROR");
  return setting ? setting : "";
}

bool BannerShows(std::string_view text) {
  for (int pos = 1; pos < 400; ++pos) {
    TestState().console.BannerPos = pos;
    TestState().console.BannerTick = 2;
    if (StatusPageText(8).view().find(text) != std::string_view::npos) return true;
  }
  return false;
}

TEST_F(LineStackTest, TheMirrorSettingNeedsNoProbe) {
  struct Case {
    const char* setting;
    MirrorMode mode;
    const char* banner;
  };
  const Case cases[] = {
      {nullptr, MirrorMode::kPart, "MIRROR [part]"},    {"part", MirrorMode::kPart, "MIRROR [part]"},
      {"bbs", MirrorMode::kBbs, "MIRROR [bbs]"},        {"XTERM", MirrorMode::kXterm, "MIRROR [xterm]"},
      {"nonsense", MirrorMode::kPart, "MIRROR [part]"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Mirror(c.setting));
    for (const bool telnet : {false, true}) {
      const int waits = clock.waits;
      Open(telnet ? TelnetSocket() : LineTraits{});
      LoadRecords();
      EXPECT_EQ(line.sent, telnet ? std::string(TelnetFilter::Offer()) : "") << "nothing is asked";
      EXPECT_EQ(clock.waits, waits);
      EXPECT_EQ(Sys.Stack.mirror, c.mode);
      EXPECT_EQ(Sys.Renderer.Mode, c.mode) << "the local screen follows it";
      EXPECT_TRUE(BannerShows(c.banner));
      EXPECT_FALSE(TakeMirrorLogLine()) << "a mirror set by the sysop is not logged";
    }
  }
  // In local mode there is no caller to ask: the setting, and auto is the kit's rules.
  for (const auto& [setting, mode] : {std::pair{"xterm", MirrorMode::kXterm}, std::pair{"auto", MirrorMode::kPart}}) {
    SCOPED_TRACE(Mirror(setting));
    ResetKitState();
    GoLocal();
    OpenSessionLine();
    EXPECT_EQ(Sys.Renderer.Mode, mode);
  }
  // Auto on a raw line with no character set to probe: nothing to ask.
  Mirror("auto");
  const int waits = clock.waits;
  Open({});
  EXPECT_EQ(line.sent, "");
  EXPECT_EQ(clock.waits, waits);
  EXPECT_EQ(Sys.Renderer.Mode, MirrorMode::kPart);
  EXPECT_EQ(std::string(TakeMirrorLogLine().value_or(ShortString()).view()),
            "MOX-DOOR :  mirror part (nothing known of the terminal)");
}

// DUDAZIR_MIRROR=auto on a telnet line: TERMINAL-TYPE is asked with the other
// options, the caller's first name picks the mode.
TEST_F(LineStackTest, AutoMirrorTakesTheTelnetTerminalType) {
  const std::string doType = Bytes({255, 253, 24}), will = Bytes({255, 251, 24}), wont = Bytes({255, 252, 24});
  const std::string send = Bytes({255, 250, 24, 1, 255, 240});
  auto is = [](const std::string& name) { return Bytes({255, 250, 24, 0}) + name + Bytes({255, 240}); };
  struct Case {
    const char* name;
    std::string toDo, toSend;  // what the client answers to DO TERMINAL-TYPE and to SEND
    MirrorMode mode;
    const char* log;
    long long minMs, maxMs;
  };
  const Case cases[] = {
      {"xterm", will, is("xterm-256color") + "k", MirrorMode::kXterm, "mirror xterm (terminal type xterm-256color)", 0,
       50},
      {"upper case", will, is("ANSI") + "k", MirrorMode::kBbs, "mirror bbs (terminal type ANSI)", 0, 50},
      {"the BBS terminal's name", will, is("syncterm") + "k", MirrorMode::kBbs, "mirror bbs (terminal type syncterm)",
       0, 50},
      {"a vt100", "k" + will, is("VT100"), MirrorMode::kXterm, "mirror xterm (terminal type VT100)", 0, 50},
      {"a vt320 is not of the family", will, is("vt320") + "k", MirrorMode::kPart, "mirror part (terminal type vt320)",
       0, 50},
      {"control bytes in the name are dropped", will,
       is("scr\x01"
          "een\r\n") +
           "k",
       MirrorMode::kXterm, "mirror xterm (terminal type screen)", 0, 50},
      {"refused", wont + "k", "", MirrorMode::kPart, "mirror part (nothing known of the terminal)", 0, 50},
      {"no answer", "k", "", MirrorMode::kPart, "mirror part (nothing known of the terminal)", 990, 1100},
  };
  Mirror("auto");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ResetKitState();
    TestState().drivers.CurrentLine.reset();
    line = FakeLine();
    line.traits = TelnetSocket();
    bool answeredDo = false, answeredSend = false;
    line.onWrite = [&] {
      if (!answeredDo && line.sent.find(doType) != std::string::npos) {
        answeredDo = true;
        line.Type(c.toDo);
      }
      if (!answeredSend && line.sent.find(send) != std::string::npos) {
        answeredSend = true;
        line.Type(c.toSend);
      }
    };
    const long long ms = OpenAndProbe();
    EXPECT_GE(ms, c.minMs);
    EXPECT_LE(ms, c.maxMs);
    EXPECT_EQ(line.sent.substr(0, TelnetFilter::Offer().size() + 3), std::string(TelnetFilter::Offer()) + doType)
        << "asked with the other options";
    EXPECT_EQ(Sys.Stack.mirror, c.mode);
    EXPECT_EQ(Sys.Renderer.Mode, c.mode);
    EXPECT_EQ(GetKey(), 'k') << "a key typed meanwhile is kept";
    EXPECT_EQ(std::string(TakeMirrorLogLine().value_or(ShortString()).view()), std::string("MOX-DOOR :  ") + c.log);
    EXPECT_FALSE(TakeMirrorLogLine()) << "logged once";
    LoadRecords();
    EXPECT_TRUE(BannerShows(std::string("MIRROR [") + std::string(MirrorName(c.mode)) + " auto]"));
  }
}

// Where DUDAZIR_CHARSET=auto probes, the Device Attributes request joins
// that probe: the BBS terminal says who it is.
TEST_F(LineStackTest, AutoMirrorAsksDeviceAttributesInTheCharsetProbe) {
  struct Case {
    const char* name;
    std::string answer;
    MirrorMode mode;
    Charset charset;
    std::vector<std::int32_t> keys;
  };
  const Case cases[] = {
      {"the BBS terminal", "\x1b[=67;84;101;114;109;1;322c\x1b[5;10R\x1b[5;12R", MirrorMode::kBbs, Charset::kCp437, {}},
      {"another terminal's attributes say nothing",
       "\x1b[?1;2c\x1b[5;10R\x1b[5;11R",
       MirrorMode::kPart,
       Charset::kUtf8,
       {}},
      {"no attributes", "\x1b[5;10R\x1b[5;11R", MirrorMode::kPart, Charset::kUtf8, {}},
      {"keys around the answers",
       "a\x1b[>0;95;0cb\x1b[5;10R\x1b[5;12Rc",
       MirrorMode::kPart,
       Charset::kCp437,
       {'a', 'b', 'c'}},
  };
  Mirror("auto");
  ::setenv("DUDAZIR_CHARSET", "auto", 1);
  const std::string probe = "\x1b[c\x1b[6n\xC3\xA9\x1b[6n";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ResetKitState();
    TestState().drivers.CurrentLine.reset();
    line = FakeLine();
    line.onWrite = [this, &c, probe] {
      if (line.sent == probe) line.Type(c.answer);
    };
    EXPECT_LE(OpenAndProbe(), 50);
    EXPECT_EQ(line.sent.substr(0, probe.size()), probe);
    EXPECT_EQ(Sys.Stack.mirror, c.mode);
    EXPECT_EQ(Sys.Stack.charset, c.charset);
    std::vector<std::int32_t> keys;
    while (LineInputReady() || line.InputReady()) keys.push_back(GetKey());
    EXPECT_EQ(keys, c.keys);
  }
}

// A UTF-8 caller's line, and a line the host relays, home the cursor after
// every clear: the local screen homes with it even where the mirror's own
// clear would not.
TEST_F(LineStackTest, TheMirrorHomesAfterAClearWhereTheLineDoes) {
  Mirror("xterm");
  struct Case {
    const char* charset;
    bool relayed;
    int row;
  };
  for (const Case& c : {Case{"utf8", false, 1}, Case{"cp437", true, 1}, Case{"cp437", false, 5}}) {
    SCOPED_TRACE(std::string(c.charset) + (c.relayed ? ", relayed" : ""));
    LineTraits traits = Gathering();
    traits.relayed = c.relayed;
    Open(traits, c.charset);
    EmitText("abc\x1b[5;5H\x1b[2J");
    EXPECT_EQ(LocalScreen.WhereY(), c.row);
    EXPECT_EQ(LocalScreen.WhereX(), c.row);
  }
}

// --- a caller who stops reading ---

TEST_F(LineStackTest, CallerWhoStopsReadingIsEndedWithinSecondsOfTheLimit) {
  struct Case {
    const char* name;
    std::uint16_t minutes, inactivity;
  };
  const Case cases[] = {{"inactivity", 60, 20}, {"time limit", 1, 300}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Open(Gathering());
    LoadRecords(c.minutes, c.inactivity);
    line.acceptPerCall = 4096;
    // After the first screen the caller's window closes for good.
    line.onWrite = [this] {
      if (line.sent.size() >= 8192) line.acceptPerCall = 0;
    };
    const long long start = clock.ElapsedMs();
    const std::string row(250, 'x');
    const int code = ExitCodeOf([&] {
      for (;;) EmitText(row);
    });
    EXPECT_EQ(code, 0);
    const long long limitMs = c.inactivity < 300 ? c.inactivity * 1000LL : 60 * 1000LL;
    const long long ms = clock.ElapsedMs() - start;
    EXPECT_GE(ms, limitMs);
    EXPECT_LE(ms, limitMs + 4000);
  }
}

}  // namespace

}  // namespace dudazir
