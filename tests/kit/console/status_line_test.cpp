/*
 * Draws each page of the sysop's status line with DrawStatusLine and compares row 25 of the local
 * screen, cell by cell, with the text and colours expected. SetUp fills the host record, the
 * configuration, the session and a fixed clock with known values, and a test changes what it is
 * about before it draws. State is written through TestState() and read back through Host, Sysop
 * and LocalScreen. A drawing also stores its page number in the record, and page 8 keeps a
 * position and a tick from one drawing to the next, so there the number and order of drawings
 * matter.
 */
#include "kit/console/status_line.h"

#include <gtest/gtest.h>

#include <string>

#include "kit/screen/cell_model.h"
#include "kit/state/kit_state.h"
#include "support/kit_fixture.h"
#include "support/test_state.h"

namespace dudazir {

namespace {

// One CP437 byte, so that it takes one place in a string as it takes one cell of the row; a UTF-8
// bar would be three bytes and shift the columns after it.
const std::string kBar = "\xB3";

class StatusLineTest : public KitTest {
 protected:
  void SetUp() override {
    KitTest::SetUp();
    TestState().host.HostFilesLoaded = true;
    TestState().host.Config.SetU16(ConfigRa::inactivity_timeout, 300);
    // Foreground 14 on background 1 makes the attribute 14 + 16 * 1 = 0x1E.
    TestState().host.Config.SetU8(ConfigRa::status_fg, 14);
    TestState().host.Config.SetU8(ConfigRa::status_bg, 1);
    SessionRecord& r = TestState().host.Record;
    r.SetStr(ExitInfo::user_name, "Ada Lovelace");
    r.SetStr(ExitInfo::location, "London");
    r.SetU16(ExitInfo::baud, 38400);
    r.SetU16(ExitInfo::security, 100);
    r.SetU16(ExitInfo::minutes_left, 45);
    r.SetStr(ExitInfo::voice_phone, "555-0100");
    r.SetStr(ExitInfo::data_phone, "555-0199");
    r.SetS32(ExitInfo::times_on, 42);
    r.SetS32(ExitInfo::downloads, 7);
    r.SetS32(ExitInfo::download_kb, 1234);
    r.SetS32(ExitInfo::uploads, 3);
    r.SetS32(ExitInfo::upload_kb, 99);
    r.SetStr(ExitInfo::first_date, "01-02-95");
    r.SetStr(ExitInfo::birth_date, "12-10-70");
    r.SetStr(ExitInfo::subscription_date, "31-12-99");
    r.SetStr(ExitInfo::last_date_on, "20-12-26");
    r.SetStr(ExitInfo::page_reason, "help with the upload");
    TestState().session.NodeNumber = 3;
    TestState().session.SessionSpeed = 38400;
    // 300 seconds allowed less 20 idle give the T:280 that opens the rows.
    TestState().input.IdleSeconds = 20;
    TestState().host.TimeBase = 12 * 3600;  // the fake clock starts at noon
    clock.SetDate(2026, 3, 5);
    clock.Set(9, 4, 7);
    // The base has to agree with the clock just set: 32400 + 240 + 7 seconds is 09:04:07.
    TestState().host.TimeBase = 9 * 3600 + 4 * 60 + 7;
  }

