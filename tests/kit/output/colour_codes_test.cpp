/*
 * Pins the helpers that turn "@X" colour codes into terminal sequences, count and pad text holding
 * such codes, and draw a title with its rule. A code's output depends on the colours already in
 * force, so the code tests first set CurrentFg and CurrentBg, then send or translate a text and
 * compare the bytes. The title bar tests check one call from both ends: the cells of LocalScreen
 * and the bytes in line.sent.
 */
#include "kit/output/colour_codes.h"

#include <gtest/gtest.h>

#include <string>

#include "kit/drivers/local_screen.h"
#include "kit/output/emit_text.h"
#include "kit/screen/cell_model.h"
#include "kit/state/kit_state.h"
#include "support/kit_fixture.h"
#include "support/screen_text.h"
#include "support/test_state.h"

namespace dudazir {

namespace {

std::string Esc(std::string_view rest) { return "\x1b" + std::string(rest); }

std::string RowText(int row, int from = 1, int to = 80) { return RowText(LocalScreen, row, from, to); }

class ColourCodesTest : public KitTest {
 protected:
  void SetUp() override {
    KitTest::SetUp();
    OpenRemoteLine();
    SetLocalWindow(1, 1, 80, 24);
  }
};

struct CodeCase {
  const char* name;
  int fg, bg;  // the caller's colours before
  std::string text, bytes;
};

TEST_F(ColourCodesTest, CodesBecomeTheShortestChange) {
  // The first digit after "@X" is the background, the second the foreground, in hex: "@X1E" is 14
  // on 1, sent as 1;33;44. A dark foreground needs the 0 that ends brightness, and that 0 also
  // makes the background black, so from 15 on 1 "@X07" sends no 40. In "a@@X0FX0Fb" the inner code
  // goes first and sends nothing; the rest closes up to "a@X0Fb", a code again.
  const CodeCase cases[] = {
      {"first code sends both", -1, -1, "@X0FHi", Esc("[1;37;40m") + "Hi"},
      {"the second of two equal codes vanishes", -1, -1, "@X0F@X0FHi", Esc("[1;37;40m") + "Hi"},
      {"background only", 15, 0, "@X1Fab", Esc("[44m") + "ab"},
      {"dark foreground resets the background", 15, 1, "@X07ab", Esc("[0;37m") + "ab"},
      {"each code against the one before", -1, -1, "@X1E@X1Fx", Esc("[1;33;44m") + Esc("[1;37m") + "x"},
      {"lower-case x is text", 15, 0, "@x0F", "@x0F"},
      {"one digit at the end", -1, -1, "ab@XE", "ab" + Esc("[1;33;40m")},
      {"nothing after the code at the end", 15, 0, "abc@X", "abc" + Esc("[0;30m")},
      {"not a number reads 0", -1, -1, "a@X 1b", "a" + Esc("[0;30m") + "b"},
      {"ZZ reads 0", -1, -1, "a@XZZb", "a" + Esc("[0;30m") + "b"},
      {"a blink background is its colour", 15, 0, "@X9Fab", Esc("[44m") + "ab"},
      {"neighbours close up into a code", 15, 0, "a@@X0FX0Fb", "ab"},
      {"three characters are never expanded", 15, 1, "@X0", "@X0"},
      {"codes in the middle", 15, 0, "one@X0Etwo@X0Fthree", "one" + Esc("[1;33m") + "two" + Esc("[1;37m") + "three"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    line.sent.clear();
    // A -1 equals no colour, so the first code after it has to send both foreground and
    // background.
    TestState().output.CurrentFg = static_cast<std::int16_t>(c.fg);
    TestState().output.CurrentBg = static_cast<std::int16_t>(c.bg);
    EmitText(c.text);
    EXPECT_EQ(line.sent, c.bytes);
  }
}

TEST_F(ColourCodesTest, TranslationUpdatesTheColourState) {
  ShortString text("@X1E@X4F");
  TestState().output.CurrentFg = -1;
  TestState().output.CurrentBg = -1;
  TranslateColourCodes(text);
  EXPECT_EQ(text, Esc("[1;33;44m") + Esc("[1;37;41m"));
  EXPECT_EQ(Output.CurrentFg, 15);
  EXPECT_EQ(Output.CurrentBg, 4);
}

TEST_F(ColourCodesTest, NeverMoreThan255Characters) {
  // 250 letters and a code of 4 make 254 characters. The code grows to the 10 of ESC[1;33;44m, 260
  // in all, so only its first 5 fit below the limit.
  ShortString text(std::string(250, 'a') + "@X1E");
  TestState().output.CurrentFg = -1;
  TestState().output.CurrentBg = -1;
  TranslateColourCodes(text);
  EXPECT_EQ(text.size(), 255u);
  EXPECT_EQ(text.view().substr(250), "\x1b[1;3") << "cut at 255 like every text";
  std::string many;
  // The two colours alternate so that each code is a real change, growing from 4 characters to 10.
  // The 252 characters pass the limit with the first one, and codes pushed towards the end must
  // still not remain as text.
  for (int i = 0; i < 63; ++i) many += (i % 2) ? "@X1E" : "@X70";
  ShortString codes(many);
  TranslateColourCodes(codes);
  EXPECT_EQ(codes.size(), 255u);
  EXPECT_FALSE(codes.Contains("@X"));
}

TEST(CountOccurrencesTest, CountsByDeletingEachFirstOccurrence) {
  // Taking out the middle pair of "@@XX" joins its neighbours into another "@X", so the count is 2
  // where a plain scan would find 1.
  EXPECT_EQ(CountOccurrences("@@XX", "@X"), 2);
  EXPECT_EQ(CountOccurrences("aaaa", "aa"), 2);
  EXPECT_EQ(CountOccurrences("abc", ""), 0);
  EXPECT_EQ(CountOccurrences("", "a"), 0);
  EXPECT_EQ(CountOccurrences("@X0F@X1E", "@X"), 2);
  EXPECT_EQ(CountOccurrences("@x0F", "@X"), 0);
}

TEST(PadVisibleTest, PadsToTheVisibleWidth) {
  struct Case {
    std::string text;
    int width;
    std::string want;
  };
  // A code takes 4 characters but no width: "@X0FHi" shows 2, so width 5 adds 3 spaces. For width
  // 253 the result would need 257 characters, and the limit of 255 leaves room for 251 spaces.
  const Case cases[] = {
      {"@X0FHi", 5, "@X0FHi   "},
      {"abc", 2, "ab"},
      {"ab", 2, "ab"},
      {"abc", 0, ""},
      {"", 3, "   "},
      {"@X0F", 253, "@X0F" + std::string(251, ' ')},
      {std::string(255, 'z'), 255, std::string(255, 'z')},
      {"x", -4, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 10) + "/" + std::to_string(c.width));
    EXPECT_EQ(PadVisible(c.text, c.width), c.want);
  }
}

TEST_F(ColourCodesTest, TitleBarCentresTheTitleAboveTheRule) {
  const std::string title = "RIRI-Z-ARUVA CHATTER!";
  ASSERT_EQ(title.size(), 21u);
  ClearScreen();
  line.sent.clear();
  DrawTitleBar(2, 0, title, static_cast<char>(196));
  EXPECT_EQ(RowText(1, 29, 49), title) << "a title of 21 characters stands at column 29";
  EXPECT_EQ(RowText(1, 1, 28), std::string(28, ' '));
  EXPECT_EQ(LocalScreen.CellAt(1, 29).attr, 0x0F);
  EXPECT_EQ(RowText(2), std::string(80, static_cast<char>(196)));
  EXPECT_EQ(LocalScreen.CellAt(2, 1).attr, 0x08);
  EXPECT_EQ(LocalScreen.CellAt(2, 80).attr, 0x08);
  EXPECT_EQ(LocalScreen.WhereY(), 3);
  EXPECT_EQ(LocalScreen.WhereX(), 1);
  EXPECT_EQ(line.sent.substr(0, 6), Esc("[2;1f"));
  EXPECT_NE(line.sent.find(Esc("[1;29f")), std::string::npos);
  EXPECT_EQ(line.sent.substr(line.sent.size() - 6), Esc("[3;1f"));
}

TEST_F(ColourCodesTest, TitleBarStylesOneAndTwo) {
  const std::string title = "RIRI-Z-ARUVA CHATTER!";
  const std::string rule(80, '-');
  ClearScreen();
  DrawTitleBar(5, 1, title, '-');
  EXPECT_EQ(RowText(5), std::string(28, '-') + title + std::string(31, '-')) << "the rule on both sides";
  EXPECT_EQ(LocalScreen.CellAt(5, 28).attr, 0x08);
  EXPECT_EQ(LocalScreen.CellAt(5, 29).attr, 0x0F);
  EXPECT_EQ(LocalScreen.CellAt(5, 50).attr, 0x08);
  EXPECT_EQ(LocalScreen.WhereY(), 6);

  ClearScreen();
  // The first argument is the row of the rule in each style, and the title goes above it, into it
  // or below it. Here the cursor ends on row 4, above the rule, where style 1 left it on row 6.
  DrawTitleBar(5, 2, title, '-');
  EXPECT_EQ(RowText(5), rule);
  EXPECT_EQ(RowText(6, 29, 49), title) << "style 2 puts the title below the rule";
  EXPECT_EQ(LocalScreen.WhereY(), 4);
  EXPECT_EQ(LocalScreen.WhereX(), 1);
}

}  // namespace

}  // namespace dudazir
