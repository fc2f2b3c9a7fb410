// The built-in chat: both sides typing into one stream, each in its colour,
// hot keys inside it, and both screens given back afterwards.
#include "kit/console/chat.h"
#include <dudazir/hooks.h>

#include <gtest/gtest.h>

#include <stdexcept>

#include "kit/console/hot_keys.h"
#include "kit/console/sysop_fixture.h"
#include "kit/output/emit_text.h"
#include "kit/state/kit_state.h"
#include "support/test_state.h"

namespace dudazir {

namespace {

constexpr int kAltC = 302, kAltZ = 300, kPgUp = 329, kUp = 328, kDown = 336, kLeft = 331, kRight = 333;
constexpr int kEsc = 27, kEnter = 13, kBs = 8;

class ChatTest : public SysopTest {
 protected:
  void SetUp() override {
    SysopTest::SetUp();
    // The sysop's keys wait until the caller's have been taken, so that the
    // order of the stream is the test's.
    console.gate = [this] { return line.input.empty(); };
    // The screens as they stand just before the last key (Esc) is read.
    console.onRead = [this](int key) {
      if (key == kEsc) Snap();
    };
    line.onWrite = [this] {
      if (++writes_ > 200000) throw std::runtime_error("the chat does not end");
    };
  }
  void Snap() {
    local = LocalScreen;
    caller = CallerScreen();
  }
  // Both screens hold ch in attr at (row, col).
  void ExpectCell(int row, int col, char ch, std::uint8_t attr) {
    SCOPED_TRACE(::testing::Message() << "row " << row << " col " << col);
    EXPECT_EQ(local.CellAt(row, col), (Cell{static_cast<std::uint8_t>(ch), attr}));
    EXPECT_EQ(caller.CellAt(row, col), (Cell{static_cast<std::uint8_t>(ch), attr}));
  }
  // Rows 1-24 look the same: the same characters and colours, a blank's
  // foreground aside. (The echoed Esc of the chat's last key swallows the
  // ESC of the restore's colour reset on the local screen, so the one cell the
  // restore does not send, row 24 column 80, is cleared in the chat's colour:
  // a blank, black on black either way.)
  static bool SameLook(const CellModel& a, const CellModel& b) {
    for (int row = 1; row <= 24; ++row)
      for (int col = 1; col <= 80; ++col) {
        const Cell& x = a.CellAt(row, col);
        const Cell& y = b.CellAt(row, col);
        const std::uint8_t mask = x.ch == ' ' && y.ch == ' ' ? 0xF0 : 0xFF;
        if (x.ch != y.ch || (x.attr & mask) != (y.attr & mask)) return false;
      }
    return true;
  }
  CellModel local, caller;

