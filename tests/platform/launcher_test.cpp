// The launcher: how a command line becomes a program and its arguments, and
// real children started through the platform's child programs.
#include "platform/launcher.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cstdlib>

#include "kit/drivers/child_program.h"
#include "kit/state/kit_state.h"
#include "platform/posix_children.h"
#include "support/kit_fixture.h"
#include "support/test_state.h"

namespace dudazir {

namespace {

// Fixture for the tests below. Some only look at what ResolveCommand, NthWord or the quoting
// functions return, others go through RunReal and start real processes. SetUp pins SHELL to
// /bin/sh, so that the expected interpreter does not depend on who runs the tests, and maps drive
// C to the test's directory, so that C:\RA\X means RA/X below it. Relative names in the commands
// are meant to be found in that same directory.
class LauncherTest : public KitTest {
 protected:
  void SetUp() override {
    KitTest::SetUp();
    // The value is copied at once, because the setenv below may invalidate the pointer getenv
    // returned.
    const char* shell = std::getenv("SHELL");
    oldShell_ = shell ? shell : "";
    // Kept apart from the text, since an empty SHELL and an unset one both give an empty oldShell_
    // but have to be restored differently.
    hadShell_ = shell != nullptr;
    ::setenv("SHELL", "/bin/sh", 1);
    ::setenv("DUDAZIR_DRIVE_C", dir.c_str(), 1);
  }
  void TearDown() override {
    if (hadShell_)
      ::setenv("SHELL", oldShell_.c_str(), 1);
    else
      ::unsetenv("SHELL");
    ::unsetenv("DUDAZIR_DRIVE_C");
    KitTest::TearDown();
  }
  // Runs the command through the real child programs of the platform.
  std::uint16_t RunReal(std::string_view command) {
    // Owned by this call alone. The installed platform holds just a raw pointer to it, so the
    // fixture's fake children must be installed again before this returns.
    std::unique_ptr<Children> real = MakeChildren();
    Platform p = Plat();
    p.children = real.get();
    InstallPlatform(p);
    const std::uint16_t status = RunChildProgram(command);
    p.children = &children;
    InstallPlatform(p);
    return status;
  }
  // Writes a file below the test's directory and marks it executable. Plain WriteFile is used
  // where a test needs the file without that mark.
  void MakeExecutable(const std::string& relative, std::string_view body) {
    WriteFile(relative, body);
    ::chmod((dir / relative).c_str(), 0755);
  }

