// The end-to-end harness itself: a program on each kind of line and console.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include "support/e2e_harness.h"

namespace dudazir {

namespace {

// The shell script stands in for a door and uses descriptor 3 as its line; the uncommon exit code
// 7 shows that the script's own status comes back.
TEST(E2eHarnessTest, SocketLineCarriesBothWaysAndExitCode) {
  e2e::TempDir dir;
  e2e::DoorOptions o;
  o.binary = "/bin/sh";
  o.args = {"-c", "printf hello >&3; read -r x <&3; printf \"got:$x\" >&3; exit 7"};
  o.cwd = dir.path();
  e2e::DoorProcess door(o);
  ASSERT_TRUE(door.WaitForCaller("hello", 5000));
  // The newline ends the script's read; without it the script would block and never answer.
  door.Send("abc\n");
  ASSERT_TRUE(door.WaitForCaller("got:abc", 5000));
  EXPECT_EQ(door.WaitExit(5000), 7);
}

TEST(E2eHarnessTest, PtyLinesCarryBytesAsTheirModesMakeThem) {
  struct Case {
    const char* name;
    e2e::LineKind line;
    const char* script;
    const char* send;
    const char* received;
  };
  const Case cases[] = {
      // No CR added: the line is raw.
      {"a pty the door opens by its path", e2e::LineKind::kPty, "printf 'a\\nb' > \"$DUDAZIR_LINE\"", "", "a\nb"},
      // Echoed and CR made a new line, as a pty nobody set up does; the
      // door's controlling terminal; standard error on it too.
      {"the door's own pty", e2e::LineKind::kPtyStdio,
       "read -r x; printf 'got:%s' \"$x\"; : </dev/tty && printf ' tty'; printf ' err' >&2", "abc\r",
       "abc\r\ngot:abc tty err"},
  };
  // In the second case the terminal turns the sent CR into a newline and echoes it as CR LF, so
  // "abc\r" comes back as "abc\r\n" before the script's "got:abc"; " tty" follows only if /dev/tty
  // opens.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    e2e::TempDir dir;
    e2e::DoorOptions o;
    o.binary = "/bin/sh";
    o.args = {"-c", c.script};
    o.cwd = dir.path();
    o.line = c.line;
    e2e::DoorProcess door(o);
    door.Send(c.send);
    EXPECT_EQ(door.WaitExit(5000), 0);
    const std::string want = c.received;
    // The exit can be seen before the last output has been read, so wait for the final character
    // first. A new case should end in a character that appears nowhere earlier in its expected
    // text.
    ASSERT_TRUE(door.WaitForCaller(want.substr(want.size() - 1), 2000)) << door.CallerBytes();
    EXPECT_EQ(door.CallerBytes(), want);
  }
}

TEST(E2eHarnessTest, InheritedLineKeepsTheNumberTheHostGaveIt) {
  e2e::TempDir dir;
  int sv[2];
  // Close-on-exec keeps both ends from reaching the script under their original numbers, which its
  // scan could report as open.
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv), 0);
  e2e::DoorOptions o;
  o.binary = "/bin/sh";
  // Any other descriptor found open adds to the output and breaks the exact match with "hi". The
  // closing exit 0 is needed because the loop's last test fails when descriptor 10 is closed.
  o.args = {"-c",
            "printf hi >&9; for fd in 3 4 5 6 7 8 10; do [ -e /proc/self/fd/$fd ] && printf \" open:$fd\" >&9; done; "
            "exit 0"};
  o.cwd = dir.path();
  o.line = e2e::LineKind::kNone;
  o.inheritFd = sv[1];
  o.inheritAs = 9;
  e2e::DoorProcess door(o);
  EXPECT_EQ(door.WaitExit(5000), 0);
  char buf[64];
  const ssize_t n = ::read(sv[0], buf, sizeof buf);
  EXPECT_EQ(std::string(buf, n > 0 ? static_cast<std::size_t>(n) : 0), "hi");
  ::close(sv[0]);
}

TEST(E2eHarnessTest, TmuxPaneIsTheConsole) {
  e2e::TempDir dir;
  e2e::TmuxConsole console;
  e2e::DoorOptions o;
  o.binary = "/bin/sh";
  // Escape positions count from 1, so row 25, column 1 is cells[24][0] below; 1 is bold, 33 gives
  // foreground 3 and 44 background 4.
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
  // Stops here on a failed read, since the checks below dereference the record.
  ASSERT_TRUE(rec.has_value());
  EXPECT_EQ(rec->Str(ExitInfo::user_name), "Jane Doe");
  EXPECT_EQ(rec->U16(ExitInfo::minutes_left), 33);
  EXPECT_TRUE(dir.Exists("ra/CONFIG.RA"));
  EXPECT_EQ(dir.Read("ra/MOXRUN.CFG").size(), 1600u);
}

}  // namespace

}  // namespace dudazir
