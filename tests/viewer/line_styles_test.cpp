#include <string>
#include <vector>

#include "kit/door/kit_init.h"
#include "kit/output/emit_text.h"
#include "kit/session/startup.h"
#include "kit/state/kit_state.h"
#include "support/test_state.h"
#include "util/string_helpers.h"
#include "viewer_fixture.h"

namespace moxnews {

namespace {

constexpr const char* kSample = "Join the Mox quiz tonight!";

struct StyleCase {
  const char* name;
  std::vector<const char*> params;
  ShortString expected;
};

TEST_F(ViewerTest, LineStylesCountOnlyAsTheLastParameter) {
  const StyleCase cases[] = {
      {"no parameters", {}, kSample},
      {"/U last", {"/T=news", "/U"}, UpperCase(kSample)},
      {"/U not last", {"/U", "/T=news"}, kSample},
      {"/L last", {"/T=news", "/L"}, LowerCase(kSample)},
      {"lower-case switch", {"/T=news", "/u"}, UpperCase(kSample)},
      {"/E last", {"/E"}, VowelLowerStyle(kSample)},
      {"/R last", {"/R"}, VowelUpperStyle(kSample)},
      {"/F last", {"/F"}, FixedMixStyle(kSample)},
      {"a longer word that begins with a switch", {"/LOCAL"}, LowerCase(kSample)},
      // "/RD" last also begins with "/R": the vowel style fixes every letter.
      {"/RD last", {"/T=news", "/RD"}, VowelUpperStyle(kSample)},
      {"news switch last", {"/U", "/T=/E"}, kSample},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TestProgram().Params.clear();
    for (const char* p : c.params) TestProgram().Params.emplace_back(p);
    Viewer.CurrentLine = kSample;
    ApplyLineStyles();
    EXPECT_EQ(Viewer.CurrentLine, c.expected);
  }
}

TEST_F(ViewerTest, RandomStyleIsOneOfSixAndRedrawnFromTheClock) {
  const std::vector<ShortString> styles = {
      kSample,           VowelLowerStyle(kSample), VowelUpperStyle(kSample), FixedMixStyle(kSample), UpperCase(kSample),
      LowerCase(kSample)};
  SetParams({"/RD", "/T=news"});
  std::vector<bool> seen(styles.size(), false);
  for (int tick = 0; tick < 200; ++tick) {
    SCOPED_TRACE(tick);
    timer.Advance(997);
    Viewer.CurrentLine = kSample;
    ApplyLineStyles();
    const ShortString first = Viewer.CurrentLine;
    bool known = false;
    for (std::size_t i = 0; i < styles.size(); ++i)
      if (first == styles[i]) known = seen[i] = true;
    EXPECT_TRUE(known) << first;
    // Within one clock tick the generator is reseeded alike: the same draw.
    Viewer.CurrentLine = kSample;
    ApplyLineStyles();
    EXPECT_EQ(Viewer.CurrentLine, first);
  }
  for (std::size_t i = 0; i < styles.size(); ++i) EXPECT_TRUE(seen[i]) << "style " << i << " never drawn";
}

// A style changes the letters a caller reads, never a code: colour codes,
// @-codes with their modifiers and ANSI sequences pass as they stand, so
// that the expander and the caller's terminal still take them.
struct CodeCase {
  const char* name;
  const char* line;
  const char* lower;       // "/L" last
  const char* upper;       // "/U" last
  const char* vowelUpper;  // "/R" last
};

TEST_F(ViewerTest, StylesLeaveCodesAsTheyStand) {
  const CodeCase cases[] = {
      {"colour code", "@X0EGood day", "@X0Egood day", "@X0EGOOD DAY", "@X0EgOOd dAy"},
      {"colour code at the end", "Bye@X0e", "bye@X0e", "BYE@X0e", "byE@X0e"},
      {"@-code with modifiers", "Hi @USERFIRST15C@, read", "hi @USERFIRST15C@, read", "HI @USERFIRST15C@, READ",
       "hI @USERFIRST15C@, rEAd"},
      {"@-code in lower case keeps its case", "at @sysdate@ now", "at @sysdate@ now", "AT @sysdate@ NOW",
       "At @sysdate@ nOw"},
      {"a longer name read as a code with modifiers", "Name @NAMEDAY@ ok", "name @NAMEDAY@ ok", "NAME @NAMEDAY@ OK",
       "nAmE @NAMEDAY@ Ok"},
      {"cursor code", "@POS:10@Text", "@POS:10@text", "@POS:10@TEXT", "@POS:10@tExt"},
      {"code without its closing @", "Dear @NAMEU", "dear @NAMEU", "DEAR @NAMEU", "dEAr @NAMEU"},
      {"ANSI sequences", "\x1b[0mOn \x1b[2JAir\x1b", "\x1b[0mon \x1b[2Jair\x1b", "\x1b[0mON \x1b[2JAIR\x1b",
       "\x1b[0mOn \x1b[2JAIr\x1b"},
      {"an @ that starts no code is text", "Mail @ Home @ Noon", "mail @ home @ noon", "MAIL @ HOME @ NOON",
       "mAIl @ hOmE @ nOOn"},
      {"an unknown name is text", "@Hello@World", "@hello@world", "@HELLO@WORLD", "@hEllO@wOrld"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::pair<const char*, const char*> styles[] = {{"/L", c.lower}, {"/U", c.upper}, {"/R", c.vowelUpper}};
    for (const auto& [param, expected] : styles) {
      SCOPED_TRACE(param);
      SetParams({"/T=news", param});
      Viewer.CurrentLine = c.line;
      ApplyLineStyles();
      EXPECT_EQ(Viewer.CurrentLine, ShortString(expected));
    }
  }
}

// Through the expander the styled line shows the caller its colour and value.
TEST_F(ViewerTest, AStyledLineStillExpandsItsCodes) {
  OpenRemoteLine();
  TestState().host.HostFilesLoaded = true;
  TestState().host.FirstName = "John";
  line.sent.clear();
  SetParams({"/T=news", "/RD", "/F"});
  Viewer.CurrentLine = "@X0EGood day, @USERFIRST@";
  ApplyLineStyles();
  EmitText(Viewer.CurrentLine.view());
  EXPECT_EQ(line.sent.find('@'), std::string::npos) << line.sent;
  EXPECT_NE(line.sent.find("\x1b[1;33"), std::string::npos) << line.sent;
  EXPECT_NE(line.sent.find(FixedMixStyle("Good day, ").str() + "John"), std::string::npos) << line.sent;
}

// One bulletin line on the caller's line: four cursor moves, the fade colours
// 8, 7, 15, 15 (only what changes is sent: the first move already leaves the
// screen's light grey on black as the known colours), the text each time.
struct FadeCase {
  const char* name;
  const char* topRow;
  const char* centre;
  std::uint16_t counter;
  const char* text;
  std::string expected;
};

TEST_F(ViewerTest, FadeStepsMoveTheCursorAndChangeColours) {
  const FadeCase cases[] = {
      {"centred", "5", "40", 0, "Hello",
       "\x1b[5;38f\x1b[1;30mHello\x1b[5;38f\x1b[0;37mHello\x1b[5;38f\x1b[1;37mHello\x1b[5;38fHello"},
      {"row from the counter", "3", "10", 4, "ab",
       "\x1b[7;9f\x1b[1;30mab\x1b[7;9f\x1b[0;37mab\x1b[7;9f\x1b[1;37mab\x1b[7;9fab"},
      // The first move still counts the "~" line's length; then it is empty.
      {"page break line", "2", "40", 1, "~~~~ end",
       "\x1b[3;36f\x1b[1;30m\x1b[3;40f\x1b[0;37m\x1b[3;40f\x1b[1;37m\x1b[3;40f"},
      {"column below zero is sent as computed", "1", "2", 0, "0123456789",
       "\x1b[1;-3f\x1b[1;30m0123456789\x1b[1;-3f\x1b[0;37m0123456789\x1b[1;-3f\x1b[1;37m0123456789\x1b[1;-3f"
       "0123456789"},
      {"row wraps as a 16-bit number", "32767", "1", 1, "",
       "\x1b[-32768;1f\x1b[1;30m\x1b[-32768;1f\x1b[0;37m\x1b[-32768;1f\x1b[1;37m\x1b[-32768;1f"},
      {"header lines that are no numbers read as 0", "top", "mid", 2, "xy",
       "\x1b[2;-1f\x1b[1;30mxy\x1b[2;-1f\x1b[0;37mxy\x1b[2;-1f\x1b[1;37mxy\x1b[2;-1fxy"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ResetKitState();
    Viewer = {};
    OpenRemoteLine();
    line.sent.clear();
    Viewer.TopRow = c.topRow;
    Viewer.CentreColumn = c.centre;
    Viewer.StepDelay = "0";
    Viewer.LineCounter = c.counter;
    ShowNewsLine(c.text, 0);
    EXPECT_EQ(line.sent, c.expected);
  }
}

TEST_F(ViewerTest, FadeDelaysAreFourStepsAndTheSquare) {
  OpenRemoteLine();
  Viewer.TopRow = "1";
  Viewer.CentreColumn = "40";
  Viewer.StepDelay = "3";
  const long long start = timer.ElapsedMs();
  ShowNewsLine("tick", 3);
  const long long waited = timer.ElapsedMs() - start;
  EXPECT_GE(waited, (4 * 3 + 3 * 3) * 10);
  EXPECT_LT(waited, (4 * 3 + 3 * 3) * 10 + 50);

  // A key waiting ends every delay early and stays for the next read.
  line.Type("x");
  const long long again = timer.ElapsedMs();
  ShowNewsLine("tock", 3);
  EXPECT_LT(timer.ElapsedMs() - again, 30);
  EXPECT_EQ(line.input.size(), 1u);
}

TEST_F(ViewerTest, HugeStepDelaysStayInRangeAndAKeyEndsThem) {
  OpenRemoteLine();
  Viewer.TopRow = "1";
  Viewer.CentreColumn = "40";
  // 65536 squared does not fit 32 bits (the sanitizers see an overflow).
  Viewer.StepDelay = "65536";
  line.Type("x");
  const long long start = timer.ElapsedMs();
  ShowNewsLine("big", 65536);
  EXPECT_LT(timer.ElapsedMs() - start, 100);
  line.input.clear();
  TestState().input.CarrierLost = true;  // a lost carrier ends the long waits too
  const long long second = timer.ElapsedMs();
  ShowNewsLine("big", 65536);
  EXPECT_LT(timer.ElapsedMs() - second, 100);
}

}  // namespace

}  // namespace moxnews
