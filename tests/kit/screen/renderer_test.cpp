/*
 * Checks how text, control characters and ANSI sequences change an 80 by 24 window of a screen
 * model, along with its colour attribute, its cursor and the parser state. The table tests and the
 * clearing test go through RenderBothWays, which compares whole, split and separate rendering,
 * then leaves the whole result in LocalScreen for the test's own checks. The other fixture tests
 * call RenderLocal, RenderInto or RenderChar directly, for effects on the status row, the remote
 * line or a half-read parameter string. TakeParam is tested last, on strings alone and without the
 * fixture.
 */
#include "kit/screen/renderer.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "kit/door/kit_init.h"
#include "kit/drivers/local_screen.h"
#include "kit/screen/cell_model.h"
#include "kit/session/startup.h"
#include "kit/state/kit_state.h"
#include "support/kit_fixture.h"
#include "support/screen_text.h"
#include "support/test_state.h"

namespace dudazir {

namespace {

constexpr std::string_view kEsc = "\x1b";

std::string Esc(std::string_view rest) { return std::string(kEsc) + std::string(rest); }

class RendererTest : public KitTest {
 protected:
  void SetUp() override {
    KitTest::SetUp();
    TestState().session.LocalMode = true;  // a VT goes through the pipeline; keep the line out of it
    // Rows 1 to 24 form the window and row 25 stays outside it for the status line, which is why a
    // cursor target in row 25 is refused in the tests below.
    SetLocalWindow(1, 1, 80, 24);
  }