 private:
  long writes_ = 0;
};

TEST_F(ChatTest, BothSidesTypeInTheirColours) {
  line.Type("ab");
  console.Press({'c', 'd', kEsc});
  Chat();
  // Title centred in bright white above a dark grey rule; typing starts on row 3.
  for (CellModel* m : {&local, &caller}) {
    EXPECT_EQ(RowText(*m, 1).substr(28, 21), "RIRI-Z-ARUVA CHATTER!");
    EXPECT_EQ(m->CellAt(1, 29).attr, 0x0F);
    EXPECT_EQ(RowText(*m, 2), std::string(80, '\xC4'));
    EXPECT_EQ(m->CellAt(2, 1).attr, 0x08);
  }
  ExpectCell(3, 1, 'a', 0x0B);
  ExpectCell(3, 2, 'b', 0x0B);
  ExpectCell(3, 3, 'c', 0x0A);
  ExpectCell(3, 4, 'd', 0x0A);
  EXPECT_FALSE(Sysop.ChatActive);
}

TEST_F(ChatTest, EitherSidesEscEndsTheChat) {
  line.Type("x\x1b");
  Chat();
  EXPECT_TRUE(line.input.empty());
  // Both echoed in the caller's colour, the Esc too, before the chat ends.
  EXPECT_NE(line.sent.find("\x1b[1;36mx\x1b"), std::string::npos);

  console.onRead = nullptr;
  console.Press({'y', kEsc});
  Chat();
  EXPECT_TRUE(console.keys.empty());
}

TEST_F(ChatTest, AltZStartsTheBuiltInChat) {
  console.Press({kAltZ, 'q', kEsc});
  EXPECT_EQ(SysopKey(), 2);
  ExpectCell(3, 1, 'q', 0x0A);
  EXPECT_FALSE(Sysop.ChatActive);
}

TEST_F(ChatTest, ControlKeysAndHotKeysAreNotEchoed) {
  const std::uint16_t minutes = Host.Record.U16(ExitInfo::minutes_left);
  line.Type("\x01\x02");
  console.Press({kPgUp, 'z', kEsc});
  Chat();
  ExpectCell(3, 1, 'z', 0x0A);
  ExpectCell(3, 2, ' ', 0x07);
  EXPECT_EQ(Host.Record.U16(ExitInfo::minutes_left), minutes + 2);
  EXPECT_EQ(Host.Record.U8(ExitInfo::status_line), 2);
}

TEST_F(ChatTest, EditingAndCursorKeysMoveBothScreens) {
  // Caller: x, Left, y overwrites x.
  line.Type("x\x1b[Dy");
  // Sysop: a b BS c | Enter d | Down e | Up f Left g Right h
  console.Press({'a', 'b', kBs, 'c', kEnter, 'd', kDown, 'e', kUp, 'f', kLeft, 'g', kRight, 'h', kEsc});
  Chat();
  ExpectCell(3, 1, 'y', 0x0B);
  ExpectCell(3, 2, 'a', 0x0A);
  ExpectCell(3, 3, 'c', 0x0A);
  ExpectCell(4, 1, 'd', 0x0A);
  ExpectCell(5, 2, 'e', 0x0A);  // Down keeps the column
  ExpectCell(4, 3, 'g', 0x0A);  // Up, f, then Left and g over it
  ExpectCell(4, 5, 'h', 0x0A);
}

TEST_F(ChatTest, TabIsSentAsItsByte) {
  line.Type("\tx");
  console.Press(kEsc);
  Chat();
  EXPECT_NE(line.sent.find('\t'), std::string::npos);
  EXPECT_EQ(local.CellAt(3, 9), (Cell{'x', 0x0B}));  // the local renderer's eight spaces
}

TEST_F(ChatTest, DownOnTheLastRowScrollsTheTitleAway) {
  line.Type("x");
  for (int i = 0; i < 22; ++i) console.Press(kDown);
  console.Press(kEsc);
  Chat();
  EXPECT_EQ(RowText(local, 1), std::string(80, '\xC4'));
  EXPECT_EQ(local.CellAt(2, 1), (Cell{'x', 0x0B}));
  EXPECT_EQ(RowText(caller, 1), std::string(80, '\xC4'));
}

TEST_F(ChatTest, BothScreensComeBackAfterTheChat) {
  EmitText("@X1Ebefore the chat\r\n@X0Ca second line");
  const CellModel before = LocalScreen;
  line.Type("hello");
  console.Press({'w', 'o', 'r', 'l', 'd', kEsc});
  Chat();
  EXPECT_TRUE(SameLook(LocalScreen, before));
  EXPECT_EQ(LocalScreen.WhereX(), before.WhereX());
  EXPECT_EQ(LocalScreen.WhereY(), before.WhereY());
  EXPECT_TRUE(SameLook(CallerScreen(), before));
  EXPECT_EQ(Sysop.ScreenDepth, 0);
}

TEST_F(ChatTest, HotKeysNestInsideTheChat) {
  TestState().host.Config.SetStr(ConfigRa::alt_c_command, "CHAT.EXE");
  int depthInChild = -1;
  children.onRun = [&](const ChildCommand&) { depthInChild = Sysop.ScreenDepth; };
  console.Press({'a', kAltC, 'b', kAltZ, 'c', kEsc});
  Chat();
  EXPECT_EQ(children.runs.size(), 1u);
  EXPECT_EQ(depthInChild, 2);  // the hot key's saved screen inside the chat's
  ExpectCell(3, 1, 'a', 0x0A);
  ExpectCell(3, 2, 'b', 0x0A);
  ExpectCell(3, 3, 'c', 0x0A);
  EXPECT_EQ(Sysop.ScreenDepth, 0);
  EXPECT_FALSE(Sysop.ChatActive);
}

TEST_F(ChatTest, ASecondChatReturnsAtOnce) {
  TestState().console.ChatActive = true;
  console.Press('a');
  const std::string sent = line.sent;
  Chat();
  EXPECT_EQ(console.keys.size(), 1u);
  EXPECT_EQ(line.sent, sent);
  EXPECT_TRUE(Sysop.ChatActive);
}

TEST_F(ChatTest, LostCarrierEndsTheChatWhenTheDoorCarriesOn) {
  EmitText("@X1Ebefore the chat");
  const CellModel before = LocalScreen;
  // A chat that went on typing the made-up Enter would tick the watch for ever.
  long ticks = 0;
  DoorHooks().OnIdle = [&] {
    if (++ticks > 100000) throw std::runtime_error("the chat does not end");
  };
  TestState().input.HaltOnCarrierLoss = false;
  line.carrier = false;
  Chat();
  EXPECT_TRUE(Input.CarrierLost);
  EXPECT_FALSE(Sysop.ChatActive);
  EXPECT_EQ(Sysop.ScreenDepth, 0);
  EXPECT_TRUE(SameLook(LocalScreen, before));
}

}  // namespace

}  // namespace dudazir
