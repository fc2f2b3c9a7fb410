/*
 * Checks the lines the kit adds to the host's log, and the cases in which it must add none.
 * LoadWithLog puts a log name into the configuration and marks it as loaded; WriteLog then
 * translates the codes in that name, finds the file and appends one stamped line. The log has to
 * exist beforehand, so a test creates the file first and reads it back afterwards. Several tests
 * put a caller's name into the log name and check that the line does not land in another directory
 * or in one of the host's own files.
 */
#include "kit/session/system_log.h"
#include "kit/drivers/host_paths.h"
#include "kit/session/host_files_support.h"
#include "kit/session/startup.h"
#include "kit/state/kit_state.h"
#include "support/test_state.h"

namespace dudazir {

namespace {

class SystemLogTest : public HostFilesTest {
 protected:
  // Sets the two things WriteLog depends on without reading any host file.
  void LoadWithLog(const std::string& logFile) {
    TestState().host.Config.SetStr(ConfigRa::log_file, logFile);
    TestState().host.HostFilesLoaded = true;
  }
};

TEST_F(SystemLogTest, LineCarriesDateTimeNodeAndTextInTheHostsFormat) {
  const struct {
    const char* name;
    int month, day, hour, minute, second, node;
    const char* text;
    const char* line;
  } cases[] = {
      {"the host's example", 3, 7, 14, 5, 9, 1, "MOX-DOOR :  sysop is editing user",
       "> 07-Mar 14:05:09 RA01 MOX-DOOR :  sysop is editing user\r\n"},
      {"new year's morning", 1, 1, 9, 5, 7, 0, "x", "> 01-Jan 09:05:07 RA00 x\r\n"},
      {"two-digit node", 12, 31, 23, 59, 59, 12, "late", "> 31-Dec 23:59:59 RA12 late\r\n"},
      {"three-digit node", 6, 15, 0, 0, 0, 123, "midnight", "> 15-Jun 00:00:00 RA123 midnight\r\n"},
      {"codes are written as given", 2, 28, 10, 0, 0, 2, "@X0F@USER@ *N", "> 28-Feb 10:00:00 RA02 @X0F@USER@ *N\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The file must exist or nothing is written, and its old content shows that the line is
    // appended.
    WriteFile("RA.LOG", "earlier line\r\n");
    LoadWithLog((dir / "RA.LOG").string());
    clock.SetDate(2026, c.month, c.day);
    clock.Set(c.hour, c.minute, c.second);
    TestState().session.NodeNumber = static_cast<std::int16_t>(c.node);
    // The node takes at least two digits, so 0 gives RA00 and 123 gives RA123. Codes in the text
    // stay as they are, although the same kind of code in the log's name is translated.
    WriteLog(c.text);
    EXPECT_EQ(ReadFile("RA.LOG"), std::string("earlier line\r\n") + c.line);
  }
}

TEST_F(SystemLogTest, NothingIsWrittenWithoutALoadedConfigurationOrAnExistingLog) {
  WriteFile("RA.LOG", "");
  // Log and name are both in place here, so the missing loaded mark alone has to stop the write.
  // The blocks below set the mark and take away the name, then the file.
  TestState().host.Config.SetStr(ConfigRa::log_file, (dir / "RA.LOG").string());
  TestState().host.HostFilesLoaded = false;
  WriteLog("not loaded");
  EXPECT_EQ(ReadFile("RA.LOG"), "");

  LoadWithLog("");
  WriteLog("no log configured");
  EXPECT_EQ(ReadFile("RA.LOG"), "");

  LoadWithLog((dir / "MISSING.LOG").string());
  WriteLog("the kit never creates the log");
  EXPECT_FALSE(FileExists("MISSING.LOG"));

  std::filesystem::create_directories(dir / "ADIR.LOG");
  LoadWithLog((dir / "ADIR.LOG").string());
  WriteLog("a directory is no log");
  EXPECT_TRUE(std::filesystem::is_empty(dir / "ADIR.LOG"));
}

TEST_F(SystemLogTest, TheLogNameIsMatchedWhateverItsCase) {
  WriteFile("logs/ra.log", "");
  // Both the backslash and the upper-case name have to lead to logs/ra.log, and no second file may
  // appear beside it.
  LoadWithLog("logs\\RA.LOG");
  WriteLog("found");
  EXPECT_NE(ReadFile("logs/ra.log").find("found\r\n"), std::string::npos);
  EXPECT_FALSE(FileExists("logs/RA.LOG"));
}

TEST_F(SystemLogTest, AFullDiskLosesTheLineButNotTheSession) {
  // 990 bytes under a limit of 1000 leave room for 10, fewer than the date, time and node alone
  // take up.
  WriteFile("RA.LOG", std::string(990, 'x'));
  LoadWithLog("RA.LOG");
  // -2 is no result the test accepts, so a body that was not run cannot pass for one that
  // returned.
  int code = -2;
  WithFileSizeLimit(1000, [&] { code = ExitCodeOf([] { WriteLog("this line does not fit"); }); });
  EXPECT_EQ(code, -1) << "the door goes on";
  EXPECT_FALSE(ScreenShows("Runtime error"));
  EXPECT_LE(ReadFile("RA.LOG").size(), 1000u);
  EXPECT_TRUE(Host.HostFilesLoaded);
}

// The same on the fake disk, which fills up at a chosen byte: whether the
// disk is full before the line or in the middle of it, or the write fails
// half-way for another reason, the log keeps its whole lines only.
TEST_F(SystemLogTest, ALogWriteThatFailsMidLineLeavesNoCutOffLine) {
  struct Case {
    const char* name;
    long freeBytes;
    int writeError;
  };
  // The stamp up to the text is 23 bytes long. A cut after 20 bytes falls inside the node's mark
  // and one after 30 falls seven characters into the text, so both parts of the line are covered.
  // A freeBytes of -1 sets no limit.
  const Case cases[] = {
      {"disk full before the line", 0, 0},
      {"disk full after 20 bytes of the line", 20, 0},
      {"a write error after 30 bytes", -1, DosError::kDiskWriteError},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFile("RA.LOG", "> earlier line\r\n");
    LoadWithLog("RA.LOG");
    files.freeBytes = c.freeBytes;
    files.On("RA.LOG") = {.writeError = c.writeError, .writeErrorAfter = 30};
    EXPECT_EQ(ExitCodeOf([] { WriteLog("MOX-DOOR :  a line that does not fit on the disk"); }), -1);
    // Bytes that did reach the file must be taken back, or the next line would be joined to a
    // fragment.
    EXPECT_EQ(ReadFile("RA.LOG"), "> earlier line\r\n");
    EXPECT_TRUE(Host.HostFilesLoaded);
    EXPECT_FALSE(ScreenShows("Runtime error"));
  }
  // With room again the log must still work: a failed write does not switch logging off.
  files.freeBytes = -1;
  files.On("RA.LOG") = {};
  WriteLog("room again");
  EXPECT_NE(ReadFile("RA.LOG").find(" RA00 room again\r\n"), std::string::npos);
}

TEST_F(SystemLogTest, TranslationCodesPickTheLogFileInsideItsDirectory) {
  // The file name takes the node as it is, RA7.LOG, while the line inside pads it to RA07.
  WriteFile("logs/RA7.LOG", "");
  TestState().session.NodeNumber = 7;
  LoadWithLog("logs\\RA*N.LOG");
  WriteLog("per node");
  EXPECT_NE(ReadFile("logs/RA7.LOG").find(" RA07 per node\r\n"), std::string::npos);
}

TEST_F(SystemLogTest, ACallersNameInTheLogNameNeverLeavesTheLogDirectory) {
  // The target has to exist, because WriteLog skips a missing file and the test would then pass
  // without showing anything. The file in logs makes that directory exist for the same reason.
  WriteFile("ESCAPE.LOG", "");
  WriteFile("logs/keep.txt", "");
  for (const char* first : {"..\\ESCAPE", "../ESCAPE", "..\\..\\ESCAPE"}) {
    SCOPED_TRACE(first);
    TestState().host.FirstName = first;
    LoadWithLog("logs\\*F.LOG");
    WriteLog("where does this go");
    EXPECT_EQ(ReadFile("ESCAPE.LOG"), "");
  }
}

// A caller's name that would make the log one of the host's own files in
// the log's directory (a host that keeps its log beside them) is refused
// like a name outside the directory: the file is left as it is.
TEST_F(SystemLogTest, ACallersNameNeverMakesTheLogAHostFile) {
  // *F stands for the caller's first name and *L for the last, so "ra\\*F*L" with MOXRUN and .CFG
  // gives MOXRUN.CFG. Lower-case "limits" shows that the comparison with the host's file names
  // ignores case.
  const struct {
    const char* configured;
    const char* first;
    const char* last;
    const char* file;
  } cases[] = {
      {"ra\\*F.RA", "CONFIG", "", "ra/CONFIG.RA"},           {"ra\\*F.RA", "limits", "", "ra/LIMITS.RA"},
      {"ra\\*F*L", "MOXRUN", ".CFG", "ra/MOXRUN.CFG"},       {"*F.BBS", "ExitInfo", "", "EXITINFO.BBS"},
      {"nodes\\*F.*L", "USERDOES", "1", "nodes/USERDOES.1"}, {"*F.SYS", "DOOR32", "", "DOOR32.SYS"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    WriteFile(c.file, "the host's own bytes");
    TestState().host.FirstName = c.first;
    TestState().host.LastName = c.last;
    LoadWithLog(c.configured);
    WriteLog("appended to a host file");
    EXPECT_EQ(ReadFile(c.file), "the host's own bytes");
  }
  // A name that is no host file is the caller's log, as before.
  WriteFile("ra/JOHN.RA", "");
  // The pattern is the one that was refused for CONFIG above, so the refusal depends on the
  // resulting name and not on the pattern.
  TestState().host.FirstName = "John";
  LoadWithLog("ra\\*F.RA");
  WriteLog("his own log");
  EXPECT_NE(ReadFile("ra/JOHN.RA").find("his own log"), std::string::npos);
}

// What the translated log name may be, given the name the sysop configured.
TEST_F(SystemLogTest, TranslatedNamesMustStayInTheConfiguredDirectory) {
  // The directory must be there for the rows that pass through it: "logs\\sub\\..\\x.LOG" goes
  // down into sub and back up, and so ends in logs.
  std::filesystem::create_directories(dir / "logs" / "sub");
  const struct {
    const char* configured;
    const char* translated;
    bool same;
  } cases[] = {
      {"logs\\RA*N.LOG", "logs\\RA1.LOG", true},
      {"logs\\RA*N.LOG", "LOGS\\ra1.log", true},
      {"logs\\*F.LOG", "logs\\..\\..\\etc\\passwd", false},
      {"logs\\*F.LOG", "logs\\..\\x.LOG", false},
      {"logs\\*F.LOG", "logs\\sub\\x.LOG", false},
      {"logs\\*F.LOG", "logs\\sub\\..\\x.LOG", true},
      {"logs\\*F.LOG", "\\etc\\x.LOG", false},
      {"logs\\*F.LOG", "/etc/x.LOG", false},
      {"RA.LOG", "x.LOG", true},
      {"RA.LOG", "sub\\x.LOG", false},
      {"Q:\\RA.LOG", "Q:\\x.LOG", false},  // an unmapped drive names no directory
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.configured) + " -> " + c.translated);
    // Only the directories are compared, after ".." has been followed. Two bare names share the
    // current directory, so "RA.LOG" and "x.LOG" match even though the files differ.
    EXPECT_EQ(SameParentDirectory(c.configured, c.translated), c.same);
  }
}

}  // namespace

}  // namespace dudazir