 private:
  std::string oldShell_;
  bool hadShell_ = false;
};

// One lookup by NthWord: n counts from 1, and a word that does not exist is expected as empty
// text.
struct WordCase {
  const char* name;
  std::string_view text;
  int n;
  std::string_view word;
};
const WordCase kWordCases[] = {
    {"empty text", "", 1, ""},
    {"one word", "DOOR.EXE", 1, "DOOR.EXE"},
    {"leading blanks", "   DOOR.EXE /N2", 1, "DOOR.EXE"},
    {"second after several blanks", "a    b c", 2, "b"},
    {"last word", "a b c", 3, "c"},
    {"past the last word", "a b", 3, ""},
    {"trailing blanks", "a b   ", 2, "b"},
    {"zero counts as the first", "a b", 0, "a"},
    {"a tab is no blank", "a\tb c", 1, "a\tb"},
};

TEST_F(LauncherTest, NthWordFindsWordsBetweenBlanks) {
  for (const auto& c : kWordCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(NthWord(c.text, c.n).view(), c.word);
  }
}

TEST_F(LauncherTest, NthWordOfALongTextIsCutAt255) {
  const std::string text(300, 'x');
  // The 300 characters are a single word. The 45 that do not fit are dropped and must not turn up
  // as a second word.
  EXPECT_EQ(NthWord(text, 1).size(), 255u);
  EXPECT_EQ(NthWord(text, 2).view(), "");
}

struct ResolveCase {
  const char* name;
  std::string_view command;
  std::string program;  // "<sh>" for the interpreter
  std::vector<std::string> args;
};

TEST_F(LauncherTest, CommandResolution) {
  const std::string longTail(200, 'a');
  // The first word decides. With .EXE or .COM in it, in any case and at any place, the program is
  // started directly and the tail is split into arguments here. Otherwise the whole text goes
  // unsplit to the interpreter after -c. Touching quoted pieces join into one argument: 'it' then
  // "'" then 's' gives it's.
  const ResolveCase cases[] = {
      {"empty command starts the interpreter", "", "/bin/sh", {}},
      {"batch file goes through the interpreter", "ZUP.BAT 1 19200", "/bin/sh", {"-c", "ZUP.BAT 1 19200"}},
      {"bare word goes through the interpreter", "sz -b x", "/bin/sh", {"-c", "sz -b x"}},
      {"exe started directly", "DOOR.EXE /N2 /P1", "DOOR.EXE", {"/N2", "/P1"}},
      {"exe in lower case", "door.exe a", "door.exe", {"a"}},
      {"com anywhere in the word", "TOOL.COMX a", "TOOL.COMX", {"a"}},
      {"leading blanks", "   PROG.COM   x  y ", "PROG.COM", {"x", "y"}},
      {"quoted arguments stay whole", "DOOR.EXE 'John Smith' \"a b\" c", "DOOR.EXE", {"John Smith", "a b", "c"}},
      {"a quote inside a quoted value", "DOOR.EXE 'it'\"'\"'s'", "DOOR.EXE", {"it's"}},
      {"an empty quoted value is an argument", "DOOR.EXE '' x", "DOOR.EXE", {"", "x"}},
      {"backslashes are ordinary", "DOOR.EXE C:\\RA\\X", "DOOR.EXE", {"C:\\RA\\X"}},
      {"unclosed quote runs to the end", "DOOR.EXE 'a b", "DOOR.EXE", {"a b"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const ChildCommand child = ResolveCommand(c.command);
    EXPECT_EQ(child.program, c.program);
    EXPECT_EQ(child.args, c.args);
  }

  // A tail longer than a DOS command line could hold: of the 200 characters a directly started
  // program gets the first 127.
  const std::string exe = "X.EXE " + longTail;
  ChildCommand child = ResolveCommand(exe);
  ASSERT_EQ(child.args.size(), 1u);
  EXPECT_EQ(child.args[0], longTail.substr(0, 127));

  // The interpreter's text is the old "/C word tail", 127 characters with the "/C ".
  const std::string bat = "RUN.BAT " + longTail;
  child = ResolveCommand(bat);
  ASSERT_EQ(child.args.size(), 2u);
  // The limit counts the command word too: "RUN.BAT " takes 8 of the 124 characters, so 116 of the
  // 200 letters are left.
  EXPECT_EQ(child.args[1], bat.substr(0, 124));
}

// The variables are changed between calls, so each ResolveCommand has to read the environment
// afresh. SHELL is still /bin/sh while COMSPEC is set, which shows that COMSPEC wins. TearDown
// puts SHELL back.
TEST_F(LauncherTest, InterpreterIsComspecThenShellThenBinSh) {
  ::setenv("COMSPEC", "/usr/bin/env", 1);
  EXPECT_EQ(ResolveCommand("").program, "/usr/bin/env");
  EXPECT_EQ(ResolveCommand("A.BAT").program, "/usr/bin/env");
  ::unsetenv("COMSPEC");
  ::setenv("SHELL", "/bin/bash", 1);
  EXPECT_EQ(ResolveCommand("").program, "/bin/bash");
  ::unsetenv("SHELL");
  EXPECT_EQ(ResolveCommand("").program, "/bin/sh");
}

TEST_F(LauncherTest, FirstWordNamingASysopFileRunsThatFile) {
  // No executable mark: such a script has to be handed to /bin/sh by name, while ZDOWN.BAT below
  // can be run by its own path.
  WriteFile("RA/ZUP.BAT", "exit 0\n");
  MakeExecutable("RA/ZDOWN.BAT", "#!/bin/sh\nexit 0\n");
  // Empty is enough, as this test only resolves the command and never starts it.
  WriteFile("RA/DOOR.EXE", "");
  MakeExecutable("fdsF.py", "#!/bin/sh\nexit 0\n");
  const std::string ra = (dir / "RA").string();
  struct Case {
    const char* name;
    std::string command;
    // The path found is put in single quotes so that it stays one word for the shell. The rest of
    // the command follows as it was written.
    std::string text;  // the interpreter's -c text
  } cases[] = {
      {"drive path, not executable", "C:\\RA\\ZUP.BAT 1 19200 x", "/bin/sh '" + ra + "/ZUP.BAT' 1 19200 x"},
      {"any case", "c:\\ra\\zup.bat 1", "/bin/sh '" + ra + "/ZUP.BAT' 1"},
      {"executable script", "C:\\RA\\ZDOWN.BAT 1 19200", "'" + ra + "/ZDOWN.BAT' 1 19200"},
      {"host path with backslash name", ra + "\\ZDOWN.BAT 2", "'" + ra + "/ZDOWN.BAT' 2"},
      {"missing file left as written", "C:\\RA\\NONE.BAT 1", "C:\\RA\\NONE.BAT 1"},
      // The interpreter would look for a name without a directory along the PATH.
      {"relative path of a script here", "./fdsF.py 1", "'./fdsF.py' 1"},
      {"relative path below here", "RA/ZDOWN.BAT 1", "'RA/ZDOWN.BAT' 1"},
      {"name of a script here", "fdsF.py 2", "'./fdsF.py' 2"},
      // A one-word command keeps the blank the "/C word tail" form put after it.
      {"unmapped drive left as written", "Q:\\ZUP.BAT", "Q:\\ZUP.BAT "},
      {"directory left as written", "C:\\RA", "C:\\RA "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const ChildCommand child = ResolveCommand(c.command);
    EXPECT_EQ(child.program, "/bin/sh");
    ASSERT_EQ(child.args.size(), 2u);
    EXPECT_EQ(child.args[1], c.text);
  }
  // A program started directly gets the host path without quotes, since no shell reads it, and in
  // the spelling found on disk: door.exe becomes DOOR.EXE.
  EXPECT_EQ(ResolveCommand("C:\\RA\\door.exe x").program, ra + "/DOOR.EXE");
}

TEST_F(LauncherTest, QuotingKeepsValuesOneWord) {
  // Values with nothing special in them stay bare. A single quote cannot stand inside single
  // quotes, so O'Neil closes them, adds the quote in double quotes and opens them again.
  struct Case {
    const char* name;
    std::string_view value, quoted;
  } cases[] = {
      {"plain name", "John", "John"},
      {"empty", "", ""},
      {"blank inside", "Smith Jr", "'Smith Jr'"},
      {"command separator", "x; touch PWNED", "'x; touch PWNED'"},
      {"substitution", "$(touch PWNED)", "'$(touch PWNED)'"},
      {"quote", "O'Neil", "'O'\"'\"'Neil'"},
      {"wildcard", "*", "'*'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(QuoteForCommand(c.value).view(), c.quoted);
    // An empty value is quoted as empty text, which leaves no word to split back out, so the round
    // trip holds for the others only.
    if (!c.value.empty()) {
      EXPECT_EQ(SplitArguments(QuoteForCommand(c.value).view()), std::vector<std::string>{std::string(c.value)});
    }
  }
}

// A line whose descriptor may be given to a child. The tests that pass in a real descriptor close
// it themselves, after taking the line away.
class InheritableLine : public FakeLine {
 public:
  explicit InheritableLine(int lineFd) { fd = lineFd; }
  bool Inheritable() const override { return true; }
};

TEST_F(LauncherTest, LineIsHandedOnOnlyWhenInheritable) {
  RunChildProgram("A.BAT");
  TestState().drivers.CurrentLine = std::make_unique<FakeLine>();
  RunChildProgram("A.BAT");
  TestState().drivers.CurrentLine = std::make_unique<InheritableLine>(7);
  RunChildProgram("A.BAT");
  // No line and a line that is not inheritable both hand on -1. The 7 is just a number to
  // recognise in what the fake children recorded.
  EXPECT_EQ(children.lineFds, (std::vector<int>{-1, -1, 7}));
}

TEST_F(LauncherTest, RealChildrenReportTheirEnd) {
  MakeExecutable("GOOD.EXE", "#!/bin/sh\nexit 9\n");
  MakeExecutable("GOOD.SH", "#!/bin/sh\nexit 9\n");
  // Named .EXE, so it is started directly and fails for want of the executable mark. RUN.BAT lacks
  // the mark too but runs, because the shell reads it.
  WriteFile("PLAIN.EXE", "#!/bin/sh\nexit 0\n");
  WriteFile("RUN.BAT", "exit 7\n");
  struct Case {
    const char* name;
    std::string_view command;
    // The high byte says how the child ended: 0 by exit, 1 by interrupt, 2 by another signal, 3
    // not started. The low byte holds the exit code, the signal number or the error. SIGTERM is
    // 15, so that case gives 0x020F.
    std::uint16_t status;
  } cases[] = {
      {"exit code", "exit 3", 0x0003},
      {"exit code 255", "exit 255", 0x00FF},
      {"direct start", "GOOD.EXE", 0x0009},
      {"batch file not marked executable", "RUN.BAT", 0x0007},
      {"script named by a relative path", "./GOOD.SH", 0x0009},
      {"script named as it is here", "GOOD.SH", 0x0009},
      {"interrupt signal", "kill -INT $$", 0x0100 | SIGINT},
      {"other signal", "kill -TERM $$", 0x0200 | SIGTERM},
      // The sysop's Ctrl-C while a child runs is the child's: the door carries on.
      {"interrupt sent to the door", "kill -INT $PPID; exit 4", 0x0004},
      {"not found", "NOPE.EXE", 0x0302},
      {"not executable", "PLAIN.EXE", 0x0305},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(RunReal(c.command), c.status);
  }
}

TEST_F(LauncherTest, RealChildInheritsEnvironmentAndArguments) {
  ::setenv("LAUNCHER_TEST_VALUE", "v42", 1);
  // printf repeats its format for each argument, so every value ends in a bar, and 'a b' shows as
  // one field only if it arrived as one argument.
  MakeExecutable("ARGS.EXE", "#!/bin/sh\nprintf '%s|' \"$LAUNCHER_TEST_VALUE\" \"$@\" > args.txt\n");
  EXPECT_EQ(RunReal("ARGS.EXE 'a b' c"), 0);
  EXPECT_EQ(ReadFile("args.txt"), "v42|a b|c|");
  ::unsetenv("LAUNCHER_TEST_VALUE");
}

TEST_F(LauncherTest, RealChildTalksOnTheLineNamedInItsEnvironment) {
  int sv[2];
  // Both ends are close-on-exec, so the child can reach the line only if the launcher hands it
  // over on purpose.
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv), 0);
  // A value left over from whoever started the door is not passed on.
  ::setenv("DUDAZIR_LINE_FD", "99", 1);
  // No inheritable line is set yet, so the child must find the variable empty although the door's
  // own environment says 99.
  EXPECT_EQ(RunReal("test -z \"$DUDAZIR_LINE_FD\""), 0);
  TestState().drivers.CurrentLine = std::make_unique<InheritableLine>(sv[1]);
  EXPECT_EQ(RunReal("printf 'hi from child' >&$DUDAZIR_LINE_FD"), 0);
  char buf[64] = {};
  // The text is 13 bytes long. The buffer starts zeroed and its last byte is never read into, so
  // it can be compared as a string.
  ASSERT_EQ(::read(sv[0], buf, sizeof buf - 1), 13);
  EXPECT_STREQ(buf, "hi from child");
  // The door's descriptor keeps its close-on-exec flag.
  EXPECT_NE(::fcntl(sv[1], F_GETFD) & FD_CLOEXEC, 0);
  // The line goes before its descriptor is closed, so that the state never holds a line on a
  // closed number.
  TestState().drivers.CurrentLine.reset();
  ::unsetenv("DUDAZIR_LINE_FD");
  ::close(sv[0]);
  ::close(sv[1]);
}

// A child gets its standard files and the line, and nothing else the door
// holds: not a file it opened, not the sysop's terminal, not a descriptor it
// inherited without close-on-exec.
TEST_F(LauncherTest, ChildInheritsOnlyItsStandardFilesAndTheLine) {
  int sv[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv), 0);
  WriteFile("secret", "the door's own file");
  const int file = ::open((dir / "secret").c_str(), O_RDONLY);  // no close-on-exec
  int pipeFds[2];
  ASSERT_EQ(::pipe(pipeFds), 0);
  // Fixed numbers that the command below can name. A descriptor made by dup2 has no close-on-exec
  // flag, so exec alone would let both through.
  ASSERT_EQ(::dup2(file, 50), 50);
  ASSERT_EQ(::dup2(pipeFds[0], 51), 51);
  TestState().drivers.CurrentLine = std::make_unique<InheritableLine>(sv[1]);
  // The line under the low number the child is told, and not under the door's.
  const std::uint16_t status = RunReal("for f in 50 51 " + std::to_string(sv[1]) +
                                       " $DUDAZIR_LINE_FD;do [ -h /proc/self/fd/$f ]&&echo $f;done>fds.txt;exit 0");
  TestState().drivers.CurrentLine.reset();
  EXPECT_EQ(status, 0);
  // The loop prints each number that is open in the shell; -h looks at the link in /proc itself,
  // whose target need not exist as a file. Only the line may show, at 3, the first number after
  // the standard files.
  EXPECT_EQ(ReadFile("fds.txt"), "3\n");
  // 50 and 51 are descriptors of their own and stay open when the ones they were copied from are
  // closed.
  for (int fd : {file, pipeFds[0], pipeFds[1], 50, 51, sv[0], sv[1]}) ::close(fd);
  ::unsetenv("DUDAZIR_LINE_FD");
}

TEST_F(LauncherTest, DoorOnTheCallersConnectionGivesItsChildNoStandardFiles) {
  // The door's standard input is the caller's connection (as the line's own
  // descriptor or under another number) and no sysop terminal is named, or
  // the one named is the line: a child's shell must not end up talking to
  // the caller.
  struct Case {
    const char* name;
    bool lineAsStdin;       // the line's descriptor is 0 itself, not a copy
    bool consoleIsTheLine;  // DUDAZIR_CONSOLE names the caller's tty
  };
  const Case cases[] = {{"the line is standard input", true, false},
                        {"standard input is another descriptor of the line", false, false},
                        {"the named console is the line", false, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    int master = -1, slave = -1;
    char name[256];
    // The slave stands for the caller's terminal as the door sees it, and the master for the
    // caller's end, where the test reads what was sent.
    ASSERT_EQ(::openpty(&master, &slave, name, nullptr, nullptr), 0);
    // The test's real standard input is kept here, since the dup2 below replaces descriptor 0 for
    // the whole process.
    const int savedIn = ::dup(0);
    ASSERT_GE(savedIn, 0);
    ASSERT_EQ(::dup2(slave, 0), 0);
    // In the second and third case the line has its own number but is the same terminal as
    // descriptor 0, so comparing numbers alone would not find the match.
    const int lineFd = c.lineAsStdin ? 0 : ::dup(slave);
    if (c.consoleIsTheLine)
      ::setenv("DUDAZIR_CONSOLE", name, 1);
    else
      ::unsetenv("DUDAZIR_CONSOLE");
    TestState().drivers.CurrentLine = std::make_unique<InheritableLine>(lineFd);
    // (The command line is cut at 124 characters.)
    const std::uint16_t status = RunReal(
        "readlink /proc/self/fd/0 /proc/self/fd/2 >stdin.txt;test $DUDAZIR_LINE_FD -gt 2&&printf line>&$DUDAZIR_LINE_FD");
    TestState().drivers.CurrentLine.reset();
    ::unsetenv("DUDAZIR_CONSOLE");
    ::dup2(savedIn, 0);
    ::close(savedIn);
    // The command ends well only if the line came under a number above 2, clear of the standard
    // files, and the write to it worked.
    EXPECT_EQ(status, 0);
    EXPECT_EQ(ReadFile("stdin.txt"), "/dev/null\n/dev/null\n");
    char buf[16] = {};
    // Waits two seconds at most, so that a child that wrote nothing fails the test instead of
    // blocking the read.
    pollfd p{master, POLLIN, 0};
    ASSERT_EQ(::poll(&p, 1, 2000), 1) << "the child wrote nothing on the line";
    EXPECT_EQ(::read(master, buf, sizeof buf - 1), 4);
    EXPECT_STREQ(buf, "line");
    // By now 0 is the test's own standard input again, so it must not be closed here. Only a copy
    // made by dup is.
    if (lineFd != 0) ::close(lineFd);
    ::close(slave);
    ::close(master);
  }
}

}  // namespace

}  // namespace dudazir
