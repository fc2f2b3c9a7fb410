#include <fstream>
#include <iterator>

#include "kit/door/kit_init.h"
#include "kit/session/host_files.h"
#include "kit/session/host_files_support.h"
#include "kit/session/session_end.h"
#include "kit/session/startup.h"
#include "kit/state/kit_state.h"
#include "support/test_state.h"
#include "util/formatting.h"

namespace dudazir {

namespace {

// Adds numbered records, so that a name read back tells which record was read, and index files
// that send an area number to some other record.
class ReadHostFilesTest : public HostFilesTest {
 protected:
  // Writes the four area and group files with `records` records each; record
  // k is named "<kind> k" (file areas also get the path "C:\FILES\k").
  void WriteAreaFiles(int records) {
    std::string files, fgroups, messages, mgroups;
    for (int k = 1; k <= records; ++k) {
      Record<Areas::kFileAreaSize> fa;
      fa.SetStr(Areas::file_area_name, "File area " + std::to_string(k));
      fa.SetStr(Areas::file_area_path, "C:\\FILES\\" + std::to_string(k));
      files += Bytes(fa);
      Record<Areas::kGroupSize> g;
      g.SetStr(Areas::group_name, "File group " + std::to_string(k));
      fgroups += Bytes(g);
      // One group record serves both files: its bytes were appended for the file groups before the
      // name is replaced here.
      g.SetStr(Areas::group_name, "Msg group " + std::to_string(k));
      mgroups += Bytes(g);
      Record<Areas::kMsgAreaSize> ma;
      ma.SetStr(Areas::msg_area_name, "Msg area " + std::to_string(k));
      messages += Bytes(ma);
    }
    // Tests write this file both as files.RA and as FILES.RA, and both are found, so the lookup
    // cannot depend on one spelling.
    WriteFile("ra/files.RA", files);
    WriteFile("ra/FGROUPS.RA", fgroups);
    WriteFile("ra/MESSAGES.RA", messages);
    WriteFile("ra/MGROUPS.RA", mgroups);
  }
  // Builds an index file of 16-bit entries. The entry for area n is the nth one and holds a record
  // number counted from 1, so Index({5, 1}) sends area 1 to record 5 and area 2 to record 1.
  static std::string Index(std::initializer_list<int> entries) {
    std::string s;
    for (int e : entries) {
      // Low byte first: 4 becomes 04 00 and 65535 becomes FF FF.
      s += static_cast<char>(e & 0xFF);
      s += static_cast<char>((e >> 8) & 0xFF);
    }
    return s;
  }
};

TEST_F(ReadHostFilesTest, AFullSetOfHostFilesGivesEveryDerivedValue) {
  WriteAllHostFiles();
  WriteAreaFiles(5);
  // The four numbers differ, and each index maps its number to the record one lower: 2 to 1, 3 to
  // 2, 4 to 3 and 5 to 4. A lookup that skipped the index, or took the number of another row,
  // would therefore give a wrong name.
  exitInfo.SetU16(ExitInfo::file_area, 2);
  exitInfo.SetU16(ExitInfo::file_group, 3);
  exitInfo.SetU16(ExitInfo::msg_area, 4);
  exitInfo.SetU16(ExitInfo::msg_group, 5);
  // WriteAllHostFiles has already put the record on disk with the old area numbers, so it has to
  // be written again.
  WriteExitInfo();
  WriteFile("ra/files.rdx", Index({5, 1}));  // area 2 is record 1
  WriteFile("ra/FGROUP.RDX", Index({1, 1, 2}));
  WriteFile("ra/MESSAGES.RDX", Index({1, 1, 1, 3}));
  WriteFile("ra/MGROUPS.RDX", Index({1, 1, 1, 1, 4}));
  MoxRunRecord run;
  // Entries in the file count from 1 and RunTable counts from 0, so entry 20 is expected in
  // RunTable[19].
  run.SetStr(MoxRun::Entry(1), "C:\\UTIL\\EDIT.EXE *N");
  run.SetStr(MoxRun::Entry(20), "LAST");
  WriteFile("ra/MOXRUN.CFG", Bytes(run));

  ReadHostFiles();

  EXPECT_TRUE(Host.HostFilesLoaded);
  EXPECT_EQ(Session.SessionSpeed, 19200);
  EXPECT_EQ(Host.Config.Str(ConfigRa::system_name), "Mox BBS");
  EXPECT_TRUE(Session.NodeFilesDirKnown);
  EXPECT_EQ(Session.NodeFilesDir, (dir / "nodes").string());
  // The fixture's caller has security 30, for which there is no level of its own; the entry for 20
  // with its 45 minutes is the highest one below.
  EXPECT_EQ(Host.LimitsEntry.U16(Limits::security), 20);
  EXPECT_EQ(DailyMinutes(), 45);
  EXPECT_EQ(Host.FileAreaName, "File area 1");
  EXPECT_EQ(Host.FileAreaPath, "C:\\FILES\\1");
  EXPECT_EQ(Host.FileGroupName, "File group 2");
  EXPECT_EQ(Host.MsgAreaName, "Msg area 3");
  EXPECT_EQ(Host.MsgGroupName, "Msg group 4");
  EXPECT_EQ(Host.FirstName, "John");
  EXPECT_EQ(Host.LastName, "Smith");
  EXPECT_EQ(Host.RunTable[0], "C:\\UTIL\\EDIT.EXE *N");
  EXPECT_EQ(Host.RunTable[19], "LAST");
  // An entry that was not filled in reads as an empty string.
  EXPECT_EQ(Host.RunTable[5], "");
  EXPECT_EQ(Host.Record.U8(ExitInfo::language), 2);
}

// Spells the names in lower, upper and mixed case. This needs a case-sensitive file system: on
// another one the last check would find moxrun.cfg under its upper-case name and fail.
TEST_F(ReadHostFilesTest, HostFileNamesAreFoundWhateverTheirCase) {
  WriteExitInfo();
  WriteFile("ra/config.ra", Bytes(config));
  LimitsRecord limits;
  // The level equals the caller's security of 30, so 77 minutes can only come from this file.
  limits.SetU16(Limits::security, 30);
  limits.SetU16(Limits::daily_minutes, 77);
  WriteFile("ra/Limits.Ra", Bytes(limits));
  Record<Areas::kFileAreaSize> fa;
  fa.SetStr(Areas::file_area_name, "Uploads");
  WriteFile("ra/FILES.RA", Bytes(fa));
  WriteFile("ra/FILES.RDX", Index({1}));
  WriteFile("ra/moxrun.cfg", Bytes(MoxRunRecord{}));

  ReadHostFiles();
  EXPECT_EQ(Host.Config.Str(ConfigRa::system_name), "Mox BBS");
  EXPECT_EQ(DailyMinutes(), 77);
  EXPECT_EQ(Host.FileAreaName, "Uploads");
  EXPECT_FALSE(std::filesystem::exists(dir / "ra" / "MOXRUN.CFG"));  // the existing one was used
}

TEST_F(ReadHostFilesTest, ConfigurationIsLookedForHereAndThenInTheSystemDirectory) {
  struct Case {
    const char* name;
    bool here, inRa, hereShort;
    const char* want;     // system_name read, or null when the door must stop
    bool locked = false;  // both copies held by another program
  };
  const Case cases[] = {
      {"only in the system directory", false, true, false, "in ra"},
      {"in the current directory first", true, true, false, "here"},
      {"only in the current directory", true, false, false, "here"},
      {"short here, whole in the system directory", true, true, true, "in ra"},
      {"short here and missing there", true, false, true, nullptr},
      {"in neither place", false, false, false, nullptr},
      {"held by another program in both places", true, true, false, nullptr, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ResetKitState();
    TestState().session.LocalMode = true;
    std::filesystem::remove(dir / "CONFIG.RA");
    std::filesystem::remove(dir / "ra" / "CONFIG.RA");
    WriteExitInfo();
    if (c.here) {
      config.SetStr(ConfigRa::system_name, "here");
      WriteFile("CONFIG.RA", Bytes(config).substr(0, c.hereShort ? 6330 : ConfigRecord::kSize));
    }
    if (c.inRa) {
      config.SetStr(ConfigRa::system_name, "in ra");
      WriteConfig();
    }
    files.On("CONFIG.RA") = {};
    if (c.locked) files.Lock("CONFIG.RA");
    const std::string before = ReadFile("EXITINFO.BBS");
    const int code = ExitCodeOf([] { ReadHostFiles(); });
    if (c.want) {
      EXPECT_EQ(code, -1);
      EXPECT_EQ(Host.Config.Str(ConfigRa::system_name), c.want);
      EXPECT_TRUE(Host.HostFilesLoaded);
    } else {
      EXPECT_EQ(code, 0);
      EXPECT_TRUE(ScreenShows("DUDAZIR ERROR : CONFIG.RA not found halting!"));
      EXPECT_TRUE(Session.LocalMode);
      EXPECT_FALSE(Host.HostFilesLoaded);
      EXPECT_FALSE(Session.NodeFilesDirKnown);
      EXPECT_EQ(ReadFile("EXITINFO.BBS"), before);  // nothing written back
    }
  }
}

// With RA unset the system directory is the root of the current drive (the
// test's own root here): the configuration from the current directory is
// read, the other files are missing, and the program list is created there.
TEST_F(ReadHostFilesTest, WithoutRaTheOtherFilesAreLookedForInTheRoot) {
  ::unsetenv("RA");
  WriteExitInfo();
  WriteFile("CONFIG.RA", Bytes(config));
  WriteLimits({{10, 30}});  // in ra, which is not looked at now
  TestState().host.LimitsEntry.SetU16(Limits::daily_minutes, 99);
  TestState().host.FileAreaName = "stale";

  ReadHostFiles();
  EXPECT_TRUE(Host.HostFilesLoaded);
  EXPECT_EQ(Host.Config.Str(ConfigRa::system_name), "Mox BBS");
  EXPECT_EQ(Bytes(Host.LimitsEntry), Bytes(LimitsRecord{}));
  EXPECT_EQ(Host.FileAreaName, "");
  EXPECT_EQ(Host.MsgGroupName, "");
  EXPECT_EQ(ReadFile("root/MOXRUN.CFG"), std::string(1600, '\0'));
}

TEST_F(ReadHostFilesTest, LimitsEntryIsTheExactLevelOrTheHighestBelow) {
  struct Case {
    const char* name;
    std::function<void()> limits;
    int security;
    int wantLevel, wantMinutes;  // 0, 0: all zero
  };
  auto levels = [this] { WriteLimits({{10, 30}, {20, 45}, {50, 90}}); };
  const Case cases[] = {
      {"between two levels", levels, 30, 20, 45},
      {"exact match", levels, 50, 50, 90},
      {"exact first level", levels, 10, 10, 30},
      {"below every level", levels, 5, 0, 0},
      {"above every level", levels, 60, 50, 90},
      {"file missing", [this] { std::filesystem::remove(dir / "ra" / "LIMITS.RA"); }, 30, 0, 0},
      {"first record short", [this] { WriteFile("ra/LIMITS.RA", std::string(79, '\x0a')); }, 30, 0, 0},
      {"a short record ends the lookup",
       [this] {
         WriteLimits({{10, 30}, {20, 45}, {25, 50}});
         const std::string whole = ReadFile("ra/LIMITS.RA");
         WriteFile("ra/LIMITS.RA", whole.substr(0, 200));
       },
       30, 20, 45},
      {"a directory in its place",
       [this] {
         std::filesystem::remove(dir / "ra" / "LIMITS.RA");
         std::filesystem::create_directories(dir / "ra" / "LIMITS.RA");
       },
       30, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ResetKitState();
    TestState().session.LocalMode = true;
    std::filesystem::remove_all(dir / "ra" / "LIMITS.RA");
    WriteAllHostFiles();
    c.limits();
    exitInfo.SetU16(ExitInfo::security, static_cast<std::uint16_t>(c.security));
    WriteExitInfo();
    TestState().host.LimitsEntry.SetU16(Limits::security, 999);  // a previous lookup
    ReadHostFiles();
    EXPECT_EQ(Host.LimitsEntry.U16(Limits::security), c.wantLevel);
    EXPECT_EQ(DailyMinutes(), c.wantMinutes);
  }
}

// The sysop's security key: the record in memory is written back first, so
// the read sees the new security and every derived value follows it.
TEST_F(ReadHostFilesTest, ASecondReadAfterASecurityChangeTakesTheNewLimits) {
  WriteAllHostFiles();
  clock.Set(12, 0, 0);
  TestState().host.TimeBase = 12 * 3600;
  ReadHostFiles();
  ASSERT_EQ(DailyMinutes(), 45);

  const std::pair<int, int> changes[] = {{50, 90}, {10, 30}, {5, 0}};
  for (auto [security, minutes] : changes) {
    SCOPED_TRACE(security);
    TestState().host.Record.SetU16(ExitInfo::security, static_cast<std::uint16_t>(security));
    ReadHostFiles();
    EXPECT_TRUE(Host.HostFilesLoaded);
    EXPECT_EQ(Host.Record.U16(ExitInfo::security), security);
    EXPECT_EQ(ExitInfoOnDisk().U16(ExitInfo::security), security);
    EXPECT_EQ(DailyMinutes(), minutes);
  }
}

TEST_F(ReadHostFilesTest, AreaAndGroupNamesFallBackRowByRow) {
  struct Case {
    const char* name;
    int fileArea;
    std::function<void()> arrange;
    const char* wantName;
    const char* wantPath;
  };
  const Case cases[] = {
      {"index maps the area", 2,
       [this] {
         WriteFile("ra/files.rdx", Index({1, 4}));
       },
       "File area 4", "C:\\FILES\\4"},
      {"no index: the area is the record", 3, [] {}, "File area 3", "C:\\FILES\\3"},
      {"area 0 reads nothing", 0,
       [this] {
         WriteFile("ra/files.rdx", Index({1, 2}));
       },
       "", "kept"},
      {"index entry 0 reads nothing", 1, [this] { WriteFile("ra/files.rdx", Index({0})); }, "", "kept"},
      {"index too short: the area is the record", 2, [this] { WriteFile("ra/files.rdx", Index({4})); }, "File area 2",
       "C:\\FILES\\2"},
      {"record past the end", 9, [] {}, "", "kept"},
      {"data file missing", 1, [this] { std::filesystem::remove(dir / "ra" / "files.RA"); }, "", "kept"},
      {"last record cut short", 5,
       [this] {
         const std::string whole = ReadFile("ra/files.RA");
         WriteFile("ra/files.RA", whole.substr(0, whole.size() - 1));
       },
       "", "kept"},
      {"an index entry of 65535 does not wrap to record 0", 1, [this] { WriteFile("ra/files.rdx", Index({65535})); },
       "", "kept"},
      {"a name longer than 40 is cut", 1,
       [this] {
         Record<Areas::kFileAreaSize> fa;
         fa.SetStr(Areas::file_area_name, std::string(40, 'N'));
         fa.bytes[Areas::file_area_name.offset] = 60;  // a damaged length byte
         fa.SetStr(Areas::file_area_path, "P");
         WriteFile("ra/files.RA", Bytes(fa));
       },
       "NNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNN", "P"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ResetKitState();
    TestState().session.LocalMode = true;
    std::filesystem::remove(dir / "ra" / "files.rdx");
    WriteAllHostFiles();
    WriteAreaFiles(5);
    c.arrange();
    exitInfo.SetU16(ExitInfo::file_area, static_cast<std::uint16_t>(c.fileArea));
    WriteExitInfo();
    TestState().host.FileAreaName = "stale";
    TestState().host.FileAreaPath = "kept";
    ReadHostFiles();
    EXPECT_EQ(Host.FileAreaName, c.wantName);
    EXPECT_EQ(Host.FileAreaPath, c.wantPath);
    // The other rows read their own files the same way: record 1 of each.
    EXPECT_EQ(Host.FileGroupName, "File group 1");
    EXPECT_EQ(Host.MsgAreaName, "Msg area 1");
    EXPECT_EQ(Host.MsgGroupName, "Msg group 1");
  }
}

TEST_F(ReadHostFilesTest, NameSplitsAtTheFirstBlank) {
  const struct {
    const char* user;
    const char* first;
    const char* last;
  } cases[] = {
      {"John Smith", "John", "Smith"}, {"Cher", "Cher", ""},  {"Mary Ann Jones", "Mary", "Ann Jones"},
      {"Bob  Two", "Bob", " Two"},     {" Lead", "", "Lead"}, {"", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.user);
    ResetKitState();
    TestState().session.LocalMode = true;
    exitInfo.SetStr(ExitInfo::user_name, c.user);
    WriteAllHostFiles();
    TestState().host.LastName = "stale";
    ReadHostFiles();
    EXPECT_EQ(Host.FirstName, c.first);
    EXPECT_EQ(Host.LastName, c.last);
  }
}

TEST_F(ReadHostFilesTest, RefusedCallersAreHungUpWithNoTimeAndNoSecurity) {
  const struct {
    const char* user;
    const char* handle;
    bool refused;
  } cases[] = {
      {"Anonymous Coward", "Johnny", true}, {"ANONYMOUS COWARD", "", true},  {"John Smith", "all users", true},
      {"John Smith", "All Users", true},    {"aLL uSERS", "x", true},        {"Anonymous", "Coward", false},
      {"All Users2", "AllUsers", false},    {"John Smith", "Johnny", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.user) + " / " + c.handle);
    ResetKitState();
    TestState().session.LocalMode = true;
    clock.Set(12, 0, 0);
    TestState().host.TimeBase = 12 * 3600;
    exitInfo.SetStr(ExitInfo::user_name, c.user);
    exitInfo.SetStr(ExitInfo::handle, c.handle);
    WriteAllHostFiles();
    const int code = ExitCodeOf([] { ReadHostFiles(); });
    const SessionRecord onDisk = ExitInfoOnDisk();
    if (c.refused) {
      EXPECT_EQ(code, 0);
      EXPECT_EQ(onDisk.U16(ExitInfo::security), 0);
      EXPECT_EQ(onDisk.U16(ExitInfo::minutes_left), 0);
      EXPECT_FALSE(Host.HostFilesLoaded);
    } else {
      EXPECT_EQ(code, -1);
      EXPECT_EQ(Host.Record.U16(ExitInfo::security), 30);
      EXPECT_EQ(onDisk.U16(ExitInfo::security), 30);
    }
  }
}

TEST(RefusedNames, TheDoorDoesNotHoldThemReadable) {
  std::ifstream in(MOXNEWS_BINARY, std::ios::binary);
  // Needed for the checks below to mean anything: a file that did not open would read as an empty
  // string, in which neither name is found.
  ASSERT_TRUE(in) << MOXNEWS_BINARY;
  const std::string program((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(program.find("ANONYMOUS COWARD"), std::string::npos);
  EXPECT_EQ(program.find("ALL USERS"), std::string::npos);
}

TEST_F(ReadHostFilesTest, ProgramListIsRecreatedWhenMissingOrShort) {
  struct Case {
    const char* name;
    std::string existing;  // "<none>" for no file
  };
  const Case cases[] = {
      {"missing", "<none>"},
      {"short", std::string(1599, 'x')},
      {"empty", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ResetKitState();
    TestState().session.LocalMode = true;
    std::filesystem::remove(dir / "ra" / "MOXRUN.CFG");
    if (c.existing != "<none>") WriteFile("ra/MOXRUN.CFG", c.existing);
    WriteAllHostFiles();
    TestState().host.RunTable[3] = "stale";
    ReadHostFiles();
    EXPECT_EQ(ReadFile("ra/MOXRUN.CFG"), std::string(1600, '\0'));
    for (const ShortString& entry : Host.RunTable) EXPECT_EQ(entry, "");
  }
}

// Two ways to fail: a directory holds the name, which gives error 5, and the creation itself meets
// error 101. In both the error number becomes the exit code and the files do not count as loaded.
TEST_F(ReadHostFilesTest, ProgramListThatCannotBeCreatedEndsWithTheIoError) {
  WriteAllHostFiles();
  std::filesystem::create_directories(dir / "ra" / "MOXRUN.CFG");
  EXPECT_EQ(ExitCodeOf([] { ReadHostFiles(); }), 5);
  EXPECT_TRUE(ScreenShows("Runtime error 5"));
  EXPECT_FALSE(Host.HostFilesLoaded);

  ResetKitState();
  std::filesystem::remove(dir / "ra" / "MOXRUN.CFG");
  // The fault leaves reading alone, so the door finds the list missing in the ordinary way and
  // meets the error only when it creates the file.
  files.On("MOXRUN.CFG") = {.error = 101, .onRead = false};
  EXPECT_EQ(ExitCodeOf([] { ReadHostFiles(); }), 101);
}

// A door that cannot make MOXRUN.CFG (an RA directory it may not write) says
// which file and why: on the sysop's screen, on standard error where no
// terminal shows that screen, and in the host's log; the exit code stays
// the error's.
TEST_F(ReadHostFilesTest, AProgramListThatCannotBeMadeIsNamedWithItsReason) {
  for (const bool headless : {false, true}) {
    SCOPED_TRACE(headless ? "a headless door" : "a door with a sysop terminal");
    ResetKitState();
    TestState().session.LocalMode = true;
    terminal.headless = headless;
    terminal.notices.clear();
    WriteFile("logs/SYSTEM.LOG", "");
    config.SetStr(ConfigRa::log_file, (dir / "logs" / "SYSTEM.LOG").string());
    WriteAllHostFiles();
    std::filesystem::remove(dir / "ra" / "MOXRUN.CFG");
    files.On("MOXRUN.CFG") = {.error = DosError::kAccessDenied, .onRead = false};
    EXPECT_EQ(ExitCodeOf([] { ReadHostFiles(); }), 5);
    const std::string said = "Runtime error 5: cannot create " + raDir + "\\MOXRUN.CFG, access denied";
    EXPECT_TRUE(ScreenShows(said.substr(0, 60)));
    EXPECT_NE(ReadFile("logs/SYSTEM.LOG").find(said + "\r\n"), std::string::npos) << ReadFile("logs/SYSTEM.LOG");
    EXPECT_EQ(terminal.notices, headless ? std::vector<std::string>{said} : std::vector<std::string>{});
  }
}

TEST_F(ReadHostFilesTest, LanguageZeroBecomesOneAndIsWrittenBackSo) {
  exitInfo.SetU8(ExitInfo::language, 0);
  WriteAllHostFiles();
  ReadHostFiles();
  EXPECT_EQ(Host.Record.U8(ExitInfo::language), 1);
  // Closing the session writes the record, which carries the corrected language to the disk.
  CloseSession();
  EXPECT_EQ(ExitInfoOnDisk().U8(ExitInfo::language), 1);
}

TEST_F(ReadHostFilesTest, TheSessionSpeedBecomesTheHostsAfterTheRecordKeptTheCommandLines) {
  TestState().session.SessionSpeed = 38400;  // from the command line
  exitInfo.SetU16(ExitInfo::baud, 2400);
  WriteAllHostFiles();
  ReadHostFiles();
  EXPECT_EQ(Host.Record.U16(ExitInfo::door_baud), 38400);
  EXPECT_EQ(Session.SessionSpeed, 2400);
  ReadHostFiles();  // a later read stores the host's speed
  EXPECT_EQ(Host.Record.U16(ExitInfo::door_baud), 2400);
}

}  // namespace

}  // namespace dudazir
