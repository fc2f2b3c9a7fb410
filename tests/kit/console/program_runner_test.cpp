// The program runner and the "*" translation codes.
#include "kit/console/program_runner.h"
#include <dudazir/hooks.h>
#include "kit/session/command_codes.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <cstdlib>
#include <fstream>

#include "kit/drivers/child_program.h"
#include "kit/drivers/dos_services.h"
#include "kit/input/time_keeping.h"
#include "kit/screen/cell_model.h"
#include "kit/state/kit_state.h"
#include "platform/launcher.h"
#include "platform/posix_children.h"
#include "support/kit_fixture.h"
#include "support/test_state.h"
#include "util/formatting.h"

namespace dudazir {

namespace {

// Gives the tests one known caller and session, on which the expected translations rest: John
// Smith, user 42, 30 minutes, node 2, port 1, speed 28800.
class ProgramRunnerTest : public KitTest {
 protected:
  void SetUp() override {
    KitTest::SetUp();
    // The old value has to be read before SHELL is overwritten. If SHELL was not set, savedShell_
    // stays empty, and TearDown takes that as the sign to unset the variable.
    if (const char* shell = std::getenv("SHELL")) savedShell_ = shell;
    ::setenv("SHELL", "/bin/sh", 1);
    TestState().session.NodeNumber = 2;
    TestState().session.ComPort = 1;
    TestState().session.SessionSpeed = 28800;
    TestState().host.HostFilesLoaded = true;
    TestState().host.FirstName = "John";
    TestState().host.LastName = "Smith";
    TestState().host.FileAreaPath = "C:\\FILES\\UP\\";
    TestState().host.Record.SetU16(ExitInfo::user_record, 42);
    TestState().host.Record.SetU16(ExitInfo::minutes_left, 30);
    TestState().host.TimeBase = SecondsOfDay();
  }
  // The environment belongs to the whole process, so a changed SHELL would otherwise carry over
  // into later tests.
  void TearDown() override {
    if (savedShell_.empty())
      ::unsetenv("SHELL");
    else
      ::setenv("SHELL", savedShell_.c_str(), 1);
    KitTest::TearDown();
  }
  // Runs f with the platform's real child programs installed.
  template <typename F>
  void WithRealChildren(F&& f) {
    // The platform gets a plain pointer while this unique_ptr keeps ownership, so the object must
    // outlive the time it is installed.
    std::unique_ptr<Children> real = MakeChildren();
    Platform p = Plat();
    p.children = real.get();
    InstallPlatform(p);
    f();
    // Puts the fixture's recording children back while the real ones still exist; otherwise the
    // platform would be left pointing at a destroyed object.
    p.children = &children;
    InstallPlatform(p);
  }