  // Renders `setup` then `bytes` over LocalScreen, once whole and once a byte
  // per call, and checks that both give the same screen and parse state;
  // the same bytes over a model of the test's own must agree as well.
  void RenderBothWays(std::string_view setup, std::string_view bytes) {
    // Each pass starts with the reset followed by the same two settings as SetUp, so that a
    // difference between the passes can come only from how the bytes were cut up.
    ResetKitState();
    TestState().session.LocalMode = true;
    SetLocalWindow(1, 1, 80, 24);
    RenderLocal(setup);
    RenderLocal(bytes);
    // Screen and parser state are copied here because the second pass resets and redraws the
    // global ones.
    const CellModel whole = LocalScreen;
    const RendererState wholeState = Sys.Renderer;

    ResetKitState();
    TestState().session.LocalMode = true;
    SetLocalWindow(1, 1, 80, 24);
    RenderLocal(setup);
    for (char b : bytes) RenderLocal(std::string_view(&b, 1));  // no state lost between texts
    // The comparison covers the whole model, so a stray cell or attribute fails here even where
    // the caller's table checks just a cursor position.
    EXPECT_TRUE(LocalScreen == whole) << "split rendering differs";
    EXPECT_EQ(TestState().drivers.Renderer.AnsiState, wholeState.AnsiState);
    EXPECT_EQ(TestState().drivers.Renderer.AnsiParams, wholeState.AnsiParams);

    // A VT goes through the pipeline only for LocalScreen; elsewhere the
    // model of its own is compared.
    if (bytes.find('\v') == std::string_view::npos) {
      CellModel own;
      own.SetWindow(1, 1, 80, 24);
      RendererState ownState;
      RenderInto(own, ownState, setup);
      RenderInto(own, ownState, bytes);
      EXPECT_TRUE(own == whole) << "a model of its own differs";
    }

    // Puts the result of the first pass back, so that what the caller checks after this call is
    // the whole rendering and not the byte by byte one.
    LocalScreen = whole;
    TestState().drivers.Renderer = wholeState;
  }
};

// The expected attribute holds the foreground in the low four bits, with 8 for intensity, the
// background in bits 4 to 6 and blink in bit 7. Colours are in PC order, where red is 4 and blue
// is 1: "1;33;44" gives 6 + 8 = 14 on 1, so 0x1E.
struct AttrCase {
  const char* name;
  std::string setup;
  std::string bytes;
  std::uint8_t attr;
};

// Reverse first drops intensity and then swaps: from 0x1E, yellow 14 becomes 6 and changes places
// with blue 1, giving 0x61, or 0xE1 with blink. The last case ends its setup in mid-sequence, so
// the parameters must outlive the call that brought them.
TEST_F(RendererTest, GraphicRenditionSetsLocalAttr) {
  const AttrCase cases[] = {
      {"empty SGR resets", Esc("[1;33;44m"), Esc("[m"), 0x07},
      {"SGR 0 resets", Esc("[1;33;44m"), Esc("[0m"), 0x07},
      {"bright yellow on blue", "", Esc("[1;33;44m"), 0x1E},
      {"background 43 is brown", "", Esc("[43m"), 0x67},
      {"background 47 is light grey", "", Esc("[47m"), 0x77},
      {"foreground keeps intensity", Esc("[1m"), Esc("[37m"), 0x0F},
      {"dark foreground after bright", Esc("[1;37m"), Esc("[30m"), 0x08},
      {"reverse drops intensity and swaps", Esc("[1;33;44m"), Esc("[7m"), 0x61},
      {"reverse keeps blink", Esc("[5;1;33;44m"), Esc("[7m"), 0xE1},
      {"blink", "", Esc("[5m"), 0x87},
      {"reset clears blink", Esc("[5m"), Esc("[0m"), 0x07},
      {"absent first parameter reads 0", Esc("[31m"), Esc("[;1m"), 0x0F},
      {"trailing semicolon adds nothing", Esc("[31m"), Esc("[1;m"), 0x0C},
      {"red on green in PC order", "", Esc("[31;42m"), 0x24},
      {"cyan is 3, magenta 5", "", Esc("[36;45m"), 0x53},
      {"unknown parameters ignored", Esc("[1;32m"), Esc("[38;2;99;48m"), 0x0A},
      {"blink with a background", "", Esc("[5;44m"), 0x97},
      {"split between texts", Esc("[1"), ";33;44m", 0x1E},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RenderBothWays(c.setup, c.bytes);
    EXPECT_EQ(LocalScreen.LocalAttr, c.attr);
    EXPECT_EQ(TestState().drivers.Renderer.AnsiState, AnsiText);
    // A finished sequence must leave no parameters behind, or the next one would start with them.
    EXPECT_TRUE(TestState().drivers.Renderer.AnsiParams.empty());
    EXPECT_EQ(LocalScreen.CellAt(1, 1).ch, ' ') << "nothing of a sequence is shown";
  }
}

// A move that the window refuses is expected to leave the cursor where the setup put it, so such
// cases repeat the setup's row and column.
struct CursorCase {
  const char* name;
  std::string setup;
  std::string bytes;
  int row, col;  // window-relative, expected afterwards
};

// Sideways and upward moves stop at the edge, while a target below row 24 is dropped: from row 20,
// four down reaches 24, but five would be 25 and nothing moves. TAB writes eight columns from the
// cursor and seeks no tab stop, so from column 77 it fills 77 to 80 and four cells of row 2,
// ending in column 5.
TEST_F(RendererTest, CursorSequencesWholeAndSplit) {
  // 300 digits overflow an integer and also exceed the 255 characters kept for parameters. In the
  // huge row case the kept part is nines alone, so its ";5" is lost, but row 25 is refused anyway.
  const std::string far(300, '9');
  const CursorCase cases[] = {
      {"row only", "", Esc("[5H"), 5, 1},
      {"column only", "", Esc("[;5H"), 1, 5},
      {"home", Esc("[10;10H"), Esc("[H"), 1, 1},
      {"row and column with f", "", Esc("[12;34f"), 12, 34},
      {"zero reads as one", Esc("[10;10H"), Esc("[0;0H"), 1, 1},
      {"third parameter ignored", "", Esc("[3;4;5H"), 3, 4},
      {"last cell of the window", "", Esc("[24;80H"), 24, 80},
      {"row 25 lies outside the window", Esc("[3;3H"), Esc("[25;1H"), 3, 3},
      {"far target clamps to 25;80, outside", Esc("[3;3H"), Esc("[99;999H"), 3, 3},
      {"huge row clamps to 25, outside", Esc("[3;3H"), Esc("[") + far + ";5H", 3, 3},
      {"huge column clamps to 80", Esc("[3;3H"), Esc("[4;") + far + "H", 4, 80},
      {"forward stops at 80", Esc("[1;70H"), Esc("[20C"), 1, 80},
      {"forward without count moves one", Esc("[1;70H"), Esc("[C"), 1, 71},
      {"back stops at 1", Esc("[1;70H"), Esc("[255D"), 1, 1},
      {"back a huge count", Esc("[1;70H"), Esc("[") + far + "D", 1, 1},
      {"forward a huge count", Esc("[1;7H"), Esc("[") + far + "C", 1, 80},
      {"down to the last window row", Esc("[20;5H"), Esc("[4B"), 24, 5},
      {"down past the window does nothing", Esc("[20;5H"), Esc("[5B"), 20, 5},
      {"down a huge count does nothing", Esc("[20;5H"), Esc("[") + far + "B", 20, 5},
      {"up", Esc("[5;5H"), Esc("[3A"), 2, 5},
      {"up zero moves one", Esc("[5;5H"), Esc("[0A"), 4, 5},
      {"up stops at 1", Esc("[5;5H"), Esc("[9A"), 1, 5},
      {"up a huge count", Esc("[5;5H"), Esc("[") + far + "A", 1, 5},
      {"restore before any save", Esc("[7;9H"), Esc("[u"), 7, 9},
      {"save and restore", Esc("[5;10H") + Esc("[s") + Esc("[H"), Esc("[u"), 5, 10},
      {"private mode ignored", Esc("[4;4H"), Esc("[?25l"), 4, 4},
      {"text advances the cursor", "", "abc", 1, 4},
      {"CR to the left edge", "abc", "\r", 1, 1},
      {"BS at the left edge stays", "", "\b", 1, 1},
      {"BS moves back", "ab", "\b", 1, 2},
      {"FF homes", Esc("[9;9H"), "\f", 1, 1},
      {"TAB is eight columns", "", "\t", 1, 9},
      {"TAB wraps at the right edge", Esc("[1;77H"), "\t", 2, 5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RenderBothWays(c.setup, c.bytes);
    EXPECT_EQ(LocalScreen.WhereY(), c.row);
    EXPECT_EQ(LocalScreen.WhereX(), c.col);
    EXPECT_EQ(TestState().drivers.Renderer.AnsiState, AnsiText);
  }
}

// The length of row1 sets how many columns are compared. Its trailing blank proves that nothing
// was shown after the expected text.
struct ShownCase {
  const char* name;
  std::string bytes;
  const char* row1;  // the first columns of row 1 afterwards
  int col;           // the cursor column afterwards (row 1)
};

// An ESC inside a sequence ends it without starting another, so the "[2J" that follows appears as
// text and clears nothing. The string with a NUL is built with an explicit length, since a plain
// literal would stop at the NUL.
TEST_F(RendererTest, WhatEscapesLeaveOnScreen) {
  const ShownCase cases[] = {
      {"ESC and any other character show neither", Esc("xA"), "A ", 2},
      {"a second ESC is the dropped character", Esc("") + Esc("") + "A", "A ", 2},
      {"private mode shows nothing", Esc("[?25l") + "Z", "Z ", 2},
      {"a sequence with an equals sign is read whole and dropped", Esc("[=5h") + "Z", "Z ", 2},
      {"CR inside a sequence ends it and is not carried out", "ab" + Esc("[\r") + "c", "abc ", 4},
      {"ESC inside a sequence ends it; its [ shows", Esc("[") + Esc("[2J"), "[2J ", 4},
      {"unknown final letter dropped", Esc("[1L") + "x", "x ", 2},
      {"an intermediate is read to the final and dropped whole", Esc("[1 m") + "!", "! ", 2},
      {"a font selection leaves nothing", "a" + Esc("[0;40 D") + "b", "ab ", 3},
      {"ESC, an intermediate and a final leave nothing", "a" + Esc("(B") + "b", "ab ", 3},
      {"sub-parameters are dropped whole", "a" + Esc("[38:5:1m") + "b", "ab ", 3},
      {"NUL and BEL show nothing", std::string("a\0\x07", 3) + "b", "ab ", 3},
      {"other control characters show as glyphs", "\x01\x1a\x7f", "\x01\x1a\x7f ", 4},
      {"TAB writes spaces over text", "abcdefghij\r\t", "        ij", 9},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RenderBothWays("", c.bytes);
    const std::string_view want(c.row1);
    EXPECT_EQ(RowText(LocalScreen, 1, 1, static_cast<int>(want.size())), want);
    EXPECT_EQ(LocalScreen.WhereY(), 1);
    EXPECT_EQ(LocalScreen.WhereX(), c.col);
  }
}

// The four forms of J each clear the window and home the cursor, and the three forms of K each
// clear from the cursor to the end of the line, whatever their parameter. Cleared cells take the
// current attribute: 0x17 after "44", 0x47 after "41".
TEST_F(RendererTest, ClearsWholeWindowAndToEndOfLine) {
  // 80 * 24 - 1 is 1919 characters, which leaves the cursor on the last cell, still inside the
  // window.
  const std::string fill = Esc("[44m") + std::string(80 * 24 - 1, 'x');  // every window cell but the last
  for (const char* ed : {"[2J", "[J", "[1J", "[0J"}) {
    SCOPED_TRACE(ed);
    LocalScreen.PutColourText(1, 25, 7, 0, "status");
    RenderBothWays(fill, Esc(ed));
    EXPECT_EQ(RowText(LocalScreen, 1), std::string(80, ' '));
    EXPECT_EQ(RowText(LocalScreen, 24), std::string(80, ' '));
    EXPECT_EQ(LocalScreen.CellAt(12, 40).attr, 0x17);
    EXPECT_EQ(LocalScreen.WhereX(), 1);
    EXPECT_EQ(LocalScreen.WhereY(), 1);
  }
  for (const char* el : {"[K", "[1K", "[2K"}) {
    SCOPED_TRACE(el);
    // Text is put in row 3 and before column 4 of row 1, so a clear that reaches too far up, down
    // or left shows at once.
    RenderBothWays("abcdefgh" + Esc("[3;1H") + "row three" + Esc("[1;4H") + Esc("[41m"), Esc(el));
    EXPECT_EQ(RowText(LocalScreen, 1, 1, 10), "abc       ");
    EXPECT_EQ(LocalScreen.CellAt(1, 4).attr, 0x47);
    EXPECT_EQ(LocalScreen.CellAt(1, 80).attr, 0x47);
    EXPECT_EQ(LocalScreen.CellAt(1, 3).attr, 0x07);
    EXPECT_EQ(RowText(LocalScreen, 3, 1, 9), "row three");
    EXPECT_EQ(LocalScreen.WhereX(), 4) << "the cursor does not move";
  }
}

// A clear ends at the window's last row. The attribute is white 15 on blue 1, so 15 + 16 = 0x1F
// must still be there.
TEST_F(RendererTest, StatusRowSurvivesAClear) {
  LocalScreen.PutColourText(1, 25, 15, 1, "status line");
  RenderLocal(Esc("[2J") + "text");
  EXPECT_EQ(RowText(LocalScreen, 25, 1, 11), "status line");
  EXPECT_EQ(LocalScreen.CellAt(25, 1).attr, 0x1F);
}

// Bright yellow on blue, 0x1E, becomes 0x0E: the foreground and its intensity stay and the
// background goes to 0.
TEST_F(RendererTest, FormFeedSetsBlackBackgroundWithoutClearing) {
  RenderLocal(Esc("[1;33;44m") + "hello" + Esc("[5;5H") + "\f");
  EXPECT_EQ(LocalScreen.LocalAttr, 0x0E);
  EXPECT_EQ(LocalScreen.WhereX(), 1);
  EXPECT_EQ(LocalScreen.WhereY(), 1);
  EXPECT_EQ(RowText(LocalScreen, 1, 1, 5), "hello");
  // This is a plain letter and not a clear. It overwrites the "h" at the home position to show
  // that the new attribute is used for text.
  RenderLocal("J");
  EXPECT_EQ(LocalScreen.CellAt(1, 1).attr, 0x0E);
}

TEST_F(RendererTest, VerticalTabClearsBothScreensThroughThePipeline) {
  OpenRemoteLine();
  RenderLocal(Esc("[1;33;44m") + "before\vafter");
  // Just the reset and the clear reach the line. The words before and after the VT are drawn
  // locally and must not be sent.
  EXPECT_EQ(line.sent, Esc("[0m") + Esc("[2J"));
  EXPECT_EQ(RowText(LocalScreen, 1, 1, 8), "after   ");
  EXPECT_EQ(LocalScreen.CellAt(1, 1).attr, 0x07);
  EXPECT_EQ(LocalScreen.LocalAttr, 0x07);
  EXPECT_EQ(TestState().drivers.Renderer.AnsiState, AnsiText);
  EXPECT_EQ(LocalScreen.WhereX(), 6);
}

// With a model passed in by the caller, a VT has to clear that model directly, because the
// pipeline would clear the local screen and the caller's terminal instead.
TEST_F(RendererTest, VerticalTabOnAModelOfItsOwnClearsOnlyThatModel) {
  OpenRemoteLine();
  RenderLocal("local text");
  const CellModel local = LocalScreen;
  CellModel caller;
  caller.SetWindow(1, 1, 80, 24);
  RendererState state;
  RenderInto(caller, state, Esc("[1;33;44m") + "before\vafter");
  EXPECT_TRUE(line.sent.empty()) << "nothing goes to the line";
  EXPECT_TRUE(LocalScreen == local) << "the local screen is not touched";
  EXPECT_EQ(RowText(caller, 1, 1, 8), "after   ");
  EXPECT_EQ(caller.LocalAttr, 0x07);
  EXPECT_EQ(caller.CellAt(12, 40), (Cell{' ', 0x07}));
}

TEST_F(RendererTest, ParameterStringKeepsItsFirst255Characters) {
  // 250 zeros then "1;32;44": the 255 kept end in "1;32;", so the 44 is lost.
  const std::string params = std::string(250, '0') + "1;32;44";
  RenderLocal(Esc("[") + params);
  // The sequence is still open here: characters past the limit are dropped without ending it, and
  // the final letter is still awaited.
  EXPECT_EQ(TestState().drivers.Renderer.AnsiState, AnsiSequence);
  EXPECT_EQ(TestState().drivers.Renderer.AnsiParams.size(), 255u);
  EXPECT_EQ(TestState().drivers.Renderer.AnsiParams.view(), std::string_view(params).substr(0, 255));
  RenderLocal("m");
  // The kept text reads as 1 with leading zeros, then 32, so intensity and green make 8 + 2 = 0x0A
  // on black.
  EXPECT_EQ(LocalScreen.LocalAttr, 0x0A);
  EXPECT_TRUE(TestState().drivers.Renderer.AnsiParams.empty());
}

// Feeds one byte per call through the entry for single characters. Red is 4 in PC order and
// intensity adds 8, hence 0x0C.
TEST_F(RendererTest, RenderCharDrivesTheLocalScreen) {
  for (char c : Esc("[1;31mR")) RenderChar(static_cast<std::uint8_t>(c));
  EXPECT_EQ(LocalScreen.CellAt(1, 1), (Cell{'R', 0x0C}));
}

struct ParamCase {
  const char* params;
  std::vector<std::int32_t> values;  // taken one by one until empty
};

// A parameter missing before a semicolon reads as 0, leading zeros do not make a number octal, and
// a value too large for 32 bits stops at 2147483647.
TEST(TakeParamTest, TakesParametersInOrder) {
  const ParamCase cases[] = {
      {"12;34", {12, 34}}, {";5", {0, 5}},     {"7", {7}},
      {"1;;2", {1, 0, 2}}, {"007;08", {7, 8}}, {"99999999999999999999", {2147483647}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.params);
    ShortString p(c.params);
    // The limit of ten values in the loop below ends the test even if TakeParam failed to shorten
    // the string.
    std::vector<std::int32_t> got;
    while (!p.empty() && got.size() < 10) got.push_back(TakeParam(p));
    EXPECT_EQ(got, c.values);
  }
  // An empty string yields 0 and stays empty, so a caller may ask for a parameter that was not
  // sent.
  ShortString empty;
  EXPECT_EQ(TakeParam(empty), 0);
  EXPECT_TRUE(empty.empty());
}

}  // namespace

}  // namespace dudazir
