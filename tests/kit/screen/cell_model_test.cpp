/*
 * Exercises CellModel, the in-memory text screen of 80 columns and 25 rows, without a line or a
 * session. Text written at the cursor wraps and scrolls inside a window or a smaller region, while
 * direct writes go to absolute positions and leave the cursor alone. The tests fill the screen
 * with known text, apply an operation and read back cells, cursor and attribute, looking also at
 * the rows and columns that must stay untouched. The last test runs two models side by side,
 * because scrolling turns stored rows and the turned order must never show.
 */
#include "kit/screen/cell_model.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>

#include "support/screen_text.h"

namespace dudazir {

namespace {

// Rows 1 to 24 form the window, so row 25 can serve as a status row outside it.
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
  // Differs from the attribute of the text already on the screen, so the cells cleared by the
  // scroll can be told from old ones.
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
  // Six steps back from column 5: four reach column 1 and the other two do nothing.
  m.WriteText("\b\b\b\b\b\b");
  EXPECT_EQ(m.WhereX(), 1) << "BS stops at the left edge, erasing nothing";
  EXPECT_EQ(RowText(m, 1, 1, 3), "two");
}

TEST(CellModelTest, SmallWindowKeepsEverythingElse) {
  CellModel m;
  // Dots everywhere make any write or scroll that leaks out of the small window visible.
  for (int r = 1; r <= 25; ++r) m.PutColourText(1, r, 7, 0, std::string(80, '.'));
  m.SetWindow(10, 5, 14, 6);
  EXPECT_EQ(m.WhereX(), 1);
  EXPECT_EQ(m.WhereY(), 1);
  EXPECT_EQ(m.CursorCol(), 10);
  EXPECT_EQ(m.CursorRow(), 5);
  // The 13 letters fall into abcde, fghij and klm. The window has two rows, so the first group
  // scrolls out, and the cursor ends at column 4 of row 2. GotoXY and WhereX count from the
  // window's corner, CursorCol and CursorRow from the screen's.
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
  // Left, top, right, bottom, each set breaking one rule: left below 1, right beyond 80, bottom
  // beyond 25, left past right, top past bottom. The earlier window has to survive each of them.
  for (auto [l, t, r, b] : {std::array{0, 1, 80, 24}, std::array{1, 1, 81, 24}, std::array{1, 1, 80, 26},
                            std::array{5, 1, 4, 24}, std::array{1, 9, 80, 8}}) {
    m.SetWindow(l, t, r, b);
    EXPECT_EQ(m.WindowLeft(), 1);
    EXPECT_EQ(m.WindowBottom(), 24);
  }
}

// The attributes are bytes with blink in the top bit, the background in the next three and the
// foreground in the low four; the flag picks which of the two setters is called.
struct ColourCase {
  const char* name;
  std::uint8_t before;
  bool background;
  int c;
  std::uint8_t after;
};

TEST(CellModelTest, ForegroundAndBackgroundChanges) {
  // TextColor rewrites blink along with the foreground: 14 turns 0x97 into 0x1E, and 17 is 1 plus
  // blink, giving 0x91 over background 1. TextBackground touches only its three bits, so 3 turns
  // 0x8E into 0xBE, and 9 counts as 1.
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
  // Only the brightness bit, 0x08, is set here and cleared again below.
  m.HighVideo();
  EXPECT_EQ(m.LocalAttr, 0x1F);
  m.LowVideo();
  EXPECT_EQ(m.LocalAttr, 0x17);
}

TEST(CellModelTest, DirectWritesAndTheCursor) {
  CellModel m;
  m.LocalAttr = 0x4E;
  m.ClrScr();
  // Two characters fit in columns 79 and 80, the other two go to row 2. Direct writes know no
  // window edge and stop only at the end of the screen.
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
  // SetCursor pulls a position into the screen, here to column 80 of row 1, whereas GotoXY ignores
  // one outside the window.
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
  // A cell outside the window counts in the comparison as well.
  b.CellAt(25, 80).attr = 0x70;
  EXPECT_FALSE(a == b);
  // Made equal again first, so that the attribute alone makes the difference.
  b = a;
  b.LocalAttr = 0x0F;
  EXPECT_FALSE(a == b);
}

// The wrap a terminal defers: the cursor stays on the last column it wrote
// and the next character starts the next row. Every move settles the owed
// wrap but LF, which carries it down a row.
TEST(CellModelTest, DeferredWrapWaitsForTheNextCharacter) {
  auto text = [](CellModel& m, std::string_view t, CellModel::Wrap w) {
    m.WriteRun(reinterpret_cast<const std::uint8_t*>(t.data()), t.size(), w);
  };
  struct Case {
    const char* name;
    std::function<void(CellModel&)> after;  // what follows 80 characters written from column 1 of row 3
    int col, row;                           // where "X" then lands
  };
  // After the 80 characters the cursor rests on column 80 of row 3 with a wrap owed. LF moves to
  // row 4 and keeps the debt, so "X" lands in column 1 of row 5. CR pays it by going to column 1
  // of row 3. With "y" in between, "y" takes column 1 of row 4 and "X" column 2.
  const Case cases[] = {
      {"the next character wraps", [](CellModel&) {}, 1, 4},
      {"CR settles the wrap", [](CellModel& m) { m.WriteChar('\r'); }, 1, 3},
      {"LF carries it a row down", [](CellModel& m) { m.WriteChar('\n'); }, 1, 5},
      {"BS gives it up on the last column", [](CellModel& m) { m.WriteChar('\b'); }, 80, 3},
      {"a move settles it", [](CellModel& m) { m.GotoXY(80, 3); }, 80, 3},
      {"a direct cursor settles it", [](CellModel& m) { m.SetCursor(80, 3); }, 80, 3},
      {"a window's own character wraps first", [](CellModel& m) { m.WriteChar('y'); }, 2, 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CellModel m = SessionScreen();
    m.GotoXY(1, 3);
    text(m, std::string(80, 'a'), CellModel::Wrap::kDeferred);
    EXPECT_TRUE(m.WrapPending());
    EXPECT_EQ(m.WhereX(), 80);
    EXPECT_EQ(m.WhereXPastEdge(), 81);
    c.after(m);
    text(m, "X", CellModel::Wrap::kDeferred);
    EXPECT_EQ(m.CellAt(c.row, c.col).ch, 'X');
    // Columns 1 and 80 are left out because in some cases "X" overwrites one of them.
    EXPECT_EQ(RowText(m, 3, 2, 79), std::string(78, 'a'));
  }
  // On the bottom row nothing scrolls until the next character comes.
  CellModel m = SessionScreen();
  m.PutColourText(1, 1, 7, 0, "top");
  m.GotoXY(1, 24);
  // The bottom row is full but "top" must still be on row 1; the scroll comes only with the "c"
  // written next.
  text(m, std::string(80, 'b'), CellModel::Wrap::kDeferred);
  EXPECT_EQ(RowText(m, 1, 1, 3), "top");
  EXPECT_EQ(m.CellAt(24, 80).ch, 'b');
  text(m, "c", CellModel::Wrap::kDeferred);
  EXPECT_EQ(RowText(m, 23, 1, 80), std::string(80, 'b'));
  EXPECT_EQ(RowText(m, 24, 1, 2), "c ");
  // A run longer than a row wraps in its middle as at once, only its end waits.
  CellModel d = SessionScreen(), n = SessionScreen();
  // 170 characters are two full rows and 10 more, so the run ends in mid-row with no wrap owed and
  // both modes must agree completely.
  const std::string long_run(170, 'z');
  text(d, long_run, CellModel::Wrap::kDeferred);
  text(n, long_run, CellModel::Wrap::kAtOnce);
  EXPECT_TRUE(d == n);
  // Equality counts the owed wrap.
  CellModel owed = SessionScreen(), settled = SessionScreen();
  owed.GotoXY(80, 1);
  text(owed, "a", CellModel::Wrap::kDeferred);
  // Builds the same cell and the same cursor position by direct means, so the owed wrap is the
  // only thing left to differ.
  settled.PutText(80, 1, "a");
  settled.GotoXY(80, 1);
  EXPECT_EQ(owed.Cells(), settled.Cells());
  EXPECT_EQ(owed.WhereX(), settled.WhereX());
  EXPECT_FALSE(owed == settled);
}

TEST(CellModelTest, WrapOffKeepsWritingTheLastColumn) {
  CellModel m = SessionScreen();
  m.GotoXY(75, 2);
  const std::string t = "abcdefghij";
  // Columns 75 to 80 take a to f, then g, h, i and j overwrite column 80 in turn, leaving j there.
  m.WriteRun(reinterpret_cast<const std::uint8_t*>(t.data()), t.size(), CellModel::Wrap::kOff);
  EXPECT_EQ(RowText(m, 2, 75, 80), "abcdej");
  EXPECT_EQ(m.WhereX(), 80);
  EXPECT_EQ(m.WhereY(), 2);
  EXPECT_FALSE(m.WrapPending());
  EXPECT_EQ(RowText(m, 3, 1, 5), "     ");
}

// A window of rows 1-24 with "r<n>" written at the start of row n.
CellModel NumberedRows(int left = 1, int right = 80) {
  CellModel m;
  m.SetWindow(left, 1, right, 24);
  // The loop includes row 25, below the window, to show whether a scroll reaches too far. PutText
  // takes screen columns, so the label stands at the window's left edge.
  for (int r = 1; r <= 25; ++r) m.PutText(left, r, "r" + std::to_string(r));
  return m;
}

// Joins three columns of each row into one string, so a single comparison shows how a whole block
// of rows moved.
std::string FirstColumns(const CellModel& m, int from, int to, int left = 1) {
  std::string s;
  for (int r = from; r <= to; ++r) s += RowText(m, r, left, left + 2) + "|";
  return s;
}

TEST(CellModelTest, ScrollingRegionKeepsTheRowsAroundIt) {
  for (const int left : {1, 11}) {  // the whole width (rows turned) and a narrow window (rows moved)
    SCOPED_TRACE(left);
    CellModel m = NumberedRows(left, left == 1 ? 80 : 60);
    m.SetRegion(5, 7);
    EXPECT_EQ(m.RegionTop(), 5);
    EXPECT_EQ(m.RegionBottom(), 7);
    m.GotoXY(2, 7);
    // LF on the region's last row scrolls rows 5 to 7 only: r5 is lost, r6 and r7 move up, row 7
    // is blank, and r4 and r8 stay.
    m.WriteChar('\n');
    EXPECT_EQ(FirstColumns(m, 4, 8, left), "r4 |r6 |r7 |   |r8 |");
    EXPECT_EQ(m.WhereY(), 7);
    EXPECT_EQ(m.WhereX(), 2);
    // Below the region the cursor goes down to the window's bottom row and stays.
    m.GotoXY(1, 23);
    m.WriteText("\n\n\n");
    EXPECT_EQ(m.WhereY(), 24);
    EXPECT_EQ(FirstColumns(m, 22, 25, left), "r22|r23|r24|r25|");
    // A region that is not inside the window, or is one row, is ignored.
    for (auto [t, b] : {std::pair{0, 5}, std::pair{3, 25}, std::pair{6, 6}, std::pair{9, 2}}) {
      m.SetRegion(t, b);
      EXPECT_EQ(m.RegionTop(), 5);
      EXPECT_EQ(m.RegionBottom(), 7);
    }
    m.SetWindow(left, 1, left == 1 ? 80 : 60, 24);
    EXPECT_EQ(m.RegionTop(), 1) << "a new window scrolls whole";
    EXPECT_EQ(m.RegionBottom(), 24);
  }
}

TEST(CellModelTest, InsertAndDeleteCharactersAndLines) {
  struct Case {
    const char* name;
    std::function<void(CellModel&)> op;
    std::string row2;                   // columns 1-8 of row 2 afterwards
    std::string firstColumns;           // rows 1-7, first three columns
    std::string lastRows = "r24|r25|";  // rows 24 and 25: row 25 lies outside the window
  };
  const std::string untouched = "r1 |r2 |r3 |r4 |r5 |r6 |r7 |";
  // The cursor stands on column 4 of row 2, and the row reads "r2 abcdefg". Line operations start
  // at the cursor's row and end at the region's last row if the cursor is inside it, otherwise at
  // the window's. A count that is too large only empties that stretch: 9 lines inserted at row 2
  // of region 1 to 4 blank rows 2 to 4 and leave r5 in place.
  const Case cases[] = {
      {"insert two characters", [](CellModel& m) { m.InsertChars(2); }, "r2   abc", untouched},
      {"delete two characters", [](CellModel& m) { m.DeleteChars(2); }, "r2 cdefg", untouched},
      {"erase columns", [](CellModel& m) { m.EraseColumns(3, 5); }, "r2   cde", untouched},
      {"erase columns clipped", [](CellModel& m) { m.EraseColumns(-4, 2); }, "   abcde", "r1 |   |r3 |r4 |r5 |r6 |r7 |"},
      {"insert two lines", [](CellModel& m) { m.InsertLines(2); }, "        ", "r1 |   |   |r2 |r3 |r4 |r5 |",
       "r22|r25|"},
      {"delete two lines", [](CellModel& m) { m.DeleteLines(2); }, "r4      ", "r1 |r4 |r5 |r6 |r7 |r8 |r9 |",
       "   |r25|"},
      {"insert lines within the region",
       [](CellModel& m) {
         m.SetRegion(1, 4);
         m.GotoXY(4, 2);
         m.InsertLines(9);
       },
       "        ", "r1 |   |   |   |r5 |r6 |r7 |"},
      {"delete lines within the region",
       [](CellModel& m) {
         m.SetRegion(1, 4);
         m.GotoXY(4, 2);
         m.DeleteLines(1);
       },
       "r3      ", "r1 |r3 |r4 |   |r5 |r6 |r7 |"},
      {"insert lines below the region move rows to the window's bottom",
       [](CellModel& m) {
         m.SetRegion(1, 2);
         m.GotoXY(4, 5);
         m.InsertLines(1);
       },
       "r2 abcde", "r1 |r2 |r3 |r4 |   |r5 |r6 |", "r23|r25|"},
      {"past the last column owes nothing to shift",
       [](CellModel& m) {
         m.GotoXY(80, 2);
         m.DeleteChars(80);
       },
       "r2 abcde", untouched},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CellModel m = NumberedRows();
    m.PutText(4, 2, "abcdefg");
    m.GotoXY(4, 2);
    c.op(m);
    EXPECT_EQ(RowText(m, 2, 1, 8), c.row2);
    EXPECT_EQ(FirstColumns(m, 1, 7), c.firstColumns);
    EXPECT_EQ(FirstColumns(m, 24, 25), c.lastRows);
  }
}

}  // namespace

namespace {

// A full-width window scrolls by turning its stored rows. The same random
// operations on a model whose rows pile up turned and on one put back in
// screen order after every step must give the same screen, read cell by
// cell and as a whole, through window changes, direct writes and clears.
TEST(CellModelTest, ScrollingByTurningRowsShowsTheSameScreen) {
  // A fixed seed repeats the same operations on each run, so a failing round can be reproduced.
  std::uint32_t seed = 12345;
  auto next = [&seed](std::uint32_t n) {
    seed = seed * 1664525u + 1013904223u;
    // The low bits of such a generator repeat in short cycles, so they are dropped before the
    // remainder is taken.
    return (seed >> 8) % n;
  };
  for (int round = 0; round < 40; ++round) {
    SCOPED_TRACE(round);
    CellModel turned, ordered;
    // Runs one operation on both models. Random values must be drawn before the call and captured:
    // drawn inside, they would differ between the two models and the screens would part for no
    // fault of the scrolling.
    auto both = [&](auto&& op) {
      op(turned);
      op(ordered);
      (void)ordered.Cells();  // back in screen order at every step
    };
    for (int step = 0; step < 600; ++step) {
      // The shares favour scrolling: about a quarter of the steps are line feeds and over half
      // write text, while window changes, clears and moves are rare enough for turned rows to pile
      // up between them.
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
      } else if (what < 14) {
        // Now and then a region, rows in and out, and a deferred wrap.
        const int top = 1 + static_cast<int>(next(12)), bottom = top + 1 + static_cast<int>(next(12));
        const int n = 1 + static_cast<int>(next(4)), kind = static_cast<int>(next(4));
        both([&](CellModel& m) {
          if (kind == 0) m.SetRegion(top, bottom);
          if (kind == 1) m.InsertLines(n);
          if (kind == 2) m.DeleteLines(n);
          if (kind == 3) m.WriteRun(reinterpret_cast<const std::uint8_t*>("dddd"), 4, CellModel::Wrap::kDeferred);
        });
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
        // Reads through CellAt and not Cells(), which would put the turned model in screen order
        // and end the very state under test.
        for (int r = 1; r <= CellModel::kRows; ++r)
          for (int c = 1; c <= CellModel::kCols; ++c) ASSERT_EQ(turned.CellAt(r, c), ordered.CellAt(r, c));
      }
    }
    // Compared while the turned model's rows may still be out of order; only the next line asks it
    // for Cells().
    EXPECT_TRUE(turned == ordered);
    EXPECT_EQ(turned.Cells(), ordered.Cells());
  }
}

}  // namespace

}  // namespace dudazir