 private:
  std::string savedShell_;
};

struct TranslateCase {
  const char* name;
  std::string_view command;
  std::string_view result;
};
// An asterisk followed by something that is not a code stays in the text, and the scan goes on
// with the next character. So "**N" keeps the first asterisk and turns "*N" into 2, giving "*2".
// Removed codes leave nothing behind, not even a blank.
const TranslateCase kLoadedCases[] = {
    {"no asterisk", "DOOR.EXE /N", "DOOR.EXE /N"},
    {"node port speed", "DOOR.EXE *N *P *B", "DOOR.EXE 2 1 28800"},
    {"lower case codes", "DOOR.EXE *n *p *b", "DOOR.EXE 2 1 28800"},
    {"first and last name", "*F *L", "John Smith"},
    {"record and minutes", "*R *T", "42 30"},
    {"file area path is quoted", "*0", "'C:\\FILES\\UP\\'"},
    {"removed codes", "a*M*Sb", "ab"},
    {"every removed code", "[*A*D*G*H*M*O*S*U*!*#*1]", "[]"},
    {"unknown code stays", "*X", "*X"},
    {"lone asterisk", "a * b*", "a * b*"},
    {"double asterisk", "**N", "*2"},
    {"codes next to each other", "*N*P*B", "2128800"},
};

TEST_F(ProgramRunnerTest, TranslateWithHostFilesLoaded) {
  for (const auto& c : kLoadedCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(TranslateCommand(c.command).view(), c.result);
  }
}

TEST_F(ProgramRunnerTest, TranslateWithoutHostFilesKeepsTheSessionCodes) {
  TestState().host.HostFilesLoaded = false;
  // The codes for name, record, minutes and file area stay as written, because their values come
  // from the host files. *C yields nothing here, which leaves two blanks after 28800, and the
  // removed *M leaves the blank at the end.
  EXPECT_EQ(TranslateCommand("*F *L *R *T *0 *B *C *N *P *M").view(), "*F *L *R *T *0 28800  2 1 ");
}

TEST_F(ProgramRunnerTest, TranslateValuesAndLimits) {
  ::setenv("COMSPEC", "/bin/sh", 1);
  EXPECT_EQ(TranslateCommand("*C /C x").view(), "/bin/sh /C x");
  ::unsetenv("COMSPEC");
  // The field is unsigned, so -5 is stored as 65531; the translation has to read it back as a
  // signed 16-bit number.
  TestState().host.Record.SetU16(ExitInfo::user_record, static_cast<std::uint16_t>(-5));
  EXPECT_EQ(TranslateCommand("*R").view(), "-5");
  TestState().host.LastName = "";  // a one-word name
  // An empty value adds nothing, not even a pair of quotes, so a command gets no empty argument
  // for it.
  EXPECT_EQ(TranslateCommand("[*F*L]").view(), "[John]");
  std::string many;
  for (int i = 0; i < 100; ++i) many += "*B";
  // A hundred times "28800" would be 500 characters; the result stops at 255.
  EXPECT_EQ(TranslateCommand(many).size(), 255u);
  // A NUL cannot reach a program; it is no part of the result.
  EXPECT_EQ(TranslateCommand(std::string_view("a\0*N", 4)).view(), "a2");
}

TEST_F(ProgramRunnerTest, CodesInsideCallerValuesAreNotExpanded) {
  // A name that spells codes keeps them: the caller cannot pull other values in.
  TestState().host.FirstName = "a*Lb";
  TestState().host.LastName = "*N*C";
  // The file name form inserts the names bare, whereas the command form below puts single quotes
  // around each so that a shell reads it as one word.
  EXPECT_EQ(TranslateCommand("*F *L", TranslateFor::kFileName).view(), "a*Lb *N*C");
  EXPECT_EQ(TranslateCommand("*F *L").view(), "'a*Lb' '*N*C'");
}

// For file names, separators and colons are taken out of the values and neighbouring dots are
// reduced to one. "..\..\etc\x" loses its backslashes to become "....etcx" and ends as ".etcx". A
// first name of "." meets the dot of ".LOG" in the template, and one dot remains.
TEST_F(ProgramRunnerTest, FileNameValuesCannotLeaveTheDirectory) {
  struct Case {
    const char* name;
    const char* first;
    std::string_view result;
  } cases[] = {
      {"plain", "John", "C:\\LOGS\\John.LOG"},        {"parent directories", "..\\..\\etc\\x", "C:\\LOGS\\.etcx.LOG"},
      {"a dot of each value", ".", "C:\\LOGS\\.LOG"}, {"slashes", "../a/b", "C:\\LOGS\\.ab.LOG"},
      {"drive", "D:x", "C:\\LOGS\\Dx.LOG"},           {"dots joined by removal", ".\\.", "C:\\LOGS\\.LOG"},
      {"blank kept", "a b", "C:\\LOGS\\a b.LOG"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TestState().host.FirstName = c.first;
    EXPECT_EQ(TranslateCommand("C:\\LOGS\\*F.LOG", TranslateFor::kFileName).view(), c.result);
  }
  TestState().host.FileAreaPath = "C:\\FILES\\";
  // The path loses its colon and backslashes, "C:\FILES\" becoming "CFILES", and the node number 2
  // follows directly.
  EXPECT_EQ(TranslateCommand("*0*N.LOG", TranslateFor::kFileName).view(), "CFILES2.LOG");
  // Values side by side cannot make a parent directory between them.
  TestState().host.FirstName = ".";
  TestState().host.LastName = ".";
  EXPECT_EQ(TranslateCommand("C:\\LOGS\\*F*L\\X.LOG", TranslateFor::kFileName).view(), "C:\\LOGS\\.\\X.LOG");
  // Here the first dot belongs to the template and the second to the value; they must still come
  // out as one.
  EXPECT_EQ(TranslateCommand("C:\\LOGS\\.*F\\X.LOG", TranslateFor::kFileName).view(), "C:\\LOGS\\.\\X.LOG");
}

// One set of caller values for *F, *L and *0, containing characters that mean something to a
// shell.
struct Hostile {
  const char* name;
  const char* first;
  const char* last;
  const char* area;
};
const Hostile kHostile[] = {
    {"separator in the last name", "x;", "touch PWNED", "C:\\A\\"},
    {"command substitution", "$(touch PWNED)", "", "C:\\A\\"},
    {"back quotes", "`touch PWNED`", "b", "C:\\A\\"},
    {"quote breaking out", "a'", "'; touch PWNED; '", "C:\\A\\"},
    {"code pulling the last name into the first", "a*Lb", "x;touch PWNED", "C:\\A\\"},
    {"area path", "John", "Smith", "C:\\A\\$(touch PWNED)\\"},
    {"redirection", ">PWNED", "<x", "C:\\A\\"},
};

TEST_F(ProgramRunnerTest, CallerValuesNeverChangeWhatACommandDoes) {
  // The program receives exactly the values, one argument each.
  WriteFile("ARGS.EXE", "#!/bin/sh\nprintf '%s|' \"$@\" > args.txt\n");
  ::chmod((dir / "ARGS.EXE").c_str(), 0755);
  for (const auto& h : kHostile) {
    SCOPED_TRACE(h.name);
    TestState().host.FirstName = h.first;
    TestState().host.LastName = h.last;
    TestState().host.FileAreaPath = h.area;
    // Both commands print a bar after each argument they receive, so a value split in two or
    // joined to its neighbour shows up as a misplaced bar.
    std::string expected = std::string(h.first) + "|";
    // An empty last name is no argument at all, so it gets no bar either: the second row expects
    // "$(touch PWNED)|C:\A\|".
    if (*h.last) expected += std::string(h.last) + "|";
    expected += std::string(h.area) + "|";

    // The first command relies on shell quoting and redirection; the second hands its arguments to
    // the script written above, which creates args.txt itself.
    for (const char* command : {"printf '%s|' *F *L *0 > args.txt", "ARGS.EXE *F *L *0"}) {
      SCOPED_TRACE(command);
      // Without this, a command that failed to run could pass on the output of the run before it.
      std::filesystem::remove(dir / "args.txt");
      WithRealChildren([&] { RunChildProgram(TranslateCommand(command).view()); });
      EXPECT_FALSE(FileExists("PWNED"));
      EXPECT_EQ(ReadFile("args.txt"), expected);
    }
  }
}

TEST_F(ProgramRunnerTest, RunProgramWithHostileNameRunsNothingElse) {
  TestState().host.FirstName = "x";
  TestState().host.LastName = "y; touch PWNED; $(touch PWNED2)";
  // RunProgram gets the untranslated command, so this covers translation and execution together.
  // echo puts a blank between its two arguments, which gives "x y; ..." in the file.
  WithRealChildren([&] { RunProgram("echo *F *L > said.txt"); });
  EXPECT_FALSE(FileExists("PWNED"));
  EXPECT_FALSE(FileExists("PWNED2"));
  EXPECT_EQ(ReadFile("said.txt"), "x y; touch PWNED; $(touch PWNED2)\n");
}

// What the child found when it ran.
struct AtChild {
  bool ran = false;
  bool programWasRun = false;
  int windowTop = 0, windowBottom = 0, windowLeft = 0, windowRight = 0;
  bool localCleared = false;
  // Starting at -1 keeps "not recorded" apart from a real count of 0.
  int releases = -1, reclaims = -1, lineReclaims = -1;
  std::string sent;
  bool beforeRunCalled = false;
  bool recordFile = false;
  std::uint16_t recordSecurity = 0;
};

// The recording child stands in for the program: its callback notes the state in the middle of
// RunProgram, and the checks after the call compare that with the state once the session is taken
// back.
TEST_F(ProgramRunnerTest, RunProgramHandsTheSessionOverAndTakesItBack) {
  OpenRemoteLine();
  TestState().host.Record.SetU16(ExitInfo::security, 77);
  TestState().output.CurrentFg = 14;
  for (int row = 1; row <= 25; ++row)
    for (int col = 1; col <= 80; ++col) LocalScreen.CellAt(row, col) = Cell{'X', 0x1E};
  bool beforeRun = false;
  DoorHooks().BeforeRun = [&] { beforeRun = true; };
  std::filesystem::create_directories(dir / "elsewhere");

  AtChild at;
  // The values are copied here because RunProgram goes on changing the screen, the terminal and
  // the line after the child returns.
  children.onRun = [&](const ChildCommand&) {
    at.ran = true;
    at.programWasRun = Session.ProgramWasRun;
    at.windowLeft = LocalScreen.WindowLeft();
    at.windowTop = LocalScreen.WindowTop();
    at.windowRight = LocalScreen.WindowRight();
    at.windowBottom = LocalScreen.WindowBottom();
    at.localCleared = LocalScreen.CellAt(1, 1).ch == ' ' && LocalScreen.CellAt(25, 80).ch == ' ';
    at.releases = terminal.releases;
    at.reclaims = terminal.reclaims;
    at.lineReclaims = line.reclaims;
    // Holds what had been sent before the child started; its length later marks where the output
    // after the child begins.
    at.sent = line.sent;
    at.beforeRunCalled = beforeRun;
    std::ifstream rec(dir / "EXITINFO.BBS", std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(rec)), std::istreambuf_iterator<char>());
    // The size check comes first because the two security bytes are read at fixed positions. They
    // are stored low byte first, so 77 is the bytes 77 and 0.
    at.recordFile = bytes.size() == SessionRecord::kSize;
    if (at.recordFile)
      at.recordSecurity = static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[691]) |
                                                     (static_cast<unsigned char>(bytes[692]) << 8));
    // The child wanders off and takes its time.
    std::filesystem::current_path(dir / "elsewhere");
    clock.Advance(90'000);
  };
  children.status = 0x0302;  // not even started: the runner does not look

