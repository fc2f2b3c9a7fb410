// Which drop file a session comes from, what the command line takes from
// it, and a whole session from one with and without the host's files.
#include "kit/session/drop_file_session.h"
#include <dudazir/hooks.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "kit/console/program_runner.h"
#include "kit/console/status_line.h"
#include "kit/door/kit_init.h"
#include "kit/input/time_keeping.h"
#include "kit/screen/cell_model.h"
#include "kit/session/host_files.h"
#include "kit/session/host_files_support.h"
#include "kit/session/session_end.h"
#include "kit/session/session_record.h"
#include "kit/session/startup.h"
#include "kit/session/system_log.h"
#include "kit/state/kit_state.h"
#include "support/drop_file_text.h"
#include "support/screen_text.h"
#include "support/test_state.h"

namespace dudazir {

namespace {

// The fields the tests rely on, by line: 1 is the kind of line (2 for telnet), 2 the handle, 3 the
// speed, 6 the caller's name, 9 the minutes left, 10 the terminal and 11 the node. That gives
// "socket:5", 38400, 42 minutes and node 3.
const std::string kDoor32Telnet = "2\r\n5\r\n38400\r\nSome BBS\r\n7\r\nAda Lindqvist\r\nAda\r\n40\r\n42\r\n1\r\n3\r\n";

std::string DoorSysText(const std::string& port, const std::string& speed, const std::string& node,
                        const std::string& graphics = "GR") {
  return ComposeDropFile({},
                         {{1, port},
                          {2, speed},
                          {4, node},
                          {10, "Bob Door"},
                          {14, "secret"},
                          {15, "25"},
                          {19, "33"},
                          {20, graphics},
                          {35, "Zelda Mox"}},
                         52, "\n");
}

// The first three lines are the board and the sysop's two names, and the caller's names follow the
// port and speed. The last two lines are security 20 and 44 minutes. The text has no node number,
// so the node has to come from the file's name or from /N.
std::string DorInfoText(const std::string& port, const std::string& speed) {
  return "The Mox Board\nZelda\nMox\n" + port + "\n" + speed + "\n0\nCARL\nDORF\nDundee\n1\n20\n44\n";
}

class DropFileSessionTest : public KitTest {
 protected:
  // Replaces the whole parameter list, so nothing is left over from the case before.
  void SetParams(const std::vector<std::string>& params) {
    TestProgram().Params.clear();
    for (const auto& p : params) TestProgram().Params.emplace_back(p);
  }
  // Gives each case a fresh start: kit state, the current line, the recorded line openings, an
  // empty node directory and no DUDAZIR_DROPFILE. Files must therefore be written after this call,
  // as it deletes the ones in node.
  void Reset() {
    ResetKitState();
    TestState().drivers.CurrentLine.reset();
    lines.opened.clear();
    lines.openedNames.clear();
    std::filesystem::remove_all(dir / "node");
    std::filesystem::create_directories(dir / "node");
    ::unsetenv("DUDAZIR_DROPFILE");
  }
  // Joins all 25 rows for a search. A newline follows each row, so a message is found only if it
  // stands within one row.
  std::string Screen() const {
    std::string all;
    for (int row = 1; row <= 25; ++row) all += RowText(LocalScreen, row) + "\n";
    return all;
  }
};

// The files hold just "x", so the choice must rest on names and not on contents. When nothing
// fits, the search still ends with a path, that of an EXITINFO.BBS that does not exist.
TEST_F(DropFileSessionTest, SearchOrderInADirectory) {
  struct Case {
    const char* name;
    std::vector<std::string> files;  // written in node/
    std::int32_t node;               // the /N node, -1 for none
    DropFileKind kind;
    std::string found;  // the name found, "" for none (EXITINFO.BBS, not there)
  };
  const Case cases[] = {
      {"EXITINFO.BBS before every other",
       {"DOOR32.SYS", "EXITINFO.BBS", "DOOR.SYS"},
       -1,
       DropFileKind::kExitInfo,
       "EXITINFO.BBS"},
      {"DOOR32.SYS before DOOR.SYS",
       {"DORINFO1.DEF", "DOOR.SYS", "DOOR32.SYS"},
       -1,
       DropFileKind::kDoor32,
       "DOOR32.SYS"},
      {"DOOR.SYS before DORINFO", {"DORINFO1.DEF", "DOOR.SYS"}, -1, DropFileKind::kDoorSys, "DOOR.SYS"},
      {"the node's DORINFO before DORINFO1",
       {"DORINFO1.DEF", "DORINFO3.DEF"},
       3,
       DropFileKind::kDorInfo,
       "DORINFO3.DEF"},
      {"DORINFO1 when the node has none", {"DORINFO1.DEF", "DORINFO2.DEF"}, 3, DropFileKind::kDorInfo, "DORINFO1.DEF"},
      {"another node's DORINFO is not this one's", {"DORINFO3.DEF"}, -1, DropFileKind::kExitInfo, ""},
      {"names in any case", {"door32.sys"}, -1, DropFileKind::kDoor32, "door32.sys"},
      {"nothing there", {}, -1, DropFileKind::kExitInfo, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Reset();
    for (const auto& f : c.files) WriteFile("node/" + f, "x");
    // The directory is given without a separator, with one and as an absolute path. Each spelling
    // must lead to the same file.
    for (const std::string& where : std::vector<std::string>{"node", "node/", (dir / "node").string()}) {
      SCOPED_TRACE(where);
      // State is written through TestState() and read back through Session. Clearing the flag
      // makes the check below prove that this call set it, and not the one before.
      TestState().session.DropFileFound = false;
      FindDropFile(where, c.node);
      // The flag is also set when no drop file exists, so it means that the search was made and
      // not that it succeeded.
      EXPECT_TRUE(Session.DropFileFound);
      EXPECT_EQ(Session.DropKind, c.kind);
      const std::string want = c.found.empty() ? "EXITINFO.BBS" : c.found;
      // The name is compared as it is spelled on disk, so "door32.sys" must not come back in
      // capitals.
      EXPECT_TRUE(Session.DropFilePath.view().ends_with(want)) << Session.DropFilePath.str();
      // The path must name an existing file exactly in those cases that expect a find.
      EXPECT_TRUE(Plat().files->Exists(Session.DropFilePath.view()) == !c.found.empty());
    }
  }
}

// Each of the three places holds a different kind of drop file, so the kind found tells which
// place was searched. A directory is joined to the name with a backslash, while a file named
// outright keeps its path unchanged, forward slash included.
TEST_F(DropFileSessionTest, WhereToLook) {
  Reset();
  WriteFile("DOOR.SYS", "x");
  WriteFile("node/DOOR32.SYS", "x");
  WriteFile("other/DORINFO1.DEF", "x");
  struct Case {
    const char* name;
    std::optional<std::string> dropSwitch;
    const char* env;
    DropFileKind kind;
    std::string path;
  };
  const Case cases[] = {
      {"the current directory by default", std::nullopt, nullptr, DropFileKind::kDoorSys, "DOOR.SYS"},
      {"the environment's directory", std::nullopt, "node", DropFileKind::kDoor32, "node\\DOOR32.SYS"},
      {"the switch before the environment", std::string("other"), "node", DropFileKind::kDorInfo,
       "other\\DORINFO1.DEF"},
      {"a file named outright is used as it is", std::string("other/DORINFO1.DEF"), nullptr, DropFileKind::kDorInfo,
       "other/DORINFO1.DEF"},
      {"a named file that is not there is still the one", std::string("node/DOOR.SYS"), nullptr, DropFileKind::kDoorSys,
       "node/DOOR.SYS"},
      {"a directory without a drop file", std::string("empty"), nullptr, DropFileKind::kExitInfo,
       "empty\\EXITINFO.BBS"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // setenv needs a real string, so a case without a value removes the variable. This also clears
    // what the case before had set.
    if (c.env)
      ::setenv("DUDAZIR_DROPFILE", c.env, 1);
    else
      ::unsetenv("DUDAZIR_DROPFILE");
    std::optional<ShortString> sw;
    if (c.dropSwitch) sw = ShortString(*c.dropSwitch);
    TestState().session.DropFileFound = false;
    // The view is used within the same expression, so even a temporary returned by DropFileSetting
    // lives until FindDropFile returns.
    FindDropFile(DropFileSetting(sw).view(), -1);
    EXPECT_EQ(Session.DropKind, c.kind);
    EXPECT_EQ(Session.DropFilePath.str(), c.path);
  }
  ::unsetenv("DUDAZIR_DROPFILE");
}

// What ParseCommandLine makes of a drop file and the switches beside it.
TEST_F(DropFileSessionTest, TheDropFileGivesWhatNoSwitchGives) {
  // The speed has 32 bits because 115200 does not fit in 16. A local session expects speed 0, port
  // 0 and no line name.
  struct Case {
    const char* name;
    std::map<std::string, std::string> files;  // in node/
    std::vector<std::string> params;           // /D=node is added
    std::int32_t speed;
    std::int16_t port, node;
    bool local;
    std::string lineName;  // the line opened by name, "" when by port (or none)
  };
  // A handle from DOOR32.SYS is opened by name, "socket:5" or "fd:4", and the port then reads 1. A
  // /P switch opens the port by number instead and the name goes empty. Speed 0 on a line that is
  // not local becomes kDropFileDefaultSpeed. When EXITINFO.BBS is found, a DOOR32.SYS beside it is
  // not used and the switches give speed, port and node.
  const Case cases[] = {
      {"DOOR32.SYS, a telnet socket", {{"DOOR32.SYS", kDoor32Telnet}}, {}, 38400, 1, 3, false, "socket:5"},
      {"DOOR32.SYS, a serial descriptor", {{"DOOR32.SYS", "1\n4\n19200\n\n\nAda\n"}}, {}, 19200, 1, 0, false, "fd:4"},
      {"DOOR32.SYS, local", {{"DOOR32.SYS", "0\n0\n0\n\n\nAda\n\n\n\n\n2\n"}}, {}, 0, 0, 2, true, ""},
      {"DOOR32.SYS with speed 0 on a socket",
       {{"DOOR32.SYS", "2\n5\n0\n"}},
       {},
       kDropFileDefaultSpeed,
       1,
       0,
       false,
       "socket:5"},
      {"DOOR.SYS on COM2", {{"DOOR.SYS", DoorSysText("COM2:", "57600", "4")}}, {}, 57600, 2, 4, false, ""},
      {"DOOR.SYS, local", {{"DOOR.SYS", DoorSysText("COM0:", "0", "4")}}, {}, 0, 0, 4, true, ""},
      {"DOOR.SYS beyond 16 bits", {{"DOOR.SYS", DoorSysText("COM1:", "115200", "1")}}, {}, 115200, 1, 1, false, ""},
      {"DORINFO1.DEF: node 1", {{"DORINFO1.DEF", DorInfoText("COM1", "2400 BAUD,N,8,1")}}, {}, 2400, 1, 1, false, ""},
      {"DORINFO of the /N node",
       {{"DORINFO5.DEF", DorInfoText("COM3", "9600 BAUD,N,8,1")}},
       {"/N5"},
       9600,
       3,
       5,
       false,
       ""},
      {"DORINFO, local", {{"DORINFO1.DEF", DorInfoText("COM0", "0 BAUD,N,8,1")}}, {}, 0, 0, 1, true, ""},
      {"/B overrides the speed", {{"DOOR32.SYS", kDoor32Telnet}}, {"/B9600"}, 9600, 1, 3, false, "socket:5"},
      {"/P overrides the line", {{"DOOR32.SYS", kDoor32Telnet}}, {"/p2"}, 38400, 2, 3, false, ""},
      {"/N overrides the node", {{"DOOR32.SYS", kDoor32Telnet}}, {"-N7"}, 38400, 1, 7, false, "socket:5"},
      {"/L overrides everything but the node", {{"DOOR32.SYS", kDoor32Telnet}}, {"/L"}, 0, 0, 3, true, ""},
      {"a port switch on a local drop file",
       {{"DOOR32.SYS", "0\n0\n0\n"}},
       {"/P1"},
       kDropFileDefaultSpeed,
       1,
       0,
       false,
       ""},
      {"EXITINFO.BBS: the switches, as ever",
       {{"EXITINFO.BBS", "x"}, {"DOOR32.SYS", kDoor32Telnet}},
       {"/B2400", "/P1", "/N2"},
       2400,
       1,
       2,
       false,
       ""},
  };
  for (const auto& c : cases) {
    // The switch must work with a slash or a dash and in either case, so each case runs three
    // times.
    for (const char* dropSwitch : {"/D=node", "/d=node", "-D=node"}) {
      SCOPED_TRACE(std::string(c.name) + ", " + dropSwitch);
      Reset();
      for (const auto& [name, text] : c.files) WriteFile("node/" + name, text);
      std::vector<std::string> params = c.params;
      params.insert(params.begin(), dropSwitch);
      params.push_back("/T=C:\\NEWS");
      SetParams(params);
      int helps = 0;
      DoorHooks().OnHelp = [&] { ++helps; };
      // ExitCodeOf gives -1 when the call returns normally, so this says that the command line was
      // accepted. The screen text is added to a failure because a stop explains itself there.
      EXPECT_EQ(ExitCodeOf([] { ParseCommandLine(); }), -1) << Screen();
      EXPECT_EQ(helps, 0);
      EXPECT_EQ(Session.SessionSpeed, c.speed);
      EXPECT_EQ(Session.ComPort, c.port);
      EXPECT_EQ(Session.NodeNumber, c.node);
      EXPECT_EQ(Session.LocalMode, c.local);
      EXPECT_EQ(Session.LineName.str(), c.lineName);
      // Exactly one way of opening may have been used: none for a local session, by port when
      // there is no name, by name otherwise. The other list must stay empty, which also rules out
      // a line opened twice.
      if (c.local) {
        EXPECT_TRUE(lines.opened.empty() && lines.openedNames.empty());
      } else if (c.lineName.empty()) {
        EXPECT_EQ(lines.opened, std::vector<int>{c.port});
        EXPECT_TRUE(lines.openedNames.empty());
      } else {
        EXPECT_EQ(lines.openedNames, std::vector<std::string>{c.lineName});
        EXPECT_TRUE(lines.opened.empty());
      }
    }
  }
}

TEST_F(DropFileSessionTest, WithoutDropFileOrSwitchesTheHelpScreenStays) {
  // An EXITINFO.BBS supplies neither speed nor port at this stage, so with it the outcome is the
  // same as with no drop file at all.
  for (const char* file : {"", "EXITINFO.BBS"}) {
    SCOPED_TRACE(file);
    Reset();
    if (*file) WriteFile(std::string("node/") + file, "x");
    SetParams({"/D=node", "/T=C:\\NEWS"});
    int helps = 0;
    DoorHooks().OnHelp = [&] { ++helps; };
    // Exit code 0 is a real exit here, in contrast to the -1 of a call that returned.
    EXPECT_EQ(ExitCodeOf([] { ParseCommandLine(); }), 0);
    EXPECT_EQ(helps, 2);  // speed and port both missing
    EXPECT_TRUE(lines.opened.empty() && lines.openedNames.empty());
  }
}

// These files stop the program with a message of their own, as the help on switches would not tell
// which file is at fault. The name in the message is spelled as on disk or as given, so "door.sys"
// stays in small letters.
TEST_F(DropFileSessionTest, ADropFileThatCannotServeStopsWithItsName) {
  struct Case {
    const char* name;
    std::string dropSwitch;
    std::function<void()> arrange;
    std::string title;
  };
  const Case cases[] = {
      {"no line in it", "/D=node", [this] { WriteFile("node/DOOR32.SYS", "7\n5\n"); },
       "DUDAZIR ERROR : DOOR32.SYS names no caller's line"},
      {"an empty DOOR.SYS", "/D=node", [this] { WriteFile("node/door.sys", ""); },
       "DUDAZIR ERROR : door.sys names no caller's line"},
      {"named but missing", "/D=node/DORINFO2.DEF", [] {}, "DUDAZIR ERROR : DORINFO2.DEF not Found"},
      {"a directory of that name", "/D=node/DOOR32.SYS",
       [this] { std::filesystem::create_directories(dir / "node" / "DOOR32.SYS"); },
       "DUDAZIR ERROR : DOOR32.SYS not Found"},
      {"a file no reader knows", "/D=node/chain.txt", [this] { WriteFile("node/chain.txt", "2\n5\n"); },
       "DUDAZIR ERROR : chain.txt is no drop file the door reads"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Reset();
    // Has to follow Reset, which empties the node directory.
    c.arrange();
    SetParams({c.dropSwitch});
    // Makes the test fail if help is shown at all, without a counter to check afterwards.
    DoorHooks().OnHelp = [] { ADD_FAILURE() << "help instead of the drop file's message"; };
    EXPECT_EQ(ExitCodeOf([] { ParseCommandLine(); }), 0);
    EXPECT_NE(Screen().find(c.title), std::string::npos) << Screen();
    EXPECT_TRUE(lines.opened.empty() && lines.openedNames.empty());
  }
  // With the line given as switches, a drop file that names none still serves.
  Reset();
  WriteFile("node/DOOR32.SYS", "7\n5\n");
  SetParams({"/D=node", "/B2400", "/P1"});
  EXPECT_EQ(ExitCodeOf([] { ParseCommandLine(); }), -1);
  EXPECT_EQ(lines.opened, std::vector<int>{1});
}

// /L with no drop file where the door looks: the sysop tries the door as
// its caller, on defaults, and is told so. A drop file that is there, a file
// named outright, or a session that is not local keep their ways.
TEST_F(DropFileSessionTest, ALocalSessionWithoutADropFileIsTheSysopsTestSession) {
  // exitCode is also what ParseCommandLine is expected to give when the stop comes that early.
  struct Case {
    const char* name;
    std::vector<std::string> params;
    std::function<void()> arrange;
    bool testSession;  // else: the session of the drop file, or the stop for the missing one
    int exitCode;      // of ReadHostFiles: -1 when it returns
  };
  // Speed 0 with a port counts as local, just as /L does. The directory itself may be missing a
  // drop file, but a file named outright must exist, even for a local session.
  const Case cases[] = {
      {"/L in an empty directory", {"/L"}, [] {}, true, -1},
      {"/L with /D= naming an empty directory", {"/D=node", "-l"}, [] {}, true, -1},
      {"speed 0 with a port", {"/B0", "/P1"}, [] {}, true, -1},
      {"/L beside a DOOR32.SYS", {"/L", "/D=node"}, [this] { WriteFile("node/DOOR32.SYS", kDoor32Telnet); }, false, -1},
      {"/L naming a missing file", {"/L", "/D=node/DOOR32.SYS"}, [] {}, false, 0},
      {"a remote session stays the EXITINFO.BBS host's", {"/B19200", "/P1"}, [] {}, false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Reset();
    // With a headless terminal the test reads what the sysop is told from the recorded notices,
    // which are cleared so that each case sees its own.
    terminal.headless = true;
    terminal.notices.clear();
    c.arrange();
    SetParams(c.params);
    const int parsed = ExitCodeOf([] { ParseCommandLine(); });
    // After a stop in the command line there is no session to go on with. Only a case that expects
    // no test session may end this way, so the flag is checked before moving on.
    if (parsed != -1) {
      EXPECT_EQ(parsed, c.exitCode);
      EXPECT_FALSE(c.testSession);
      continue;
    }
    EXPECT_EQ(ExitCodeOf([] { ReadHostFiles(); }), c.exitCode) << Screen();
    EXPECT_EQ(Session.DropKind == DropFileKind::kLocalTest, c.testSession);
    // The test for an empty list comes first because notices[0] must not be read when nothing was
    // told.
    const bool told = !terminal.notices.empty() && terminal.notices[0].starts_with("Local test session");
    EXPECT_EQ(told, c.testSession);
    if (!c.testSession) continue;
    EXPECT_TRUE(Session.LocalMode);
    // The defaults count as loaded host files, so code that waits for that flag runs in a test
    // session as well.
    EXPECT_TRUE(Host.HostFilesLoaded);
    EXPECT_TRUE(Session.OnDefaults);
    EXPECT_EQ(Host.Record.Str(ExitInfo::user_name), "Sysop");
    EXPECT_EQ(Host.Config.Str(ConfigRa::system_name), "the local test board");
    EXPECT_EQ(Host.FirstName, "Sysop");
    // Time left and the day's limit are both 60 minutes, so the sysop starts with the whole day's
    // time.
    EXPECT_EQ(MinutesLeft(), 60);
    EXPECT_EQ(DailyMinutes(), 60);
    // The ANSI bit in the record and the terminal kind are set separately, and both must say that
    // the caller has ANSI.
    EXPECT_NE(Host.Record.U8(ExitInfo::attribute) & ExitInfo::kAnsiAttribute, 0);
    EXPECT_EQ(Session.DropFileTerminal, CallerTerminal::kAnsi);
    // The sysop's screen says whose session it is, at every refresh.
    DrawStatusLine(Host.Record.U8(ExitInfo::status_line));
    EXPECT_NE(RowText(LocalScreen, 25).find("Sysop"), std::string::npos) << RowText(LocalScreen, 25);
    EXPECT_NE(RowText(LocalScreen, 25).find("Local test session"), std::string::npos) << RowText(LocalScreen, 25);
    // Nothing is written anywhere when it ends.
    EXPECT_EQ(ExitCodeOf([] { KitExit(0); }), 0);
    // Both places are checked, the current directory and the drop directory, since either could be
    // where a record is written.
    EXPECT_FALSE(FileExists("EXITINFO.BBS"));
    EXPECT_FALSE(FileExists("node/EXITINFO.BBS"));
  }
}

// The name is recorded although opening fails, which shows that the handle was tried once and that
// no port was tried in its place.
TEST_F(DropFileSessionTest, AHandleThatIsNoLineEndsAsAnyUnopenableLine) {
  Reset();
  WriteFile("node/DOOR32.SYS", kDoor32Telnet);
  lines.fail = true;
  SetParams({"/D=node"});
  EXPECT_EQ(ExitCodeOf([] { ParseCommandLine(); }), 0);
  EXPECT_EQ(lines.openedNames, std::vector<std::string>{"socket:5"});
  // The blank after \xFE is needed: without it the "E" of the next word would be read as another
  // hex digit.
  EXPECT_NE(Screen().find("\xFE Error initing fossil"), std::string::npos) << Screen();
}

// A whole session from a drop file: what the host files add, and what is left alone.
class DropFileHostTest : public HostFilesTest {
 protected:
  // Writes the drop file, then runs the two start steps in the order they need: the command line
  // finds the file, and ReadHostFiles builds the session from it. A failed ASSERT here leaves only
  // this helper and not the test that called it, so later failures in the same test may follow
  // from it.
  void StartFrom(const std::string& name, const std::string& text, std::vector<std::string> params = {}) {
    WriteFile("node/" + name, text);
    dropText = text;
    dropName = name;
    params.insert(params.begin(), "/D=node");
    TestProgram().Params.clear();
    for (const auto& p : params) TestProgram().Params.emplace_back(p);
    // Puts line, speed and mode back to "not given", so that values set up by the fixture do not
    // count as switches and override the drop file.
    TestState().session.LocalMode = false;
    TestState().session.ComPort = -1;
    TestState().session.SessionSpeed = -1;
    ASSERT_EQ(ExitCodeOf([] { ParseCommandLine(); }), -1);
    ASSERT_EQ(ExitCodeOf([] { ReadHostFiles(); }), -1) << RowText(LocalScreen, 1);
  }
  // Nothing is ever written back: the drop file as the host left it, no EXITINFO.BBS anywhere.
  void ExpectNothingWrittenBack() {
    // Compares the full text, so even a rewrite that changes one line ending would be noticed.
    EXPECT_EQ(ReadFile("node/" + dropName), dropText);
    EXPECT_FALSE(FileExists("EXITINFO.BBS"));
    EXPECT_FALSE(FileExists("node/EXITINFO.BBS"));
  }
  // What StartFrom wrote and under which name, kept for the comparison when the session ends.
  std::string dropText, dropName;
};

// An unset RA, one that names no directory and one that names an empty directory must all lead to
// the same session. Its names, time and speed come from DORINFO1.DEF and the rest from built-in
// defaults.
TEST_F(DropFileHostTest, WithoutTheHostsFilesTheSessionRunsOnDefaults) {
  struct Case {
    const char* name;
    const char* ra;  // RA's value (relative to the test directory), nullptr for unset
  };
  const Case cases[] = {{"RA unset", nullptr},
                        {"RA a directory that is not there", "no-such-dir"},
                        {"RA an empty directory", "empty-ra"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ResetKitState();
    std::filesystem::remove_all(dir / "node");
    std::filesystem::create_directories(dir / "empty-ra");
    // The variable belongs to the process and not to the kit's state, so each case has to set or
    // remove it itself.
    if (c.ra)
      ::setenv("RA", (dir / c.ra).c_str(), 1);
    else
      ::unsetenv("RA");
    StartFrom("DORINFO1.DEF", DorInfoText("COM1", "115200 BAUD,N,8,1"));

    EXPECT_TRUE(Host.HostFilesLoaded);
    EXPECT_TRUE(Session.OnDefaults);
    EXPECT_EQ(Session.SessionSpeed, 115200) << "the drop file's speed, not its 16-bit copy";
    // The record's field has 16 bits, so 115200 is held at its largest value, 65535. Code that
    // needs the true speed has to read Session.SessionSpeed.
    EXPECT_EQ(Host.Record.U16(ExitInfo::baud), 65535);
    EXPECT_EQ(Host.Record.Str(ExitInfo::user_name), "CARL DORF");
    EXPECT_EQ(Host.FirstName, "CARL");
    EXPECT_EQ(Host.LastName, "DORF");
    EXPECT_EQ(Host.Config.Str(ConfigRa::system_name), "The Mox Board");
    EXPECT_EQ(Host.Config.Str(ConfigRa::sysop_name), "Zelda Mox");
    EXPECT_EQ(Host.Config.U16(ConfigRa::inactivity_timeout), kDefaultInactivitySeconds);
    // An empty log file name is what keeps the WriteLog call further down from creating a file.
    EXPECT_EQ(Host.Config.Str(ConfigRa::log_file), "");
    EXPECT_EQ(DailyMinutes(), 44) << "the day's limit is the drop file's time";
    EXPECT_EQ(MinutesLeft(), 44);
    EXPECT_FALSE(Session.NodeFilesDirKnown);
    // The status line, in the default colours.
    DrawStatusLine(1);
    EXPECT_NE(RowText(LocalScreen, 25).find("CARL DORF"), std::string::npos) << RowText(LocalScreen, 25);
    // An attribute is the foreground plus 16 times the background.
    EXPECT_EQ(LocalScreen.CellAt(25, 1).attr, kDefaultStatusFg + 16 * kDefaultStatusBg);

    // No log, no node activity file, no program list file: nothing of the kit's anywhere.
    WriteLog("MOX-DOOR :  a line nobody keeps");
    WriteNodeActivity("Viewing the news");
    EXPECT_EQ(ExitCodeOf([] { KitExit(0); }), 0);
    ExpectNothingWrittenBack();
    // Walks the whole test directory, because a file written to an unexpected place would escape a
    // check of fixed paths.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir)) {
      const std::string file = entry.path().filename().string();
      EXPECT_TRUE(file != "MOXRUN.CFG" && !file.starts_with("USERDOES")) << entry.path();
    }
  }
}

// With host files present they win over the drop file: board name, sysop, colours and the day's
// limit come from them. The drop file still gives the caller, the line and the node.
TEST_F(DropFileHostTest, TheHostsFilesAreUsedWhereTheyAre) {
  WriteAllHostFiles();  // EXITINFO.BBS in the current directory is not the session's: /D= names node/
  config.SetU8(ConfigRa::status_fg, 14);
  config.SetU8(ConfigRa::status_bg, 4);
  // The two colours above were changed in memory, and the session sees them only once the file is
  // written again.
  WriteConfig();
  StartFrom("DOOR.SYS", DoorSysText("COM1:", "9600", "2"));  // security 25: the level-20 limits
  EXPECT_FALSE(Session.OnDefaults);
  EXPECT_EQ(Host.Config.Str(ConfigRa::system_name), "Mox BBS");
  EXPECT_EQ(Host.Config.Str(ConfigRa::sysop_name), "") << "the host's configuration, not the drop file's sysop";
  EXPECT_TRUE(Session.NodeFilesDirKnown);
  // The limits file gives 45 minutes for this level, which cannot be confused with the 33 in the
  // drop file.
  EXPECT_EQ(DailyMinutes(), 45);
  DrawStatusLine(1);
  // 14 + 16 * 4 is 78, or 0x4E: the configured colours and not the defaults.
  EXPECT_EQ(LocalScreen.CellAt(25, 1).attr, 14 + 16 * 4);
  WriteNodeActivity("Viewing the news");
  EXPECT_EQ(ReadFile("nodes/USERDOES.2"), "Viewing the news\r\n");
  // Read just before the close, so the comparison shows what CloseSession itself does to a record
  // that belongs to no session here.
  const std::string exitInfoBefore = ReadFile("EXITINFO.BBS");
  CloseSession();
  EXPECT_EQ(ReadFile("EXITINFO.BBS"), exitInfoBefore);
  EXPECT_EQ(ReadFile("node/DOOR.SYS"), dropText);
}

// The defaults are for sessions from the other drop files. With an EXITINFO.BBS, even a local
// session stops when CONFIG.RA is missing.
TEST_F(DropFileHostTest, AnExitInfoHostWithoutConfigurationStillStops) {
  WriteExitInfo();
  std::filesystem::create_directories(dir / "node");
  WriteFile("node/EXITINFO.BBS", Bytes(exitInfo));
  TestProgram().Params = {ShortString("/D=node"), ShortString("/L")};
  ASSERT_EQ(ExitCodeOf([] { ParseCommandLine(); }), -1);
  EXPECT_EQ(ExitCodeOf([] { ReadHostFiles(); }), 0);
  EXPECT_TRUE(ScreenShows("DUDAZIR ERROR : CONFIG.RA not found halting!"));
}

// The record is found under a name in small letters and must be written back to that same file,
// not to a second one in capitals or in the current directory.
TEST_F(DropFileHostTest, AnExitInfoInTheDropDirectoryIsReadAndWrittenBackThere) {
  WriteConfig();
  WriteLimits({{30, 90}});
  std::filesystem::create_directories(dir / "node");
  WriteFile("node/exitinfo.bbs", Bytes(exitInfo));
  TestProgram().Params = {ShortString("/D=node"), ShortString("/L")};
  ASSERT_EQ(ExitCodeOf([] { ParseCommandLine(); }), -1);
  ASSERT_EQ(ExitCodeOf([] { ReadHostFiles(); }), -1);
  EXPECT_EQ(Host.Record.Str(ExitInfo::user_name), "John Smith");
  EXPECT_EQ(Session.SessionSpeed, 19200) << "the record's speed, as ever";
  // The clock counts milliseconds, so this is three minutes, and the record written at the close
  // must show 57 left.
  clock.Advance(3 * 60 * 1000);
  CloseSession();
  // The file is read again from disk, so the checks below test what was saved and not what is
  // still in memory.
  const SessionRecord back = RecordOf<SessionRecord::kSize>(ReadFile("node/exitinfo.bbs"));
  EXPECT_EQ(back.U16(ExitInfo::minutes_left), 57);
  EXPECT_EQ(back.Str(ExitInfo::creation_time).size(), 5u);
  EXPECT_FALSE(FileExists("EXITINFO.BBS"));
}

// The steps add up as 42 - 5 = 37, then 37 - 10 = 27 and 27 - 1 = 26. With no record on disk to
// read the time back from, each step depends on what is held in memory.
TEST_F(DropFileHostTest, TimeIsKeptInMemoryAcrossChildProgramsAndRereads) {
  ::unsetenv("RA");
  StartFrom("DOOR32.SYS", kDoor32Telnet);
  ASSERT_EQ(MinutesLeft(), 42);
  clock.Advance(5 * 60 * 1000);
  EXPECT_EQ(MinutesLeft(), 37);

  // Ten minutes in a child program are charged, as with a record the child leaves alone.
  children.onRun = [this](const ChildCommand&) { clock.Advance(10 * 60 * 1000); };
  RunProgram("TRANSFER.EXE");
  EXPECT_EQ(MinutesLeft(), 27);

  // The sysop's security key rereads the host files: the new level and the
  // time left stay, the drop file is not read again.
  WriteFile("node/DOOR32.SYS", "0\n0\n0\n\n\nSomeone Else\n\n99\n999\n");
  // Changes the level in memory alone. If the reread went back to the drop file, the level would
  // become 99, the name Someone Else and the time 999 minutes.
  TestState().host.Record.SetU16(ExitInfo::security, 90);
  ReadHostFiles();
  EXPECT_EQ(Host.Record.U16(ExitInfo::security), 90);
  EXPECT_EQ(Host.Record.Str(ExitInfo::user_name), "Ada Lindqvist");
  EXPECT_EQ(MinutesLeft(), 27);
  clock.Advance(60 * 1000);
  // One more minute shows that the clock still runs after the reread and was not started afresh.
  EXPECT_EQ(MinutesLeft(), 26);
  CloseSession();
  EXPECT_FALSE(FileExists("EXITINFO.BBS"));
  EXPECT_FALSE(FileExists("node/EXITINFO.BBS"));
}

TEST_F(DropFileHostTest, TheCallersTerminalIsKept) {
  ::unsetenv("RA");
  StartFrom("DOOR.SYS", DoorSysText("COM1:", "9600", "1", "7E"));
  EXPECT_EQ(Session.DropFileTerminal, CallerTerminal::kSevenBit);
  ResetKitState();
  // Removes the DOOR.SYS of the first half, so the second search sees nothing but the DOOR32.SYS
  // written next.
  std::filesystem::remove_all(dir / "node");
  StartFrom("DOOR32.SYS", kDoor32Telnet);
  EXPECT_EQ(Session.DropFileTerminal, CallerTerminal::kAnsi);
}

}  // namespace

}  // namespace dudazir
