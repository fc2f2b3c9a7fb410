/*
 * Checks that a boxed window restores the cells it covered, on the sysop's copy and on the
 * caller's screen alike. Most tests fill the screen, copy LocalScreen, open a window in an inner
 * block and compare once the block's end has closed it. The copy has to be taken before the window
 * opens, since it is the picture that closing must bring back. Nested windows need one copy per
 * level.
 */
#include "kit/door/windows.h"

#include <string>

#include "kit/door/door_fixture.h"
#include "kit/macros/macros.h"
#include "kit/output/emit_text.h"

namespace dudazir {

namespace {

class WindowsTest : public DoorTest {
 protected:
  // A screen worth putting back: every row its own colour, codes and signs in it.
  void FillScreen() {
    LoadRecords();
    for (int row = 1; row <= 24; ++row) {
      GotoRowCol(static_cast<std::int16_t>(row), 1);
      std::string text = "row " + std::to_string(row) + " @X1F @NAME@ 100% ";
      text += std::string(79 - text.size(), static_cast<char>('a' + row % 26));
      if (row == 24) text.pop_back();  // the last cell would scroll
      // LiteralText keeps the @-codes and the percent sign as plain characters in the cells, so a
      // restore that interpreted them would show up as a difference. The two colours never match,
      // as their low three bits are opposites: row 8 gets 0 and 7, row 15 gets 7 and 0.
      WriteColour(row % 8, 15 - row % 16, 0, LiteralText(text).view());
    }
    // This cursor place and colour are what a closed window must put back; the first test checks
    // for row 3, column 7 and colour 14 on 0.
    GotoRowCol(3, 7);
    SetColour(0, 14, 0);
  }
  // Stops at the first differing cell, going row by row, and names it in where, which is left
  // alone when the screens agree. Only cells are compared, so cursor and current colour need
  // checks of their own.
  static bool SameCells(const CellModel& a, const CellModel& b, std::string& where) {
    for (int row = 1; row <= 24; ++row)
      for (int col = 1; col <= 80; ++col)
        if (!(a.CellAt(row, col) == b.CellAt(row, col))) {
          where = "row " + std::to_string(row) + " column " + std::to_string(col);
          return false;
        }
    return true;
  }
  void ExpectScreensAre(const CellModel& before) {
    std::string where;
    EXPECT_TRUE(SameCells(LocalScreen, before, where)) << "the sysop's copy differs at " << where;
    EXPECT_TRUE(SameCells(CallerScreen(), before, where)) << "the caller's screen differs at " << where;
  }
};

TEST_F(WindowsTest, AWindowPutsBackWhatWasUnderItOnBothScreens) {
  FillScreen();
  const CellModel before = LocalScreen;
  {
    // Row 5, column 10, 8 rows by 30 columns: the bottom side is row 12 and the right side column
    // 39.
    Window scores(5, 10, 8, 30, "Scores");
    // The frame, the title in its top side, the inside cleared in the box's colours.
    EXPECT_EQ(LocalScreen.CellAt(5, 10).ch, 0xDA);
    EXPECT_EQ(LocalScreen.CellAt(5, 39).ch, 0xBF);
    EXPECT_EQ(LocalScreen.CellAt(12, 10).ch, 0xC0);
    EXPECT_EQ(LocalScreen.CellAt(12, 39).ch, 0xD9);
    EXPECT_EQ(LocalScreen.CellAt(8, 10).ch, 0xB3);
    // The title takes 8 cells with its blanks, leaving 20 of the 28 between the corners, 10 on
    // each side. Its S therefore stands in column 22.
    EXPECT_EQ(RowText(LocalScreen, 5, 10, 39),
              "\xDA\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4 Scores \xC4\xC4\xC4\xC4"
              "\xC4\xC4\xC4\xC4\xC4\xC4\xBF");
    EXPECT_EQ(LocalScreen.CellAt(5, 22).attr, 0x1E) << "the title in its own colour";
    EXPECT_EQ(RowText(LocalScreen, 8, 11, 38), std::string(28, ' '));
    EXPECT_EQ(LocalScreen.CellAt(8, 20).attr, 0x1B);
    EXPECT_EQ(LocalScreen.CellAt(8, 9), before.CellAt(8, 9)) << "the cell beside it untouched";
    EXPECT_EQ(LocalScreen.CellAt(13, 10), before.CellAt(13, 10)) << "the cell below it untouched";
    EXPECT_EQ(LocalScreen.CursorRow(), 6);
    EXPECT_EQ(LocalScreen.CursorCol(), 11);
    std::string where;
    EXPECT_TRUE(SameCells(LocalScreen, CallerScreen(), where)) << where;

    // Counted from 1 inside the frame, whose first cell is row 6, column 11, so this is row 7,
    // column 13.
    scores.Goto(2, 3);
    // The code at the end leaves another colour current, so the colour checks after the block show
    // that closing restores it.
    EmitText("Ada  1200 @X4E");
    EXPECT_EQ(RowText(LocalScreen, 7, 13, 22), "Ada  1200 ");
  }
  ExpectScreensAre(before);
  EXPECT_EQ(LocalScreen.CursorRow(), 3);
  EXPECT_EQ(LocalScreen.CursorCol(), 7);
  EXPECT_EQ(Output.CurrentFg, 14);
  EXPECT_EQ(Output.CurrentBg, 0);
}

TEST_F(WindowsTest, WindowsCloseInnermostFirst) {
  FillScreen();
  const CellModel before = LocalScreen;
  Window outer(3, 5, 15, 60, "Outer", BoxStyle(15, 4, 14, true));
  EXPECT_EQ(LocalScreen.CellAt(3, 5).ch, 0xC9) << "a double frame";
  outer.Goto(2, 2);
  EmitText("inside the outer one");
  // The inner window must bring back this picture, with the outer box and its text, and not the
  // bare screen.
  const CellModel withOuter = LocalScreen;
  {
    Window inner(6, 20, 6, 20, "Inner");
    inner.Clear();
  }
  ExpectScreensAre(withOuter);
  outer.Close();
  ExpectScreensAre(before);
  outer.Close();  // once only: a second call sends nothing
  const std::size_t sent = line.sent.size();
  outer.Close();
  EXPECT_EQ(line.sent.size(), sent);
}

TEST_F(WindowsTest, AWindowIsCutToTheScreenAndNeverScrollsIt) {
  FillScreen();
  const CellModel before = LocalScreen;
  {
    // Past the bottom right: cut to rows 20-24, columns 61-80.
    Window corner(20, 61, 10, 40, "Corner");
    EXPECT_EQ(LocalScreen.CellAt(20, 61).ch, 0xDA);
    EXPECT_EQ(LocalScreen.CellAt(20, 80).ch, 0xBF);
    EXPECT_EQ(LocalScreen.CellAt(24, 61).ch, 0xC0);
    EXPECT_EQ(LocalScreen.CellAt(24, 80), before.CellAt(24, 80)) << "the last cell is never written";
    // A scroll would have brought row 2 up here.
    EXPECT_EQ(RowText(LocalScreen, 1, 1, 6), "row 1 ") << "nothing scrolled";
    // Five rows and twenty columns are left after the cut, and the frame takes two of each.
    EXPECT_EQ(corner.InsideRows(), 3);
    EXPECT_EQ(corner.InsideColumns(), 18);
    corner.Goto(99, 99);  // kept inside
    EXPECT_EQ(LocalScreen.CursorRow(), 23);
    EXPECT_EQ(LocalScreen.CursorCol(), 79);
  }
  ExpectScreensAre(before);
  // Too small to draw (one column left at the edge): nothing is sent.
  const std::size_t sent = line.sent.size();
  { Window none(10, 80, 5, 5, "x"); }
  // The window has closed by now too, so neither opening nor closing sent anything.
  EXPECT_EQ(line.sent.size(), sent);
}

TEST_F(WindowsTest, InALocalSessionTheSysopsScreenIsPutBack) {
  // With no line there is no caller's screen to compare, so only the sysop's copy is checked.
  TestState().session.LocalMode = true;
  TestState().drivers.CurrentLine.reset();
  FillScreen();
  const CellModel before = LocalScreen;
  { Window w(2, 2, 10, 40, "Local"); }
  std::string where;
  EXPECT_TRUE(SameCells(LocalScreen, before, where)) << where;
}

}  // namespace

}  // namespace dudazir