  RunProgram("DOOR.EXE *N");

  // Stops the test if the callback did not run, since the checks below would then compare mere
  // defaults.
  ASSERT_TRUE(at.ran);
  ASSERT_EQ(children.runs.size(), 1u);
  EXPECT_EQ(children.runs[0].program, "DOOR.EXE");
  EXPECT_EQ(children.runs[0].args, std::vector<std::string>{"2"});

  EXPECT_TRUE(at.beforeRunCalled);
  EXPECT_TRUE(at.programWasRun);
  EXPECT_EQ(at.windowLeft, 1);
  EXPECT_EQ(at.windowTop, 1);
  EXPECT_EQ(at.windowRight, 80);
  EXPECT_EQ(at.windowBottom, 25);
  EXPECT_TRUE(at.localCleared);
  EXPECT_EQ(at.releases, 1);
  EXPECT_EQ(at.reclaims, 0);
  // Light grey on black was sent; the caller's screen was not cleared before the child.
  EXPECT_EQ(at.sent.substr(0, 7), "\x1b[0;37m");
  EXPECT_EQ(at.sent.find("\x1b[2J"), std::string::npos);
  EXPECT_TRUE(at.recordFile);
  EXPECT_EQ(at.recordSecurity, 77);

  EXPECT_EQ(terminal.reclaims, 1);
  // The line is put back the way the door keeps it, whatever the child did to it.
  EXPECT_EQ(line.reclaims, at.lineReclaims + 1);
  EXPECT_EQ(std::filesystem::current_path(), dir);
  // The clock moved on while the child ran, so a time of last activity kept from before the start
  // would differ from the present one.
  EXPECT_EQ(Input.LastActivity, SecondsOfDay());
  // The search starts where the earlier output ended, so a match can only be a clear sent after
  // the child.
  EXPECT_NE(line.sent.find("\x1b[2J", at.sent.size()), std::string::npos);
  EXPECT_EQ(LocalScreen.WindowTop(), 1);
  // The child had the full 25 rows; now the window ends at row 24 again and leaves out the last
  // row.
  EXPECT_EQ(LocalScreen.WindowBottom(), 24);
  EXPECT_EQ(LocalScreen.CellAt(12, 40).ch, ' ');
}

TEST_F(ProgramRunnerTest, EmptyCommandStartsTheInterpreter) {
  RunProgram("");
  ASSERT_EQ(children.runs.size(), 1u);
  // This is the SHELL value that SetUp fixed, so the result does not depend on the machine running
  // the test.
  EXPECT_EQ(children.runs[0].program, "/bin/sh");
  EXPECT_TRUE(children.runs[0].args.empty());
}

TEST_F(ProgramRunnerTest, ChildThatRewritesTheRecordSetsTheTime) {
  children.onRun = [&](const ChildCommand&) {
    // Opening for both reading and writing keeps the other bytes and does not create a missing
    // file, so the check below also shows that the record was written before the child started.
    std::fstream rec(dir / "EXITINFO.BBS", std::ios::binary | std::ios::in | std::ios::out);
    ASSERT_TRUE(rec.good());
    rec.seekp(1293);  // minutes_left
    // Low byte first, so 15 and 0 stand for 15 minutes in place of the 30 from SetUp.
    const char minutes[2] = {15, 0};
    rec.write(minutes, 2);
  };
  RunProgram("DOOR.EXE");
  EXPECT_EQ(Host.Record.U16(ExitInfo::minutes_left), 15);
  EXPECT_EQ(MinutesLeft(), 15);
}

TEST_F(ProgramRunnerTest, DirectoryThatCannotBeRestoredEndsTheProgram) {
  std::filesystem::create_directories(dir / "work");
  std::filesystem::current_path(dir / "work");
  // Leaves the working directory and then deletes it, so RunProgram has no place to return to.
  children.onRun = [&](const ChildCommand&) {
    std::filesystem::current_path(dir);
    std::filesystem::remove_all(dir / "work");
  };
  // RunProgram does not return normally here, so ExitCodeOf supplies the exit code, the same 2 as
  // in the message looked for below.
  EXPECT_EQ(ExitCodeOf([] { RunProgram("DOOR.EXE"); }), 2);
  bool shown = false;
  // The message may stand in any row, so the rows are searched until one contains it.
  for (int row = 1; row <= 25 && !shown; ++row) {
    std::string text;
    for (int col = 1; col <= 80; ++col) text += static_cast<char>(LocalScreen.CellAt(row, col).ch);
    shown = text.find("Runtime error 2") != std::string::npos;
  }
  EXPECT_TRUE(shown);
}

}  // namespace

}  // namespace dudazir
