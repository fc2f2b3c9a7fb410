#include "kit/screen/cell_model.h"

#include <gtest/gtest.h>

#include <string>

#include "support/screen_text.h"

namespace dudazir {

namespace {

CellModel SessionScreen() {
  CellModel m;
  m.SetWindow(1, 1, 80, 24);
  return m;
}

TEST(CellModelTest, TextWrapsAtTheRightEdgeAndScrollsOnlyTheWindow) {
  CellModel m = SessionScreen();
  m.PutColourText(1, 25, 15, 1, "status");
  m.WriteText("first");
  m.GotoXY(78, 24);
  m.LocalAttr = 0x1E;
  m.WriteText("abcde");  // c fills column 80, d and e wrap onto a new bottom row
  EXPECT_EQ(RowText(m, 23, 78, 80), "abc");
  EXPECT_EQ(RowText(m, 24, 1, 3), "de ");
  EXPECT_EQ(m.CellAt(24, 3).attr, 0x1E) << "the new bottom row is cleared in LocalAttr";
  EXPECT_EQ(RowText(m, 25, 1, 6), "status") << "the status row does not scroll";
  EXPECT_EQ(m.CellAt(25, 1).attr, 0x1F);
  EXPECT_EQ(m.WhereX(), 3);
  EXPECT_EQ(m.WhereY(), 24);
  EXPECT_NE(RowText(m, 1, 1, 5), "first") << "row 1 scrolled away";
}

TEST(CellModelTest, LineFeedOnTheBottomRowScrolls) {
  CellModel m = SessionScreen();
  m.WriteText("one\r\ntwo");
  EXPECT_EQ(RowText(m, 2, 1, 3), "two");
  m.GotoXY(5, 24);
  m.WriteText("\n");
  EXPECT_EQ(RowText(m, 1, 1, 3), "two");
  EXPECT_EQ(m.WhereY(), 24);
  EXPECT_EQ(m.WhereX(), 5) << "LF does not return the carriage";
  m.WriteText("\b\b\b\b\b\b");
  EXPECT_EQ(m.WhereX(), 1) << "BS stops at the left edge, erasing nothing";
  EXPECT_EQ(RowText(m, 1, 1, 3), "two");
}

TEST(CellModelTest, SmallWindowKeepsEverythingElse) {
  CellModel m;
  for (int r = 1; r <= 25; ++r) m.PutColourText(1, r, 7, 0, std::string(80, '.'));
  m.SetWindow(10, 5, 14, 6);
  EXPECT_EQ(m.WhereX(), 1);
  EXPECT_EQ(m.WhereY(), 1);
  EXPECT_EQ(m.CursorCol(), 10);
  EXPECT_EQ(m.CursorRow(), 5);
  m.WriteText("abcdefghijklm");  // five columns: wraps twice, scrolls once
  EXPECT_EQ(RowText(m, 5, 9, 15), ".fghij.");
  EXPECT_EQ(RowText(m, 6, 9, 15), ".klm  .");
  EXPECT_EQ(RowText(m, 4, 1, 80), std::string(80, '.'));
  EXPECT_EQ(RowText(m, 7, 1, 80), std::string(80, '.'));
  m.GotoXY(6, 1);  // outside the window: nothing
  EXPECT_EQ(m.WhereX(), 4);
  m.GotoXY(1, 3);
  EXPECT_EQ(m.WhereY(), 2);
  m.GotoXY(0, 1);
  EXPECT_EQ(m.WhereX(), 4);
  m.GotoXY(2, 1);
  m.ClrEol();
  EXPECT_EQ(RowText(m, 5, 9, 15), ".f    .");
  m.ClrScr();
  EXPECT_EQ(RowText(m, 5, 9, 15), ".     .");
  EXPECT_EQ(RowText(m, 6, 9, 15), ".     .");
  EXPECT_EQ(m.WhereX(), 1);
  EXPECT_EQ(m.WhereY(), 1);
}

TEST(CellModelTest, InvalidWindowsAreIgnored) {
  CellModel m = SessionScreen();
  for (auto [l, t, r, b] : {std::array{0, 1, 80, 24}, std::array{1, 1, 81, 24}, std::array{1, 1, 80, 26},
                            std::array{5, 1, 4, 24}, std::array{1, 9, 80, 8}}) {
    m.SetWindow(l, t, r, b);
    EXPECT_EQ(m.WindowLeft(), 1);
    EXPECT_EQ(m.WindowBottom(), 24);
  }
}

struct ColourCase {
  const char* name;
  std::uint8_t before;
  bool background;
  int c;
  std::uint8_t after;
};

TEST(CellModelTest, ForegroundAndBackgroundChanges) {
  const ColourCase cases[] = {
      {"foreground keeps the background, clears blink", 0x97, false, 14, 0x1E},
      {"foreground above 15 blinks", 0x17, false, 17, 0x91},
      {"background keeps foreground and blink", 0x8E, true, 3, 0xBE},
      {"background is taken mod 8", 0x0E, true, 9, 0x1E},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CellModel m;
    m.LocalAttr = c.before;
    if (c.background)
      m.TextBackground(c.c);
    else
      m.TextColor(c.c);
    EXPECT_EQ(m.LocalAttr, c.after);
  }
  CellModel m;
  m.LocalAttr = 0x17;
  m.HighVideo();
  EXPECT_EQ(m.LocalAttr, 0x1F);
  m.LowVideo();
  EXPECT_EQ(m.LocalAttr, 0x17);
}

TEST(CellModelTest, DirectWritesAndTheCursor) {
  CellModel m;
  m.LocalAttr = 0x4E;
  m.ClrScr();
  m.PutText(79, 1, "wxyz");  // runs on into the next row
  EXPECT_EQ(RowText(m, 1, 79, 80), "wx");
  EXPECT_EQ(RowText(m, 2, 1, 2), "yz");
  EXPECT_EQ(m.CellAt(2, 2).attr, 0x4E) << "PutText leaves attributes alone";
  m.PutColourText(1, 25, 15, 1, "S");
  EXPECT_EQ(m.Cells()[3840 / 2], (Cell{'S', 0x1F})) << "row 25 column 1 is offset 3840 of the screen";
  m.PutColourText(78, 25, 2, 0, "abcdef");  // stops at the end of the screen
  EXPECT_EQ(RowText(m, 25, 78, 80), "abc");
  m.PutText(1, 26, "nothing");
  m.PutText(0, 1, "nothing");
  EXPECT_EQ(m.CellAt(1, 1).ch, ' ');
  m.SetCursor(1, 1);
  EXPECT_EQ(m.CursorCol(), 1);
  EXPECT_EQ(m.CursorRow(), 1);
  m.SetCursor(200, -3);
  EXPECT_EQ(m.CursorCol(), 80);
  EXPECT_EQ(m.CursorRow(), 1);
  const int moved = m.CursorCol();
  m.PutText(1, 3, "x");
  EXPECT_EQ(m.CursorCol(), moved) << "direct writes do not move the cursor";
}

TEST(CellModelTest, EqualityComparesCellsWindowAndCursor) {
  CellModel a = SessionScreen(), b = SessionScreen();
  EXPECT_TRUE(a == b);
  b.GotoXY(2, 1);
  EXPECT_FALSE(a == b);
  b.GotoXY(1, 1);
  b.CellAt(25, 80).attr = 0x70;
  EXPECT_FALSE(a == b);
  b = a;
  b.LocalAttr = 0x0F;
  EXPECT_FALSE(a == b);
}

}  // namespace

namespace {

// A full-width window scrolls by turning its stored rows. The same random
// operations on a model whose rows pile up turned and on one put back in
// screen order after every step must give the same screen, read cell by
// cell and as a whole, through window changes, direct writes and clears.
TEST(CellModelTest, ScrollingByTurningRowsShowsTheSameScreen) {
  std::uint32_t seed = 12345;
  auto next = [&seed](std::uint32_t n) {
    seed = seed * 1664525u + 1013904223u;
    return (seed >> 8) % n;
  };
  for (int round = 0; round < 40; ++round) {
    SCOPED_TRACE(round);
    CellModel turned, ordered;
    auto both = [&](auto&& op) {
      op(turned);
      op(ordered);
      (void)ordered.Cells();  // back in screen order at every step
    };
    for (int step = 0; step < 600; ++step) {
      const std::uint32_t what = next(100);
      if (what < 3) {
        // Mostly the whole width (rows 1-24 or all 25), now and then less.
        const int top = 1 + static_cast<int>(next(3)), bottom = 23 + static_cast<int>(next(3));
        const bool narrow = next(4) == 0;
        const int left = narrow ? 1 + static_cast<int>(next(10)) : 1;
        const int right = narrow ? 70 + static_cast<int>(next(11)) : 80;
        both([&](CellModel& m) { m.SetWindow(left, top, right, bottom); });
      } else if (what < 5) {
        const int col = 1 + static_cast<int>(next(80)), row = 1 + static_cast<int>(next(25));
        const std::string text(next(100), static_cast<char>('A' + next(26)));
        both([&](CellModel& m) { m.PutColourText(col, row, 14, 1, text); });
      } else if (what < 6) {
        both([](CellModel& m) { m.ClrScr(); });
      } else if (what < 8) {
        both([](CellModel& m) { m.ClrEol(); });
      } else if (what < 12) {
        const int x = 1 + static_cast<int>(next(80)), y = 1 + static_cast<int>(next(25));
        both([&](CellModel& m) { m.GotoXY(x, y); });
      } else if (what < 40) {
        both([](CellModel& m) { m.WriteChar('\n'); });
      } else if (what < 45) {
        const int attr = static_cast<int>(next(16));
        both([&](CellModel& m) { m.TextColor(attr); });
      } else {
        std::string run(1 + next(120), 'x');
        for (char& c : run) c = static_cast<char>('a' + next(26));
        both([&](CellModel& m) {
          m.WriteRun(reinterpret_cast<const std::uint8_t*>(run.data()), run.size());
          m.WriteChar('\r');
        });
      }
      if (step % 50 == 0) {
        for (int r = 1; r <= CellModel::kRows; ++r)
          for (int c = 1; c <= CellModel::kCols; ++c) ASSERT_EQ(turned.CellAt(r, c), ordered.CellAt(r, c));
      }
    }
    EXPECT_TRUE(turned == ordered);
    EXPECT_EQ(turned.Cells(), ordered.Cells());
  }
}

}  // namespace

}  // namespace dudazir