  // Columns count from 1 but string places from 0, so substr(50, 13) of this row is columns 51 to
  // 63.
  static std::string Row25() {
    std::string s;
    for (int col = 1; col <= 80; ++col) s += static_cast<char>(LocalScreen.CellAt(25, col).ch);
    return s;
  }
  // True when every cell of row 25 has attr.
  static bool Row25Attr(std::uint8_t attr) {
    for (int col = 1; col <= 80; ++col)
      if (LocalScreen.CellAt(25, col).attr != attr) return false;
    return true;
  }
  // A text longer than w is cut here without notice, and the row would still add up to its width.
  static std::string Pad(std::string s, std::size_t w) {
    s.resize(w, ' ');
    return s;
  }
};

struct PageCase {
  int page;
  std::string expected;  // the whole of row 25
};

// Pages 7 and 8 have tests of their own, since a memory figure and a moving banner cannot be
// written as one fixed row.
TEST_F(StatusLineTest, EveryPageHasItsLayoutAndWidth) {
  const std::string t = "T:280 ";
  const PageCase cases[] = {
      {1, t + Pad(kBar + "Ada Lovelace", 22) + Pad(kBar + "London", 22) + Pad(kBar + "Baud:38400", 13) +
              Pad(kBar + "Node:3", 8) + Pad(kBar + "WC:[NO!]", 9)},
      {2, t + Pad(kBar + "Sec:100", 11) + Pad(kBar + "Left:45", 11) +
              Pad(kBar + "Flags: A -------- B -------- C -------- D --------", 52)},
      {3, t + Pad(kBar + "Voice:555-0100", 21) + Pad(kBar + "Data:555-0199", 21) + Pad(kBar + "Calls:42", 11) + kBar +
              Pad("05-03-2026", 12) + "09:04:07"},
      {4,
       t + Pad(kBar + "DLS:7", 18) + Pad(kBar + "DLK:1234", 18) + Pad(kBar + "UPD:3", 19) + Pad(kBar + "UPK:99", 19)},
      {5, t + Pad(kBar + "FIRST:01-02-95", 19) + Pad(kBar + "BIRTH:12-10-70", 19) + Pad(kBar + "SUBDATE:31-12-99", 19) +
              Pad(kBar + "LASTON:20-12-26", 17)},
      {6, t + Pad(kBar + "ALT:[C]HAT  [J]DOS  [E]DIT  [G]ARBAGE  [L]OCKOUT  [H]ANGUP  [S]ECURITY", 74)},
      {9, t + Pad(kBar + "Page Reason:help with the upload", 74)},
      {10, std::string(80, ' ')},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("page " + std::to_string(c.page));
    // Checks the expected row before the drawn one; page 1, for example, is 6 + 22 + 22 + 13 + 8 +
    // 9 = 80.
    ASSERT_EQ(c.expected.size(), 80u);
    DrawStatusLine(c.page);
    EXPECT_EQ(Row25(), c.expected);
    // The blank page does not take the configured colours but 0x0F.
    EXPECT_TRUE(Row25Attr(c.page == 10 ? 0x0F : 0x1E));
    EXPECT_EQ(Host.Record.U8(ExitInfo::status_line), c.page);
  }
}

TEST_F(StatusLineTest, TheFirstPageShowsTheSessionsWholeSpeed) {
  // A drop file's 115200: the record's 16-bit field holds 65535 of it.
  TestState().session.SessionSpeed = 115200;
  // The two speeds differ, so a row made from the record would read Baud:65535 and fail.
  TestState().host.Record.SetU16(ExitInfo::baud, 65535);
  DrawStatusLine(1);
  EXPECT_EQ(Row25().substr(50, 13), Pad(kBar + "Baud:115200", 13));
}

// The amount of free memory varies from run to run, so only its frame is fixed: the text before
// it, digits alone between the brackets, and blanks to column 80.
TEST_F(StatusLineTest, FreeMemoryPageShowsAFigureInItsField) {
  DrawStatusLine(7);
  const std::string row = Row25();
  const std::string head =
      "T:280 " + kBar + "ALT:[R]ECIEVE  [U]PLOAD  [PG-UP/PG-DWN]+-TIME          " + kBar + "FREEMEM [";
  ASSERT_EQ(row.substr(0, head.size()), head);
  const std::size_t close = row.find(']', head.size());
  // Ends the test when the bracket is missing, because the places cut out below are counted from
  // it.
  ASSERT_NE(close, std::string::npos);
  const std::string digits = row.substr(head.size(), close - head.size());
  EXPECT_FALSE(digits.empty());
  EXPECT_EQ(digits.find_first_not_of("0123456789"), std::string::npos) << digits;
  EXPECT_EQ(row.substr(close + 1), std::string(80 - close - 1, ' '));
}

TEST_F(StatusLineTest, FunctionTenBlanksAndOneBringsThePageBack) {
  DrawStatusLine(1);
  const std::string page1 = Row25();
  DrawStatusLine(10);
  EXPECT_EQ(Row25(), std::string(80, ' '));
  EXPECT_TRUE(Row25Attr(0x0F));
  // The refresh draws the stored page, which keeps the line blank.
  DrawStatusLine(Host.Record.U8(ExitInfo::status_line));
  EXPECT_EQ(Row25(), std::string(80, ' '));
  DrawStatusLine(1);
  EXPECT_EQ(Row25(), page1);
  EXPECT_TRUE(Row25Attr(0x1E));
}

TEST_F(StatusLineTest, PagesOutsideOneToTenOnlyStoreThePage) {
  // 0 and 11 lie just outside the range, and 200 is far outside it but still fits the record's
  // one-byte field.
  for (int page : {0, 11, 200}) {
    SCOPED_TRACE(page);
    LocalScreen = {};
    const CellModel before = LocalScreen;
    DrawStatusLine(page);
    EXPECT_EQ(LocalScreen, before);
    EXPECT_EQ(Host.Record.U8(ExitInfo::status_line), page);
  }
}

TEST_F(StatusLineTest, NothingHappensBeforeTheHostFilesAreLoaded) {
  TestState().host.HostFilesLoaded = false;
  // 4 differs from the page asked for below, so a page stored too early would show.
  TestState().host.Record.SetU8(ExitInfo::status_line, 4);
  const CellModel before = LocalScreen;
  DrawStatusLine(1);
  EXPECT_EQ(LocalScreen, before);
  EXPECT_EQ(Host.Record.U8(ExitInfo::status_line), 4);
}

TEST_F(StatusLineTest, DrawingMovesNeitherCursorNorAttribute) {
  // The window ends at row 24, so the status line is drawn outside it while the cursor stands
  // inside.
  LocalScreen.SetWindow(1, 1, 80, 24);
  LocalScreen.GotoXY(10, 5);
  LocalScreen.LocalAttr = 0x4A;
  DrawStatusLine(1);
  EXPECT_EQ(LocalScreen.WhereX(), 10);
  EXPECT_EQ(LocalScreen.WhereY(), 5);
  EXPECT_EQ(LocalScreen.LocalAttr, 0x4A);
  // Row 24 still holds default cells, so nothing of the line spilled over into the window.
  for (int col = 1; col <= 80; ++col) EXPECT_EQ(LocalScreen.CellAt(24, col), Cell{});
}

TEST_F(StatusLineTest, LongTextsAreCutToTheirFields) {
  TestState().host.Record.SetStr(ExitInfo::user_name, "Abcdefghijklmnopqrstuvwxyz012345678");  // 35
  TestState().host.Record.SetStr(ExitInfo::location, "Llanfairpwllgwyngyllgoger");             // 25
  TestState().host.Record.SetU8(ExitInfo::wants_chat, 1);
  DrawStatusLine(1);
  std::string row = Row25();
  // The bar takes one of the field's 22 places, which leaves 21 of the 35 letters: A to u.
  EXPECT_EQ(row.substr(6, 22), kBar + "Abcdefghijklmnopqrstu");
  EXPECT_EQ(row.substr(28, 22), kBar + "Llanfairpwllgwyngyllg");
  EXPECT_EQ(row.substr(71, 9), kBar + "WC:[YES]");

  const std::string reason(80, 'r');
  TestState().host.Record.SetStr(ExitInfo::page_reason, reason);
  DrawStatusLine(9);
  row = Row25();
  // 80 less the clock's 6, the bar and the 12 characters of the label leaves 61 for the reason.
  EXPECT_EQ(row.substr(6), kBar + "Page Reason:" + std::string(61, 'r'));
}

TEST_F(StatusLineTest, FlagsShowBitZeroFirst) {
  // 0x81 has bits 0 and 7 set and shows as X------X; 0x05 has bits 0 and 2 and shows as X-X-----.
  const std::uint8_t flags[4] = {0x81, 0x05, 0xFF, 0x00};
  for (int i = 0; i < 4; ++i) TestState().host.Record.bytes[ExitInfo::flags.offset + i] = flags[i];
  DrawStatusLine(2);
  EXPECT_EQ(Row25().substr(28, 51), kBar + "Flags: A X------X B X-X----- C XXXXXXXX D --------");
}

// The figure is 300 less the idle seconds, in four places after "T:". For the last case 300 +
// 2147483647 wraps to -2147483349, of which the first four characters, -214, remain and the bar
// keeps its column.
TEST_F(StatusLineTest, CountdownFollowsTheIdleTime) {
  struct {
    std::int32_t idle;
    const char* shown;
  } const cases[] = {{0, "T:300 "},
                     {299, "T:1   "},
                     {300, "T:0   "},
                     {301, "T:-1  "},
                     {-5, "T:305 "},
                     // far outside any real idle time: the field wraps in 32 bits, as it always has
                     {-2147483647, "T:-214"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shown);
    TestState().input.IdleSeconds = c.idle;
    DrawStatusLine(4);
    EXPECT_EQ(Row25().substr(0, 7), std::string(c.shown) + kBar);
  }
}

TEST_F(StatusLineTest, ColoursComeFromTheConfigurationModulo256) {
  TestState().host.Config.SetU8(ConfigRa::status_fg, 0x2F);
  TestState().host.Config.SetU8(ConfigRa::status_bg, 0x13);
  DrawStatusLine(6);
  // 47 + 304 = 351, and the cast keeps 0x5F: the foreground's high digit 2 is added to the
  // background's 3.
  EXPECT_TRUE(Row25Attr(static_cast<std::uint8_t>(0x2F + 16 * 0x13)));
}

// The first drawing of page 8 shows the banner's text at once, the caller's
// terminal first; it moves one character on the 36th drawing and each 35
// after it, and once its end has passed it creeps in from the right behind
// its 74 blanks.
TEST_F(StatusLineTest, BannerStartsInViewThenCreepsInFromTheRight) {
  TestState().drivers.Multitasker = 0;
  TestState().drivers.MultitaskerVersion = 0x1406;  // kernel 6.20
  // As much as the row has room for after the clock and the bar.
  const std::string text = ("CALLER [CP437] MIRROR [part]  " + std::string(kBannerCredit) + "  Run").substr(0, 73);
  DrawStatusLine(8);
  // Position 75 is the first character after the 74 leading blanks.
  EXPECT_EQ(Sysop.BannerPos, 75);
  EXPECT_EQ(Row25().substr(0, 7 + text.size()), "T:280 " + kBar + text);
  int drawings = 1;
  auto drawUntil = [&](int n) {
    while (drawings < n) {
      DrawStatusLine(8);
      ++drawings;
    }
  };
  drawUntil(35);
  EXPECT_EQ(Row25().substr(7, text.size()), text);
  drawUntil(36);
  EXPECT_EQ(Sysop.BannerPos, 76);
  // The last place compared moves left with the text, as whatever follows in the banner has
  // entered behind it.
  EXPECT_EQ(Row25().substr(7, text.size() - 1), text.substr(1));
  // The next pass: from position 1, the 74 leading blanks bring the text's
  // first letter in at column 80 at position 3.
  TestState().console.BannerTick = 0;
  TestState().console.BannerPos = 250;  // past any banner
  DrawStatusLine(8);
  // With the tick at zero this drawing moves the banner, and a position past its end starts again
  // at 1, where places 1 to 73 are blanks.
  EXPECT_EQ(Sysop.BannerPos, 1);
  EXPECT_EQ(Row25(), "T:280 " + kBar + std::string(73, ' '));
  TestState().console.BannerTick = 0;
  TestState().console.BannerPos = 2;
  DrawStatusLine(8);
  // Position 2 has become 3, so places 3 to 75 show: 72 blanks and the first letter.
  EXPECT_EQ(Row25().substr(7), std::string(72, ' ') + text.substr(0, 1));
}

TEST_F(StatusLineTest, EnvironmentNamesAndVersions) {
  // Code 0 has its major number in the low byte: 0x1606 is 6 and 22. For codes 1 and 5 it is in
  // the high byte: 0x030A is 3 and 10. Code 2 shows a low byte of 20 as 2.0.
  struct {
    int code;
    std::uint16_t version;
    const char* system;
    const char* text;
  } const cases[] = {
      {0, 0x1606, "", "[DOS] Version [6.22]"},      {0, 0x0806, "Linux", "[Linux] Version [6.8]"},
      {1, 0x030A, "", "[Windows] Version [3.10]"},  {2, 0x0014, "", "[OS/2] Version [2.0]"},
      {3, 0, "", "[Desqview] Version [0.0]"},       {4, 0, "", "[Topview] Version [0.0]"},
      {5, 0x0400, "", "[Windows95] Version [4.0]"},
  };
  const std::string credit = kBannerCredit;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    TestState().drivers.Multitasker = static_cast<std::uint16_t>(c.code);
    TestState().drivers.MultitaskerVersion = c.version;
    TestState().drivers.SystemName = c.system;
    // The zero tick makes the drawing step once, so the position set below is one short of the
    // name's opening bracket.
    TestState().console.BannerTick = 0;
    // "  Running Under" has passed, after the caller's terminal and the credit.
    TestState().console.BannerPos =
        74 + static_cast<int>(std::string_view("CALLER [CP437] MIRROR [part]  ").size() + credit.size()) + 16;
    DrawStatusLine(8);
    EXPECT_EQ(Row25().substr(7, std::string(c.text).size()), c.text);
  }
}

}  // namespace

}  // namespace dudazir
