/*
 * Feeds scripted key presses to LineEdit and checks the returned text, the cells left on the local
 * screen and the final cursor position. The keys are queued on the recording terminal before the
 * call, because the edit runs inside that one call until Enter or Esc ends it. The table-driven
 * tests reset the kit state and empty the key queue between cases, so leftovers from one case
 * cannot reach the next. Further tests cover a field cut off by the screen edge, what the terminal
 * itself shows, and a platform without a terminal.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kit/console/screen_stack.h"
#include "kit/door/kit_init.h"
#include "kit/screen/cell_model.h"
#include "kit/session/startup.h"
#include "kit/state/kit_state.h"
#include "support/kit_fixture.h"

namespace dudazir {

namespace {

// Extended keys sit above 255 so they cannot be mistaken for characters: kHome is 256 + 71 = 327,
// while 71 alone is the letter 'G'.
constexpr int kRight = 256 + 0x4D, kLeft = 256 + 0x4B, kHome = 256 + 0x47, kEnd = 256 + 0x4F, kDel = 256 + 0x53;
constexpr int kUp = 256 + 0x48, kF1 = 256 + 0x3B;

struct EditCase {
  const char* name;
  const char* initial;
  int max;
  // Ends in 13 (Enter) or 27 (Esc), the keys that finish an edit.
  std::vector<int> keys;
  const char* result;
  const char* field;  // the cells from column 5 on, row 3, after the edit
};

class LineEditTest : public KitTest {
 protected:
  // Row 3 and column 5 match the LineEdit(5, 3, ...) calls; a width of 20 reads columns 5 to 24.
  static std::string Field(int width) {
    std::string s;
    for (int col = 5; col < 5 + width; ++col) s += static_cast<char>(LocalScreen.CellAt(3, col).ch);
    return s;
  }
};

TEST_F(LineEditTest, KeysEditTheField) {
  // In the Esc row, 'x' makes "abcx" and Home, Del leave "bcx" on the screen, yet the call returns
  // "abc". In the second full-field row, backspace gives "abc", Home and Del give "bc", and the
  // freed room lets 'Q' in at the front.
  const EditCase cases[] = {
      {"enter keeps the initial", "abcdefghij", 20, {13}, "abcdefghij", "abcdefghij.........."},
      {"typing appends at the end", "abc", 20, {'x', 'y', 13}, "abcxy", "abcxy..............."},
      {"home then del removes the first", "abcdefghij", 20, {kHome, kDel, 13}, "bcdefghij", "bcdefghij..........."},
      {"backspace removes left of cursor", "abc", 20, {8, 13}, "ab", "ab.................."},
      {"backspace at the start does nothing", "abc", 20, {kHome, 8, 13}, "abc", "abc................."},
      {"left then insert", "abc", 20, {kLeft, 'X', 13}, "abXc", "abXc................"},
      {"left past the start stops", "ab", 20, {kLeft, kLeft, kLeft, 'X', 13}, "Xab", "Xab................."},
      {"right past the end stops", "ab", 20, {kHome, kRight, kRight, kRight, 'X', 13}, "abX", "abX................."},
      {"end after home", "abc", 20, {kHome, kEnd, 'Z', 13}, "abcZ", "abcZ................"},
      {"del at the end does nothing", "abc", 20, {kDel, 13}, "abc", "abc................."},
      {"other extended keys do nothing", "abc", 20, {kUp, kF1, 13}, "abc", "abc................."},
      {"esc returns the initial text", "abc", 20, {'x', kHome, kDel, 27}, "abc", "bcx................."},
      {"tab is inserted like a letter", "a", 20, {9, 13}, "a\t", "a\t.................."},
      {"at max letters are refused", "abcd", 4, {'x', 'y', 13}, "abcd", "abcd................"},
      {"at max backspace and del still work", "abcd", 4, {8, kHome, kDel, 'Q', 13}, "Qbc", "Qbc................."},
      {"empty initial", "", 3, {'1', '2', '3', '4', 13}, "123", "123................."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ResetKitState();
    terminal.keys.clear();
    // Colours 15 on 1 make the attribute 1 * 16 + 15 = 0x1F, which the last check expects to
    // survive the edit. With a max of 4, the dots from column 9 on come from this paint.
    LocalScreen.PutColourText(5, 3, 15, 1, std::string(20, '.'));
    for (int k : c.keys) terminal.Press(k);
    const ShortString got = LineEdit(5, 3, c.max, c.initial, '.');
    EXPECT_EQ(got.str(), c.result);
    EXPECT_EQ(Field(20), c.field);
    EXPECT_TRUE(terminal.keys.empty()) << "keys left unread";
    for (int col = 5; col < 25; ++col) EXPECT_EQ(LocalScreen.CellAt(3, col).attr, 0x1F) << "attribute changed";
  }
}

TEST_F(LineEditTest, CursorFollowsTheEditPosition) {
  // The cursor is placed before each key is read; the last placement shows
  // where the cursor stood when Enter came.
  struct {
    std::vector<int> keys;
    // Ten letters from column 5 put the cursor at 15; two backspaces bring it to 13.
    int col;
  } const cases[] = {{{13}, 5 + 10}, {{kHome, 13}, 5}, {{kHome, kRight, kRight, 13}, 7}, {{8, 8, 13}, 13}};
  for (const auto& c : cases) {
    SCOPED_TRACE("ending at column " + std::to_string(c.col));
    ResetKitState();
    terminal.keys.clear();
    for (int k : c.keys) terminal.Press(k);
    LineEdit(5, 3, 30, "abcdefghij", ' ');
    EXPECT_EQ(LocalScreen.CursorCol(), c.col);
    EXPECT_EQ(LocalScreen.CursorRow(), 3);
  }
}

TEST_F(LineEditTest, FieldAtTheRightEdgeStaysOnTheScreen) {
  terminal.Press({'a', 'b', 'c', 'd', 'e', 13});
  // Ten places starting at column 78 run past column 80. 'a', 'b' and 'c' get cells, while 'd' and
  // 'e' have none but still belong to the result.
  const ShortString got = LineEdit(78, 25, 10, "", ' ');
  EXPECT_EQ(got, "abcde");
  EXPECT_EQ(LocalScreen.CellAt(25, 80).ch, 'c');
}

}  // namespace

namespace {

TEST_F(LineEditTest, TheSysopSeesTheFieldWhileTyping) {
  // Each key is read only after the field and cursor reached the terminal.
  terminal.Press('b');
  terminal.Press(13);
  LineEdit(10, 4, 20, "a", ' ');
  std::string shown;
  // The terminal's cells and cursor count from 0, so row 4, column 10 is index 3 * 80 + 9.
  for (int col = 9; col < 11; ++col) shown += static_cast<char>(terminal.screen[3 * 80 + col].first);
  EXPECT_EQ(shown, "ab");
  EXPECT_EQ(terminal.cursorRow, 3);
  EXPECT_EQ(terminal.cursorCol, 11);
}

}  // namespace

namespace {

class NoTerminal : public RecordingTerminal {
 public:
  bool Headless() const override { return true; }
};

TEST_F(LineEditTest, WithoutATerminalTheFieldKeepsItsText) {
  NoTerminal none;
  Platform p = Plat();
  p.terminal = &none;
  InstallPlatform(p);
  // No key was queued, so the initial text has to come back without an Enter.
  EXPECT_EQ(LineEdit(5, 3, 20, "keep", ' '), "keep");
}

}  // namespace

}  // namespace dudazir
