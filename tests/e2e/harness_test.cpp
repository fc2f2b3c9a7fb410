// The end-to-end harness itself: a program on each kind of line and console.
#include <gtest/gtest.h>

#include "support/e2e_harness.h"

namespace {

TEST(E2eHarnessTest, SocketLineCarriesBothWaysAndExitCode) {
  e2e::TempDir dir;
  e2e::DoorOptions o;
  o.binary = "/bin/sh";
  o.args = {"-c", "printf hello >&3; read -r x <&3; printf \"got:$x\" >&3; exit 7"};
  o.cwd = dir.path();
  e2e::DoorProcess door(o);
  ASSERT_TRUE(door.WaitForCaller("hello", 5000));
  door.Send("abc\n");
  ASSERT_TRUE(door.WaitForCaller("got:abc", 5000));
  EXPECT_EQ(door.WaitExit(5000), 7);
}

TEST(E2eHarnessTest, PtyLineIsRaw) {
  e2e::TempDir dir;
  e2e::DoorOptions o;
  o.binary = "/bin/sh";
  o.args = {"-c", "printf 'a\\nb' > \"$DUDAZIR_LINE\""};
  o.cwd = dir.path();
  o.line = e2e::LineKind::kPty;
  e2e::DoorProcess door(o);
  EXPECT_EQ(door.WaitExit(5000), 0);
  ASSERT_TRUE(door.WaitForCaller("b", 2000));
  EXPECT_EQ(door.CallerBytes(), "a\nb");  // no CR added: the line is raw
}

TEST(E2eHarnessTest, TmuxPaneIsTheConsole) {
  e2e::TempDir dir;
  e2e::TmuxConsole console;
  e2e::DoorOptions o;
  o.binary = "/bin/sh";
  o.args = {"-c", "printf '\\033[25;1H\\033[1;33;44mBOTTOM' > \"$DUDAZIR_CONSOLE\""};
  o.cwd = dir.path();
  o.line = e2e::LineKind::kNone;
  o.console = &console;
  e2e::DoorProcess door(o);
  EXPECT_EQ(door.WaitExit(5000), 0);
  ASSERT_TRUE(console.WaitForText("BOTTOM", 5000));
  EXPECT_EQ(console.Text().size(), 25u);
  EXPECT_EQ(console.Row(24).substr(0, 6), "BOTTOM");  // the pane has 25 rows
  const auto cells = console.Cells();
  EXPECT_EQ(cells[24][0].glyph, "B");
  EXPECT_TRUE(cells[24][0].bold);
  EXPECT_EQ(cells[24][0].fg, 3);
  EXPECT_EQ(cells[24][0].bg, 4);
}

TEST(E2eHarnessTest, HostFilesRoundTrip) {
  e2e::TempDir dir;
  e2e::HostSetup s;
  s.userName = "Jane Doe";
  s.minutesLeft = 33;
  e2e::WriteHostFiles(dir.path(), dir / "ra", s);
  const auto rec = e2e::ReadSessionRecordFile(dir / "EXITINFO.BBS");
  ASSERT_TRUE(rec.has_value());
  EXPECT_EQ(rec->Str(ExitInfo::user_name), "Jane Doe");
  EXPECT_EQ(rec->U16(ExitInfo::minutes_left), 33);
  EXPECT_TRUE(dir.Exists("ra/CONFIG.RA"));
  EXPECT_EQ(dir.Read("ra/MOXRUN.CFG").size(), 1600u);
}

}  // namespace
