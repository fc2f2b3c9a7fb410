#include <unistd.h>

#include <functional>

#include "kit/door/kit_init.h"
#include "kit/drivers/dos_services.h"
#include "kit/input/time_keeping.h"
#include "kit/screen/cell_model.h"
#include "kit/session/host_files_support.h"
#include "kit/session/session_record.h"
#include "kit/session/startup.h"
#include "kit/state/kit_state.h"
#include "support/test_state.h"
#include "util/formatting.h"

namespace dudazir {

namespace {

class SessionRecordTest : public HostFilesTest {
 protected:
  // A record whose every byte says where it is, so a moved or lost byte shows.
  static SessionRecord PatternedRecord() {
    SessionRecord r;
    // The values run 3, 10, 17 and so on, modulo 256. As 7 is odd they repeat only after 256
    // bytes, so a shift by fewer bytes changes what is found at each place.
    for (std::size_t i = 0; i < r.bytes.size(); ++i) r.bytes[i] = static_cast<std::uint8_t>(i * 7 + 3);
    return r;
  }
};

TEST_F(SessionRecordTest, UnreadableRecordShowsTheMessageAndEndsWithoutWritingBack) {
  struct Case {
    const char* name;
    std::function<void()> arrange;
  };
  const Case cases[] = {
      {"missing", [] {}},
      {"one byte short", [this] { WriteFile("EXITINFO.BBS", Bytes(exitInfo).substr(0, 2362)); }},
      {"empty", [this] { WriteFile("EXITINFO.BBS", ""); }},
      {"held by another program",
       [this] {
         WriteExitInfo();
         files.Lock("EXITINFO.BBS");
       }},
      {"a directory of that name", [this] { std::filesystem::create_directories(dir / "EXITINFO.BBS"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(dir / "EXITINFO.BBS");
    ResetKitState();
    files.On("EXITINFO.BBS") = {};
    c.arrange();
    const std::string before = FileExists("EXITINFO.BBS") && !std::filesystem::is_directory(dir / "EXITINFO.BBS")
                                   ? ReadFile("EXITINFO.BBS")
                                   : std::string("<none>");
    // Records that were loaded before are freed, not written.
    TestState().host.HostFilesLoaded = true;
    TestState().host.Record = PatternedRecord();
    TestState().host.Config.SetStr(ConfigRa::system_name, "old");

    EXPECT_EQ(ExitCodeOf([] { ReadSessionRecord(); }), 0);
    EXPECT_TRUE(Session.LocalMode);
    EXPECT_FALSE(Host.HostFilesLoaded);
    EXPECT_EQ(Bytes(Host.Record), Bytes(SessionRecord{}));
    EXPECT_EQ(Bytes(Host.Config), Bytes(ConfigRecord{}));
    EXPECT_TRUE(ScreenShows("DUDAZIR ERROR : EXITINFO.BBS not Found"));
    if (before != "<none>") {
      EXPECT_EQ(ReadFile("EXITINFO.BBS"), before);
    } else if (!std::filesystem::is_directory(dir / "EXITINFO.BBS")) {
      EXPECT_FALSE(FileExists("EXITINFO.BBS"));
    }
  }
}

TEST_F(SessionRecordTest, EveryByteIsCarriedAndOnlyTheTimeFieldsChange) {
  SessionRecord original = PatternedRecord();
  original.SetStr(ExitInfo::creation_time, "08:00");
  WriteFile("EXITINFO.BBS", Bytes(original));
  TestState().session.SessionSpeed = 2400;
  ReadSessionRecord();
  EXPECT_EQ(Host.Record.U16(ExitInfo::door_baud), 2400);

  clock.Set(9, 5, 0);
  TestState().host.TimeBase = SecondsOfDay();
  WriteSessionRecord();
  const SessionRecord written = ExitInfoOnDisk();
  ASSERT_EQ(ReadFile("EXITINFO.BBS").size(), SessionRecord::kSize);
  const FieldDef changed[] = {ExitInfo::door_baud, ExitInfo::minutes_left, ExitInfo::time_used_today,
                              ExitInfo::creation_time};
  for (std::size_t i = 0; i < SessionRecord::kSize; ++i) {
    bool inChanged = false;
    for (const FieldDef& f : changed)
      inChanged |= static_cast<int>(i) >= f.offset && static_cast<int>(i) < f.offset + f.width;
    if (!inChanged) {
      ASSERT_EQ(written.bytes[i], original.bytes[i]) << "byte " << i;
    }
  }
}

TEST_F(SessionRecordTest, WriteStampsHourAndMinuteAndFoldsTheTimeUsed) {
  struct Case {
    const char* name;
    int hour, minute;
    int minutesLeft, dailyMinutes, secondsSinceBase;
    const char* stamp;
    int wantLeft, wantUsed;
  };
  const Case cases[] = {
      {"five past nine", 9, 5, 60, 90, 0, "09:05", 60, 30},
      {"ten minutes gone", 23, 59, 60, 90, 600, "23:59", 50, 40},
      {"more time than the day gives", 0, 0, 120, 90, 0, "00:00", 120, 0xFFFF & -30},
      {"past the limit counts as none left", 12, 30, 5, 90, 900, "12:30", 0, 100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ResetKitState();
    TestState().host.Record = exitInfo;
    TestState().host.Record.SetU16(ExitInfo::minutes_left, static_cast<std::uint16_t>(c.minutesLeft));
    TestState().host.LimitsEntry.SetU16(Limits::daily_minutes, static_cast<std::uint16_t>(c.dailyMinutes));
    clock.Set(c.hour, c.minute, 30);
    TestState().host.TimeBase = SecondsOfDay() - c.secondsSinceBase;
    if (TestState().host.TimeBase < 0) TestState().host.TimeBase += 86400;
    WriteSessionRecord();
    const SessionRecord written = ExitInfoOnDisk();
    EXPECT_EQ(written.Str(ExitInfo::creation_time), c.stamp);
    EXPECT_EQ(written.U8(ExitInfo::creation_time), 5);
    EXPECT_EQ(Session.SavedCreationTime, c.stamp);
    EXPECT_EQ(written.U16(ExitInfo::minutes_left), c.wantLeft);
    EXPECT_EQ(written.U16(ExitInfo::time_used_today), c.wantUsed);
    EXPECT_EQ(TestState().host.TimeBase, SecondsOfDay());
    EXPECT_EQ(MinutesLeft(), c.wantLeft);
  }
}

TEST_F(SessionRecordTest, DoorBaudTakesTheSessionSpeedsLowSixteenBits) {
  const std::pair<std::int32_t, int> cases[] = {{0, 0}, {19200, 19200}, {115200, 115200 & 0xFFFF}};
  for (auto [speed, stored] : cases) {
    SCOPED_TRACE(speed);
    exitInfo.SetU16(ExitInfo::door_baud, 1234);
    WriteExitInfo();
    TestState().session.SessionSpeed = speed;
    ReadSessionRecord();
    EXPECT_EQ(Host.Record.U16(ExitInfo::door_baud), stored);
  }
}

// Around a child program: the kit writes, the child may rewrite, the kit reads.
TEST_F(SessionRecordTest, AChildThatRewroteTheRecordStartsTheTimeAccountAfresh) {
  clock.Set(10, 0, 0);
  TestState().host.TimeBase = SecondsOfDay();
  TestState().host.Record = exitInfo;
  TestState().host.Record.SetU16(ExitInfo::minutes_left, 60);
  WriteSessionRecord();
  TestState().session.ProgramWasRun = true;

  clock.Set(10, 10, 0);  // the child ran ten minutes and gave the caller 30 minutes
  SessionRecord child = ExitInfoOnDisk();
  child.SetU16(ExitInfo::minutes_left, 30);
  child.SetStr(ExitInfo::creation_time, "10:09");
  WriteFile("EXITINFO.BBS", Bytes(child));
  ReadSessionRecord();

  EXPECT_FALSE(Session.ProgramWasRun);
  EXPECT_EQ(TestState().host.TimeBase, SecondsOfDay());
  EXPECT_EQ(Input.LastActivity, SecondsOfDay());
  EXPECT_EQ(MinutesLeft(), 30);
}

TEST_F(SessionRecordTest, AChildThatLeftTheStampAloneIsChargedItsMinutes) {
  clock.Set(10, 0, 0);
  TestState().host.TimeBase = SecondsOfDay();
  TestState().input.LastActivity = 123;
  TestState().host.Record = exitInfo;
  TestState().host.Record.SetU16(ExitInfo::minutes_left, 60);
  WriteSessionRecord();
  TestState().session.ProgramWasRun = true;

  clock.Set(10, 10, 0);
  SessionRecord child = ExitInfoOnDisk();
  child.SetU16(ExitInfo::minutes_left, 40);  // lowered, stamp kept
  WriteFile("EXITINFO.BBS", Bytes(child));
  ReadSessionRecord();

  EXPECT_FALSE(Session.ProgramWasRun);
  EXPECT_EQ(Input.LastActivity, 123);
  EXPECT_EQ(MinutesLeft(), 30);  // the ten minutes in the child still count
}

TEST_F(SessionRecordTest, ARecordReadWithoutAChildKeepsTheTimeAccount) {
  clock.Set(10, 0, 0);
  TestState().host.TimeBase = SecondsOfDay() - 120;
  exitInfo.SetStr(ExitInfo::creation_time, "03:00");  // differs, but no child ran
  WriteExitInfo();
  ReadSessionRecord();
  EXPECT_EQ(TestState().host.TimeBase, SecondsOfDay() - 120);
  EXPECT_EQ(MinutesLeft(), 58);
}

// A write that fails half-way must leave the host the record it had.
TEST_F(SessionRecordTest, AFailedWriteLeavesTheOldRecordWhole) {
  const SessionRecord old = PatternedRecord();
  WriteFile("EXITINFO.BBS", Bytes(old));
  TestState().host.Record = exitInfo;

  WithFileSizeLimit(1000, [] { WriteSessionRecord(); });

  EXPECT_EQ(ReadFile("EXITINFO.BBS"), Bytes(old));
  for (const auto& entry : std::filesystem::directory_iterator(dir))
    EXPECT_TRUE(entry.path().filename() == "EXITINFO.BBS" || entry.is_directory()) << "left behind: " << entry.path();

  WriteSessionRecord();  // the disk has room again
  EXPECT_EQ(ReadFile("EXITINFO.BBS"), Bytes(Host.Record));
}

// A run directory the door may not add files to, holding a record it may
// write: the record is rewritten where it is.
TEST_F(SessionRecordTest, ARecordInADirectoryClosedToNewFilesIsStillWritten) {
  WriteExitInfo();
  files.On("EXITINFO.BBS").createBesideError = DosError::kAccessDenied;
  TestState().host.Record = exitInfo;
  TestState().host.Record.SetU16(ExitInfo::security, 99);
  WriteSessionRecord();
  EXPECT_EQ(ExitInfoOnDisk().U16(ExitInfo::security), 99);
  EXPECT_EQ(ReadFile("EXITINFO.BBS").size(), SessionRecord::kSize);
}

// The same, with the directory's permissions (which do not bind root).
TEST_F(SessionRecordTest, ARecordInADirectoryClosedToNewFilesByItsPermissionsIsStillWritten) {
  if (::geteuid() == 0) GTEST_SKIP() << "directory permissions do not bind root";
  WriteFile("run/EXITINFO.BBS", Bytes(exitInfo));
  std::filesystem::current_path(dir / "run");
  ::chmod((dir / "run").c_str(), 0555);
  TestState().host.Record = exitInfo;
  TestState().host.Record.SetU16(ExitInfo::security, 99);
  WriteSessionRecord();
  ::chmod((dir / "run").c_str(), 0755);
  std::filesystem::current_path(dir);
  EXPECT_EQ(RecordOf<SessionRecord::kSize>(ReadFile("run/EXITINFO.BBS")).U16(ExitInfo::security), 99);
}

// A write of the record on a full disk (error 101) loses the write, never the
// record the host wrote, and not the session.
TEST_F(SessionRecordTest, AFullDiskLeavesTheHostsRecordAndTheSessionGoesOn) {
  const SessionRecord old = PatternedRecord();
  WriteFile("EXITINFO.BBS", Bytes(old));
  TestState().host.Record = exitInfo;
  for (const long free : {0L, 1000L}) {
    SCOPED_TRACE(free);
    files.freeBytes = free;
    EXPECT_EQ(ExitCodeOf([] { WriteSessionRecord(); }), -1);
    EXPECT_EQ(ReadFile("EXITINFO.BBS"), Bytes(old));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), {}), 4) << "a file left beside the record";
  }
  files.freeBytes = -1;
  WriteSessionRecord();
  EXPECT_EQ(ReadFile("EXITINFO.BBS"), Bytes(Host.Record));
}

// Where the record can only be rewritten in place and the disk is kept full
// (another program takes every block that comes free), the record is never
// emptied: what fits over its old bytes is written, and what would need room
// (or a write that fails half-way) leaves the old record byte for byte.
TEST_F(SessionRecordTest, ARecordRewrittenInPlaceOnAFullDiskIsNeverEmptied) {
  const SessionRecord old = PatternedRecord();
  struct Case {
    const char* name;
    std::string onDisk;  // what the host left
    std::function<void(FaultyFiles::Faults&)> fault;
    bool written;  // the new record is there; else the old bytes are
  };
  const Case cases[] = {
      {"the record the host wrote", Bytes(old), [](FaultyFiles::Faults&) {}, true},
      {"a short record, the new one needing room", Bytes(old).substr(0, 2000), [](FaultyFiles::Faults&) {}, false},
      {"a write that fails half-way", Bytes(old),
       [](FaultyFiles::Faults& f) {
         f.writeError = DosError::kDiskWriteError;
         f.writeErrorAfter = 1000;
         f.writeErrorOnce = true;
       },
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFile("EXITINFO.BBS", c.onDisk);
    files.On("EXITINFO.BBS") = {.createBesideError = DosError::kAccessDenied};
    c.fault(files.On("EXITINFO.BBS"));
    files.freeBytes = 0;
    files.keptFull = true;
    TestState().host.Record = exitInfo;
    TestState().host.Record.SetU16(ExitInfo::security, 77);
    EXPECT_EQ(ExitCodeOf([] { WriteSessionRecord(); }), -1);
    if (c.written) {
      EXPECT_EQ(ExitInfoOnDisk().U16(ExitInfo::security), 77);
      EXPECT_EQ(ReadFile("EXITINFO.BBS").size(), SessionRecord::kSize);
    } else {
      EXPECT_EQ(ReadFile("EXITINFO.BBS"), c.onDisk);
    }
  }
}

TEST_F(SessionRecordTest, TheHostsSpellingOfTheNameIsReadAndReplaced) {
  WriteFile("exitinfo.bbs", Bytes(exitInfo));
  ::chmod((dir / "exitinfo.bbs").c_str(), 0640);
  ReadSessionRecord();
  EXPECT_EQ(Host.Record.Str(ExitInfo::user_name), "John Smith");
  TestState().host.Record.SetU16(ExitInfo::security, 77);
  WriteSessionRecord();
  EXPECT_FALSE(std::filesystem::exists(dir / "EXITINFO.BBS"));
  EXPECT_EQ(RecordOf<SessionRecord::kSize>(ReadFile("exitinfo.bbs")).U16(ExitInfo::security), 77);
  EXPECT_EQ(
      std::filesystem::status(dir / "exitinfo.bbs").permissions() & std::filesystem::perms::all,
      std::filesystem::perms::owner_read | std::filesystem::perms::owner_write | std::filesystem::perms::group_read);
}

}  // namespace

}  // namespace dudazir
