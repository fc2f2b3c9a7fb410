/*
 * Checks what one output call does on its two sides: the bytes that go to the caller's line and
 * the cells drawn on LocalScreen. Tests set the current colours, run an operation and compare
 * line.sent, the size of each write, the watch ticks or the drawn cells. Colour changes are sent
 * as differences from CurrentFg and CurrentBg, which follow the local attribute, so a test that
 * leaves them stale would expect the wrong bytes. The later tests replay the sent bytes into a
 * second CellModel and compare it with the local screen.
 */
#include "kit/output/emit_text.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "kit/door/kit_init.h"
#include "kit/drivers/local_screen.h"
#include "kit/macros/macros.h"
#include "kit/screen/cell_model.h"
#include "kit/screen/renderer.h"
#include "kit/state/kit_state.h"
#include "support/kit_fixture.h"
#include "support/test_state.h"

namespace dudazir {

namespace {

std::string Esc(std::string_view rest) { return "\x1b" + std::string(rest); }

class EmitTextTest : public KitTest {
 protected:
  void SetUp() override {
    KitTest::SetUp();
    OpenRemoteLine();
    SetLocalWindow(1, 1, 80, 24);
  }
  void SetCurrent(int fg, int bg) {
    TestState().output.CurrentFg = static_cast<std::int16_t>(fg);
    TestState().output.CurrentBg = static_cast<std::int16_t>(bg);
  }
};

// The operation is a callable because the colours have to be set just before it runs, not when the
// table is built.
struct BytesCase {
  const char* name;
  int fg, bg;  // CurrentFg, CurrentBg before
  std::function<void()> op;
  std::string bytes;
};

TEST_F(EmitTextTest, ExactBytesOfEachOperation) {
  // WriteColour takes background, foreground, a third number and the text. From 15 on 1 to 7 on 1
  // the sequence is 0;37;44: the 0 that ends brightness also drops the background, so 44 is
  // repeated though it has not changed. From 7 on 1 to 15 on 1 no reset is needed and 1;37 is
  // enough. Coordinates are sent as given, negative ones too.
  const BytesCase cases[] = {
      {"clear screen", 15, 0, [] { ClearScreen(); }, Esc("[0m") + Esc("[2J")},
      {"cursor to 24;1", 15, 0, [] { GotoRowCol(24, 1); }, Esc("[24;1f")},
      {"negative column", 15, 0, [] { GotoRowCol(3, -5); }, Esc("[3;-5f")},
      {"extreme coordinates", 15, 0, [] { GotoRowCol(-32768, 32767); }, Esc("[-32768;32767f")},
      {"dark grey text colour", 15, 0, [] { SetColour(0, 7, 0); }, Esc("[0;37m")},
      {"first colour at start-up", -1, -1, [] { WriteColour(0, 15, 0, "X"); }, Esc("[1;37;40m") + "X"},
      {"background only", 14, 0, [] { WriteColour(1, 14, 0, "X"); }, Esc("[44m") + "X"},
      {"colours already current", 15, 0, [] { WriteColour(0, 15, 0, "X"); }, "X"},
      {"dark foreground on a background sends it again", 15, 1, [] { WriteColour(1, 7, 0, "X"); },
       Esc("[0;37;44m") + "X"},
      {"dark foreground on black needs no background", 15, 0, [] { WriteColour(0, 7, 0, "X"); }, Esc("[0;37m") + "X"},
      {"bright foreground keeps the background", 7, 1, [] { WriteColour(1, 15, 0, "X"); }, Esc("[1;37m") + "X"},
      {"the third number sends nothing", 15, 0, [] { WriteColour(0, 15, 1, "X"); }, "X"},
      {"a blink background is its colour", 15, 0, [] { WriteColour(9, 15, 0, "X"); }, Esc("[44m") + "X"},
      {"line colour appends CR LF", -1, -1, [] { WriteLineColour(0, 14, 0, "hi"); }, Esc("[1;33;40m") + "hi\r\n"},
      {"unchanged set colour sends nothing", 15, 0, [] { SetColour(0, 15, 0); }, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    line.sent.clear();
    // Screen and renderer start afresh so that no case inherits a cursor, an attribute or half a
    // sequence from the one before. The window has to be set again after that, and the colours
    // last, just before the operation.
    LocalScreen = {};
    TestState().drivers.Renderer = {};
    SetLocalWindow(1, 1, 80, 24);
    SetCurrent(c.fg, c.bg);
    // Zeroed so that the check below counts this operation alone. It holds even for the case that
    // sends no bytes: an empty output ticks as well.
    TestState().input.TickCount = 0;
    c.op();
    EXPECT_EQ(line.sent, c.bytes);
    EXPECT_GE(Input.TickCount, 1u) << "every operation ends in an output, which ticks the watch";
  }
}

TEST_F(EmitTextTest, ClearScreenIsTwoOutputsEvenWhenClear) {
  line.writeSizes.clear();
  TestState().input.TickCount = 0;
  ClearScreen();
  ClearScreen();
  EXPECT_EQ(line.sent, Esc("[0m") + Esc("[2J") + Esc("[0m") + Esc("[2J"));
  EXPECT_EQ(line.writeSizes, (std::vector<std::size_t>{4, 4, 4, 4})) << "one block write per output";
  EXPECT_EQ(Input.TickCount, 4u) << "each output is a watch tick";
}

TEST_F(EmitTextTest, ColourStateFollowsTheLocalAttribute) {
  WriteColour(1, 14, 0, "X");
  EXPECT_EQ(Output.CurrentFg, 14);
  EXPECT_EQ(Output.CurrentBg, 1);
  EXPECT_EQ(LocalScreen.CellAt(1, 1), (Cell{'X', 0x1E}));
  // Blink is the top bit of the attribute: 0x1E becomes 0x9E, whose upper half is 9. The reset
  // then gives 0x07, 7 on 0.
  EmitText(Esc("[5m"));
  EXPECT_EQ(Output.CurrentBg, 9) << "the blink bit counts as 8 of the background";
  EmitText(Esc("[0m"));
  EXPECT_EQ(Output.CurrentFg, 7);
  EXPECT_EQ(Output.CurrentBg, 0);
}

TEST_F(EmitTextTest, MacrosAreOffOnlyWhileTheColourIsSent) {
  std::vector<bool> macrosAtWrite;
  line.onWrite = [&] { macrosAtWrite.push_back(Output.MacrosEnabled); };
  // Unknown colours force a colour sequence, so there are two writes to observe: the sequence with
  // macros off, then the text with macros on.
  SetCurrent(-1, -1);
  WriteColour(0, 15, 0, "text");
  EXPECT_EQ(macrosAtWrite, (std::vector<bool>{false, true}));
  EXPECT_TRUE(Output.MacrosEnabled);
  TestState().output.MacrosEnabled = false;
  WriteColour(1, 2, 0, "text");
  EXPECT_FALSE(Output.MacrosEnabled) << "the saved value comes back";
}

TEST_F(EmitTextTest, LocalModeSendsNothingAndStillDraws) {
  TestState().session.LocalMode = true;
  line.writeCalls = 0;
  SetCurrent(-1, -1);
  WriteColour(1, 14, 0, "local");
  GotoRowCol(5, 3);
  EmitText("here");
  ClearScreen();
  EmitText("after");
  EXPECT_TRUE(line.sent.empty());
  EXPECT_EQ(line.writeCalls, 0);
  // The clear's own reset is drawn locally too, which is why "after" starts at the top left in
  // 0x07 and not in the 0x1E of the earlier text.
  EXPECT_EQ(LocalScreen.CellAt(1, 1), (Cell{'a', 0x07}));
  EXPECT_EQ(Output.CurrentFg, 7);
}

TEST_F(EmitTextTest, ColourCodeAlreadyCurrentExpandsToNothing) {
  SetCurrent(15, 0);
  // The attribute byte for 15 on 0, kept in step with the two current colours set above.
  LocalScreen.LocalAttr = 0x0F;
  line.writeSizes.clear();
  EmitText("@X0F");
  EXPECT_EQ(line.writeSizes, std::vector<std::size_t>{0}) << "one block write of nothing";
  EXPECT_EQ(LocalScreen.CellAt(1, 1).ch, ' ');
  EXPECT_EQ(LocalScreen.WhereX(), 1);
}

TEST_F(EmitTextTest, LineColourCutsAfterTheAppend) {
  SetCurrent(15, 0);
  // With CR LF the line is 256 characters, one over the limit, so the LF is what falls off.
  WriteLineColour(0, 15, 0, std::string(254, 'x'));
  EXPECT_EQ(line.sent, std::string(254, 'x') + "\r");
}

// The caller's screen, rebuilt from the bytes on the line, matches the
// local one: the local attribute is the one record of the caller's colours.
// So it does in every mirror mode, the caller's terminal of the mode's kind.
TEST_F(EmitTextTest, CallersScreenMirrorsTheLocalOne) {
  for (const MirrorMode mode : {MirrorMode::kPart, MirrorMode::kBbs, MirrorMode::kXterm}) {
    SCOPED_TRACE(MirrorName(mode));
    // Each mode starts from the same state; colours or a scrolling region left by the last round
    // would change the bytes.
    ResetKitState();
    OpenRemoteLine();
    SetLocalWindow(1, 1, 80, 24);
    SetLocalMirror(mode, false);
    ClearScreen();
    WriteColour(1, 14, 0, "Title");
    GotoRowCol(3, 10);
    WriteLineColour(0, 7, 0, "line one");
    WriteColour(4, 15, 0, "@X1Ecoded@X07 plain\tTab\f");
    GotoRowCol(24, 75);
    // Only 6 columns remain from column 75, so this text wraps on the bottom row and scrolls the
    // window. The "!" in column 80 further down tries the wrap at the edge, followed by a
    // scrolling region and deleted lines.
    EmitText("wrap and scroll\x1b[7mreversed\x1b[1K");
    GotoRowCol(10, 80);
    EmitText("!\r\n\x1b[2;5r\n\n\n\n\x1b[2;1H\x1b[2M");
    CellModel caller;
    caller.SetWindow(1, 1, 80, 24);
    RendererState state;
    // The replay needs the mode the bytes were produced for, since the modes may draw the same
    // bytes differently.
    SetMirrorMode(state, mode);
    RenderInto(caller, state, line.sent);
    EXPECT_TRUE(caller == LocalScreen);
    line.sent.clear();
  }
}

// What reaches the line is the expanded text, whether or not the text
// passes through the expander (a text with nothing to expand goes as it
// stands); the local screen is those bytes drawn. A VT is drawn as a clear
// of both screens, which reaches the caller after the text.
struct SentCase {
  const char* name;
  std::string text;
  std::string sent;
  bool screensAlike;  // the caller's screen, rebuilt from the line, is the local one
};

TEST_F(EmitTextTest, SendsTheExpandedTextWhetherOrNotItNeedsExpanding) {
  // With a VT the two screens part: locally the clear comes between "ab" and "cd", so "cd" remains
  // at the top left, while the caller gets the clear after all the text and ends up with an empty
  // screen.
  const SentCase kCases[] = {
      {"plain", "Hello, caller", "Hello, caller", true},
      {"empty", "", "", true},
      {"a colour code", "@X1EHi", Esc("[1;33;44mHi"), true},
      {"a shielded code", std::string(LiteralText("a@X1Eb").view()), "a@X1Eb", true},
      {"longer than 255", std::string(300, 'x'), std::string(255, 'x'), true},
      {"a VT", "ab\vcd", "ab\vcd" + Esc("[0m") + Esc("[2J"), false},
      {"a VT and a code", "@X0F\vcd", Esc("[1;37;40m") + "\vcd" + Esc("[0m") + Esc("[2J"), false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    ResetKitState();
    OpenRemoteLine();
    SetLocalWindow(1, 1, 80, 24);
    line.sent.clear();
    EmitText(c.text);
    EXPECT_EQ(line.sent, c.sent);
    if (c.screensAlike) {
      CellModel caller;
      caller.SetWindow(1, 1, 80, 24);
      RendererState state;
      RenderInto(caller, state, line.sent);
      EXPECT_TRUE(caller == LocalScreen);
    } else {
      EXPECT_EQ(LocalScreen.CellAt(1, 1).ch, 'c') << "drawn after the clear";
    }
  }
}

}  // namespace

}  // namespace dudazir
