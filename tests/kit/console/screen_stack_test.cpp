/*
 * Exercises two ways of saving the local screen: a stack of pushed screens and a single snapshot.
 * The tests paint LocalScreen, save it, overwrite it, restore it and compare the cells and cursor.
 * A pop with a remote caller also sends the saved cells down the line, so DecodeCallerStream turns
 * those bytes back into cells for comparison. The stack covers rows 1 to 24 and counts its levels
 * in Sysop.ScreenDepth, while the snapshot includes row 25 and sends nothing.
 */
#include "kit/console/screen_stack.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kit/screen/cell_model.h"
#include "kit/session/startup.h"
#include "kit/state/kit_state.h"
#include "support/kit_fixture.h"
#include "support/test_state.h"

namespace dudazir {

namespace {

// What a caller's terminal makes of the restore stream: each shown character
// with the PC attribute it was drawn in, and the last cursor position asked for.
struct Decoded {
  // Cells are kept in order of arrival without a position; comparing by index works because the
  // restore runs row by row from the top left.
  std::vector<Cell> cells;
  int row = 0, col = 0;
};

// Walks the bytes once, keeping the current colours, and gives each plain character the attribute
// in force when it arrives.
Decoded DecodeCallerStream(std::string_view s) {
  // ANSI and PC colours number red and blue the other way round. "0;1;33;44" gives 33 -> 6, plus 8
  // for bold, and 44 -> 1, so 1 * 16 + 14 = 0x1E.
  static const int kAnsiToPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  Decoded d;
  int fg = 7, bg = 0;
  bool bold = false;
  for (std::size_t i = 0; i < s.size(); ++i) {
    // Bytes outside an ESC [ sequence count as shown characters, so a stray line break in the
    // stream would add a cell and upset the count.
    if (s[i] != '\x1b' || i + 1 >= s.size() || s[i + 1] != '[') {
      d.cells.push_back({static_cast<std::uint8_t>(s[i]), static_cast<std::uint8_t>(bg * 16 + fg + (bold ? 8 : 0))});
      continue;
    }
    std::size_t j = i + 2;
    // Starting with one zero makes a bare ESC[m a reset, while "12;40" fills the list with 12 and
    // 40.
    std::vector<int> params{0};
    for (; j < s.size() && (std::isdigit(static_cast<unsigned char>(s[j])) || s[j] == ';'); ++j) {
      if (s[j] == ';')
        params.push_back(0);
      else
        params.back() = params.back() * 10 + (s[j] - '0');
    }
    if (j >= s.size()) break;
    switch (s[j]) {
      case 'm':
        for (int p : params) {
          if (p == 0)
            fg = 7, bg = 0, bold = false;
          else if (p == 1)
            bold = true;
          else if (p >= 30 && p <= 37)
            fg = kAnsiToPc[p - 30];
          else if (p >= 40 && p <= 47)
            bg = kAnsiToPc[p - 40];
        }
        break;
      case 'J':
        // A clear discards what was shown before it, so the result holds just the characters sent
        // since the last one.
        d.cells.clear();
        break;
      case 'f':
      case 'H':
        d.row = params[0];
        d.col = params.size() > 1 ? params[1] : 1;
        break;
    }
    // Stops on the sequence's final letter; the loop's own step then moves past it.
    i = j;
  }
  return d;
}

class ScreenStackTest : public KitTest {
 protected:
  // Rows 1-24 in a few colours, one cell blinking, "@" codes in the text.
  static void PaintScreen(char base) {
    for (int row = 1; row <= 24; ++row)
      for (int col = 1; col <= 80; ++col) {
        const std::uint8_t attr = row % 3 == 0 ? 0x1E : (row % 3 == 1 ? 0x07 : 0x4F);
        // The letters move on by one from column to column and from row to row, so a restore
        // shifted by a single cell or row does not match.
        LocalScreen.CellAt(row, col) = {static_cast<std::uint8_t>(base + (row + col) % 26), attr};
      }
    LocalScreen.PutText(3, 2, "@USER@ @X1F");
    LocalScreen.CellAt(7, 7).attr = 0x9C;  // blinking
    LocalScreen.CellAt(24, 80).ch = 'Z';
    LocalScreen.CellAt(25, 1).ch = 'S';  // the status line is not part of a saved screen
  }
  // Copies the first 24 * 80 = 1920 cells, ending just before row 25.
  static std::vector<Cell> Rows1To24() { return {LocalScreen.Cells().begin(), LocalScreen.Cells().begin() + 24 * 80}; }
};

TEST_F(ScreenStackTest, LocalPopRestoresRowsAndCursorExactly) {
  TestState().session.LocalMode = true;
  LocalScreen.SetWindow(1, 1, 80, 24);
  PaintScreen('a');
  LocalScreen.GotoXY(17, 9);
  const std::vector<Cell> saved = Rows1To24();
  PushScreen();
  EXPECT_EQ(Sysop.ScreenDepth, 1);
  for (auto& c : LocalScreen.Cells()) c = {'#', 0x70};
  LocalScreen.GotoXY(1, 1);
  PopScreen();
  EXPECT_EQ(Rows1To24(), saved);  // blink and "@" included
  EXPECT_EQ(LocalScreen.WhereX(), 17);
  EXPECT_EQ(LocalScreen.WhereY(), 9);
  EXPECT_EQ(Sysop.ScreenDepth, 0);
  // The pop also empties the slot it restored from.
  EXPECT_FALSE(Sysop.ScreenStack[0]);
  EXPECT_TRUE(Output.MacrosEnabled);
}

TEST_F(ScreenStackTest, RemotePopSendsEveryCellButTheLastInItsColours) {
  OpenRemoteLine();
  LocalScreen.SetWindow(1, 1, 80, 24);
  PaintScreen('A');
  LocalScreen.GotoXY(40, 12);
  const std::vector<Cell> saved = Rows1To24();
  PushScreen();
  for (auto& c : LocalScreen.Cells()) c = {'#', 0x70};
  // Drops what was sent earlier, so that the decoded stream is the pop's alone.
  line.sent.clear();
  // Every write after the clear carries saved cells or the cursor move.
  bool macrosSeenOn = false;
  line.onWrite = [&] {
    if (line.sent.find("[2J") != std::string::npos && line.sent.find("[2J") + 3 < line.sent.size())
      macrosSeenOn = macrosSeenOn || Output.MacrosEnabled;
  };
  PopScreen();
  // The callback refers to a local variable, so it is detached before that variable goes away.
  line.onWrite = nullptr;
  EXPECT_FALSE(macrosSeenOn) << "the saved cells went out with macros enabled";
  EXPECT_TRUE(Output.MacrosEnabled);

  const Decoded got = DecodeCallerStream(line.sent);
  ASSERT_EQ(got.cells.size(), 24u * 80 - 1);
  for (std::size_t i = 0; i < got.cells.size(); ++i) {
    SCOPED_TRACE("cell " + std::to_string(i));
    // The blinking cell at row 7, column 7 is index 6 * 80 + 6 = 486; its 0x9C is expected back as
    // 0x1C.
    Cell want = saved[i];
    want.attr &= 0x7F;  // blink is never sent: the cell goes out in its colours without it
    ASSERT_EQ(got.cells[i], want);
    ASSERT_EQ(LocalScreen.Cells()[i], want) << "the local screen, rebuilt from the same stream";
  }
  EXPECT_EQ(got.row, 12);
  EXPECT_EQ(got.col, 40);
  EXPECT_EQ(Sysop.ScreenDepth, 0);
}

// Two colours split the screen at row 12. The limit leaves under 60 bytes for control sequences,
// so repeating the colour before each character would far exceed it.
TEST_F(ScreenStackTest, RemoteRestoreOfFewColoursIsLittleMoreThanItsCharacters) {
  OpenRemoteLine();
  for (int row = 1; row <= 24; ++row)
    for (int col = 1; col <= 80; ++col)
      LocalScreen.CellAt(row, col) = {'x', row < 12 ? std::uint8_t{0x07} : std::uint8_t{0x1F}};
  PushScreen();
  line.sent.clear();
  PopScreen();
  // 1919 characters, the clear, two colour changes and the cursor move.
  EXPECT_LT(line.sent.size(), 1919u + 60u);
}

TEST_F(ScreenStackTest, NestedPairsRestoreInnerThenOuter) {
  TestState().session.LocalMode = true;
  LocalScreen.SetWindow(1, 1, 80, 24);
  PaintScreen('a');
  LocalScreen.GotoXY(5, 5);
  const std::vector<Cell> outer = Rows1To24();
  PushScreen();
  // A different first letter makes the two pictures distinct, so restoring them in the wrong order
  // would show.
  PaintScreen('k');
  LocalScreen.GotoXY(6, 6);
  const std::vector<Cell> inner = Rows1To24();
  PushScreen();
  EXPECT_EQ(Sysop.ScreenDepth, 2);
  for (auto& c : LocalScreen.Cells()) c = {'#', 0x70};
  PopScreen();
  EXPECT_EQ(Rows1To24(), inner);
  EXPECT_EQ(LocalScreen.WhereX(), 6);
  PopScreen();
  EXPECT_EQ(Rows1To24(), outer);
  EXPECT_EQ(LocalScreen.WhereX(), 5);
  EXPECT_EQ(Sysop.ScreenDepth, 0);
}

TEST_F(ScreenStackTest, NinthPushIsRefusedAndItsPopChangesNothing) {
  TestState().session.LocalMode = true;
  LocalScreen.SetWindow(1, 1, 80, 24);
  std::vector<std::vector<Cell>> levels;
  // Nine pictures are painted, from base 'a' to 'i', but the stack keeps the first eight. The
  // refused push must still be remembered, since its matching pop may not take level 7 away.
  for (int level = 0; level < 9; ++level) {
    PaintScreen(static_cast<char>('a' + level));
    levels.push_back(Rows1To24());
    PushScreen();
  }
  EXPECT_EQ(Sysop.ScreenDepth, kMaxScreenDepth);
  PaintScreen('z');
  const CellModel beforeNinthPop = LocalScreen;
  PopScreen();  // matches the refused push
  EXPECT_EQ(LocalScreen, beforeNinthPop);
  EXPECT_EQ(Sysop.ScreenDepth, kMaxScreenDepth);
  // Level 7 is the eighth picture, the last one stored, so the pops run down from there to level
  // 0.
  for (int level = 7; level >= 0; --level) {
    SCOPED_TRACE("level " + std::to_string(level));
    PopScreen();
    EXPECT_EQ(Rows1To24(), levels[static_cast<std::size_t>(level)]);
  }
  EXPECT_EQ(Sysop.ScreenDepth, 0);
  // A pop with nothing pushed is harmless.
  const CellModel empty = LocalScreen;
  PopScreen();
  EXPECT_EQ(LocalScreen, empty);
  EXPECT_EQ(Sysop.ScreenDepth, 0);
}

TEST_F(ScreenStackTest, SnapshotTakesAllRowsAndTheCursorAndSendsNothing) {
  OpenRemoteLine();
  PaintScreen('a');
  // Row 25 lies outside what a push saves, so this position tells the snapshot apart from the
  // stack.
  LocalScreen.SetCursor(33, 25);
  line.sent.clear();
  SnapScreen();
  const CellModel snapped = LocalScreen;
  for (auto& c : LocalScreen.Cells()) c = {'#', 0x70};
  LocalScreen.SetCursor(1, 1);
  UnsnapScreen();
  EXPECT_EQ(LocalScreen.Cells(), snapped.Cells());  // row 25 too
  EXPECT_EQ(LocalScreen.CursorCol(), 33);
  EXPECT_EQ(LocalScreen.CursorRow(), 25);
  EXPECT_TRUE(line.sent.empty());
  // A second snapshot replaces the first.
  LocalScreen.CellAt(1, 1).ch = '!';
  SnapScreen();
  LocalScreen.CellAt(1, 1).ch = '?';
  // The first snapshot held the painted 'c' in this cell ('a' + 2), so getting '!' shows that the
  // second one was used.
  UnsnapScreen();
  EXPECT_EQ(LocalScreen.CellAt(1, 1).ch, '!');
}

}  // namespace

}  // namespace dudazir
