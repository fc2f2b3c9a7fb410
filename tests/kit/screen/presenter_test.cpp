
/*
 * Checks that a terminal is sent just the cells in which the current model differs from the one
 * last shown. Some tests call Present on two models of their own and see the shown one brought
 * level with the current one. The others write to LocalScreen and go through PresentIfDue, which
 * waits for the test clock, or PresentNow, which does not. The recording terminal keeps the cells
 * drawn and counts the flushes, so needless output shows up as well as lost output.
 */
#include <gtest/gtest.h>

#include "kit/drivers/local_screen.h"
#include "kit/screen/cell_model.h"
#include "kit/state/kit_state.h"
#include "support/kit_fixture.h"

namespace dudazir {

namespace {

class PresenterTest : public KitTest {};

TEST_F(PresenterTest, OnlyChangedCellsAreDrawn) {
  CellModel now, shown;
  RecordingTerminal term;
  EXPECT_EQ(Present(now, shown, term), 0);
  EXPECT_TRUE(term.drawn.empty());
  EXPECT_EQ(term.flushes, 0) << "nothing changed, nothing sent";

  // The model counts rows and columns from 1 and the terminal from 0, so cell 7, 33 is drawn at 6,
  // 32.
  now.CellAt(7, 33) = {'x', 0x1E};
  EXPECT_EQ(Present(now, shown, term), 1);
  ASSERT_EQ(term.drawn.size(), 1u);
  EXPECT_EQ(term.drawn[0].row, 6);
  EXPECT_EQ(term.drawn[0].col, 32);
  EXPECT_EQ(term.drawn[0].ch, 'x');
  EXPECT_EQ(term.drawn[0].attr, 0x1E);
  EXPECT_EQ(shown, now);
  EXPECT_EQ(term.flushes, 1);

  // The corners: no cell is lost at the row ends or the last row.
  term.drawn.clear();
  now.CellAt(1, 1).ch = 'a';
  now.CellAt(1, 80).ch = 'b';
  now.CellAt(25, 80).ch = 'c';
  EXPECT_EQ(Present(now, shown, term), 3);
  EXPECT_EQ(term.screen[0].first, 'a');
  EXPECT_EQ(term.screen[79].first, 'b');
  // The last cell is 24 * 80 + 79 = 1999.
  EXPECT_EQ(term.screen[1999].first, 'c');
}

TEST_F(PresenterTest, TheCursorIsPlacedWhereTheModelHasIt) {
  CellModel now, shown;
  RecordingTerminal term;
  // SetCursor takes the column first, unlike CellAt: column 17, row 9 becomes row 8, column 16 on
  // the terminal.
  now.SetCursor(17, 9);
  EXPECT_EQ(Present(now, shown, term), 0);
  EXPECT_EQ(term.cursorRow, 8);
  EXPECT_EQ(term.cursorCol, 16);
  EXPECT_EQ(term.flushes, 1) << "a cursor move alone is sent";
  EXPECT_EQ(shown, now);
}

TEST_F(PresenterTest, ControlBytesReachTheTerminalAsCellsNotSequences) {
  CellModel now, shown;
  RecordingTerminal term;
  now.PutText(1, 1, "\x1b[2J\x07\r\n");
  Present(now, shown, term);
  // ESC, [, 2, J, BEL, CR and LF make seven cells.
  ASSERT_EQ(term.drawn.size(), 7u);
  EXPECT_EQ(term.drawn[0].ch, 0x1B);
  EXPECT_EQ(term.drawn[0].col, 0);
  EXPECT_EQ(term.drawn[6].ch, '\n');
  EXPECT_EQ(term.drawn[6].col, 6);
}

TEST_F(PresenterTest, PresentIfDueWaitsBetweenPresentations) {
  LocalScreen.CellAt(1, 1).ch = 'A';
  PresentIfDue();  // the first presentation draws everything the terminal has not seen
  EXPECT_EQ(terminal.drawn.size(), 2000u);
  EXPECT_EQ(terminal.screen[0].first, 'A');
  terminal.drawn.clear();

  PresentIfDue();
  EXPECT_TRUE(terminal.drawn.empty()) << "unchanged model";
  const int flushes = terminal.flushes;
  PresentIfDue();
  EXPECT_EQ(terminal.flushes, flushes);

  LocalScreen.CellAt(2, 2).ch = 'B';
  // Ten milliseconds are too few, so B stays pending; after thirty more it goes out together with
  // C.
  clock.Advance(10);
  PresentIfDue();
  EXPECT_TRUE(terminal.drawn.empty()) << "presented again within a few milliseconds";
  LocalScreen.CellAt(3, 3).ch = 'C';
  clock.Advance(30);
  PresentIfDue();
  ASSERT_EQ(terminal.drawn.size(), 2u) << "both changes in one presentation";
  EXPECT_EQ(terminal.screen[1 * 80 + 1].first, 'B');
  EXPECT_EQ(terminal.screen[2 * 80 + 2].first, 'C');

  // PresentNow does not wait.
  terminal.drawn.clear();
  LocalScreen.CellAt(4, 4).ch = 'D';
  PresentNow();
  EXPECT_EQ(terminal.drawn.size(), 1u);
}

TEST_F(PresenterTest, ManySmallWritesCostOneRedraw) {
  PresentNow();
  terminal.drawn.clear();
  const int flushes = terminal.flushes;
  for (int i = 0; i < 1919; ++i) LocalScreen.Cells()[static_cast<std::size_t>(i)] = {'r', 0x17};
  clock.Advance(100);
  PresentIfDue();
  // The second call finds nothing changed and must not flush again.
  PresentIfDue();
  EXPECT_EQ(terminal.flushes, flushes + 1);
  EXPECT_EQ(terminal.drawn.size(), 1919u);
}

TEST_F(PresenterTest, InvalidateRedrawsEveryCell) {
  PresentNow();
  terminal.drawn.clear();
  InvalidatePresentation();
  PresentIfDue();
  EXPECT_EQ(terminal.drawn.size(), 2000u);
}

TEST_F(PresenterTest, AnotherTerminalGetsTheWholeScreen) {
  PresentNow();
  RecordingTerminal other;
  Platform p = Plat();
  p.terminal = &other;
  InstallPlatform(p);
  PresentIfDue();
  EXPECT_EQ(other.drawn.size(), 2000u);
}

class HeadlessRecorder : public RecordingTerminal {
 public:
  bool Headless() const override { return true; }
};

TEST_F(PresenterTest, HeadlessTerminalIsNeverDrawn) {
  HeadlessRecorder none;
  Platform p = Plat();
  p.terminal = &none;
  InstallPlatform(p);
  // This gives the presenter a changed cell, so an empty record shows that drawing was held back.
  LocalScreen.CellAt(1, 1).ch = 'Q';
  PresentNow();
  PresentIfDue();
  EXPECT_TRUE(none.drawn.empty());
  EXPECT_EQ(none.flushes, 0);
}

}  // namespace

}  // namespace dudazir
