#include "kit/session/session_end.h"
#include <dudazir/hooks.h>
#include "kit/drivers/dos_services.h"
#include "kit/session/host_files.h"
#include "kit/session/host_files_support.h"
#include "kit/session/startup.h"
#include "kit/state/kit_state.h"
#include "support/test_state.h"

namespace dudazir {

namespace {

class SessionEndTest : public HostFilesTest {
 protected:
  void LoadHostFiles() {
    WriteAllHostFiles();
    clock.Set(12, 0, 0);
    TestState().host.TimeBase = 12 * 3600;
    ReadHostFiles();
  }
};

TEST_F(SessionEndTest, NodeActivityLineGoesToTheNodesFileWithCrLf) {
  const struct {
    int node;
    const char* file;
    const char* text;
  } cases[] = {
      {0, "nodes/USERDOES.0", "Reading the news"},
      {3, "nodes/USERDOES.3", "MOX-DOOR, USER LOST CARRIER!"},
      {12, "nodes/USERDOES.12", ""},
  };
  LoadHostFiles();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    TestState().session.NodeNumber = static_cast<std::int16_t>(c.node);
    WriteNodeActivity("something longer that is replaced");
    WriteNodeActivity(c.text);
    EXPECT_EQ(ReadFile(c.file), std::string(c.text) + "\r\n");
    EXPECT_EQ(Session.NodeActivityText, c.text);
  }
}

// While the node directory is unknown it must not be taken as an empty path, which would put the
// file into the current directory or the root.
TEST_F(SessionEndTest, NodeActivityIsOnlyRememberedUntilAConfigurationIsRead) {
  WriteNodeActivity("early");
  EXPECT_EQ(Session.NodeActivityText, "early");
  EXPECT_TRUE(std::filesystem::is_empty(dir / "nodes"));
  EXPECT_FALSE(FileExists("USERDOES.0"));
  EXPECT_FALSE(FileExists("root/USERDOES.0"));
}

TEST_F(SessionEndTest, NoNodeActivityIsWrittenAfterTheCarrierIsLost) {
  LoadHostFiles();
  WriteNodeActivity("MOX-DOOR, USER LOST CARRIER!");
  TestState().input.CarrierLost = true;
  WriteNodeActivity("after the loss");
  EXPECT_EQ(ReadFile("nodes/USERDOES.0"), "MOX-DOOR, USER LOST CARRIER!\r\n");
  EXPECT_EQ(Session.NodeActivityText, "MOX-DOOR, USER LOST CARRIER!");
}

// Error 32, a file in use, is tried again for up to 600 opens, while error 5 ends the attempt
// after one. In the first case ten opens are refused and two get through, 12 in all. In the third
// only reading is refused: it gives up after 600 opens and the line is written all the same.
TEST_F(SessionEndTest, HeldNodeActivityFileIsWaitedForAndThenGivenUp) {
  struct Case {
    const char* name;
    FaultyFiles::Faults lock;
    bool written;
    int attempts;  // opens of the file the lock saw
  };
  const Case cases[] = {
      {"held for a while, then free", {.error = 32, .times = 10}, true, 12},
      {"held for ever on writing", {.error = 32, .times = -1, .onRead = false}, false, 600},
      {"held for ever on reading", {.error = 32, .times = -1, .onWrite = false}, true, 600},
      {"refused for good: no retries", {.error = 5, .times = -1, .onRead = false}, false, 1},
  };
  LoadHostFiles();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(dir / "nodes" / "USERDOES.0");
    // Setting the fault anew also starts its count of attempts anew, which the numbers per case
    // rely on.
    files.On("USERDOES.0") = c.lock;
    WriteNodeActivity(c.name);
    EXPECT_EQ(FileExists("nodes/USERDOES.0"), c.written);
    if (c.written) {
      EXPECT_EQ(ReadFile("nodes/USERDOES.0"), std::string(c.name) + "\r\n");
    }
    EXPECT_EQ(files.Find("USERDOES.0")->attempts, c.attempts);
    // The text is remembered even when the file could not be written.
    EXPECT_EQ(Session.NodeActivityText, c.name);
  }
}

TEST_F(SessionEndTest, KitExitRunsTheHookDeletesTheNodeFileWritesTheRecordAndBlanksRowTwentyFive) {
  LoadHostFiles();
  WriteNodeActivity("busy");
  ::chmod((dir / "nodes" / "USERDOES.0").c_str(), 0444);
  LocalScreen.PutColourText(1, 25, 15, 1, std::string(80, '#'));
  bool hookSawLoadedFiles = false;
  DoorHooks().BeforeExit = [&] { hookSawLoadedFiles = Host.HostFilesLoaded && FileExists("nodes/USERDOES.0"); };
  TestState().host.Record.SetU16(ExitInfo::security, 42);
  clock.Set(13, 7, 0);

  EXPECT_EQ(ExitCodeOf([] { KitExit(0); }), 0);
  EXPECT_TRUE(hookSawLoadedFiles);
  EXPECT_FALSE(FileExists("nodes/USERDOES.0"));
  EXPECT_FALSE(Host.HostFilesLoaded);
  const SessionRecord written = ExitInfoOnDisk();
  EXPECT_EQ(written.U16(ExitInfo::security), 42);
  EXPECT_EQ(written.Str(ExitInfo::creation_time), "13:07");
  for (int col = 1; col <= 80; ++col) {
    EXPECT_EQ(LocalScreen.CellAt(25, col).ch, ' ');
    EXPECT_EQ(LocalScreen.CellAt(25, col).attr, 0x07);
  }
}

TEST_F(SessionEndTest, KitExitAfterTheRecordsWereFreedWritesNothingASecondTime) {
  LoadHostFiles();
  TestState().session.NodeNumber = 4;
  WriteNodeActivity("busy");
  CloseSession();  // the local hang-up closes first
  const std::string host = "the host's own record";
  WriteFile("EXITINFO.BBS", host);
  CloseSession();  // and a second close does nothing
  EXPECT_EQ(ExitCodeOf([] { KitExit(0); }), 0);
  EXPECT_EQ(ReadFile("EXITINFO.BBS"), host);
  EXPECT_FALSE(FileExists("nodes/USERDOES.4"));
}

TEST_F(SessionEndTest, KitExitEndsWithTheCodeItIsGiven) {
  for (int code : {0, 1, 255}) {
    SCOPED_TRACE(code);
    EXPECT_EQ(ExitCodeOf([code] { KitExit(static_cast<std::uint8_t>(code)); }), code);
  }
  // One end for each of the three calls; ExitCodeOf catches them, so the loop can go on.
  EXPECT_EQ(ender.ends, 3);
}

// With no configuration read, the node directory is unknown, and files of the same name in the
// root and the current directory must stay.
TEST_F(SessionEndTest, KitExitBeforeAnyConfigurationDeletesNothing) {
  WriteFile("root/USERDOES.0", "another door's\r\n");
  WriteFile("USERDOES.0", "another door's\r\n");
  EXPECT_EQ(ExitCodeOf([] { KitExit(0); }), 0);
  EXPECT_TRUE(FileExists("root/USERDOES.0"));
  EXPECT_TRUE(FileExists("USERDOES.0"));
}

// A configuration that could not be read after an earlier one was: the node
// file of the earlier one goes, the record is not written back.
TEST_F(SessionEndTest, FailedRereadStillDeletesTheEarlierNodeFile) {
  LoadHostFiles();
  WriteNodeActivity("busy");
  // There is no copy in the current directory either, so the second read fails and ends the door.
  // The node directory from the first read must still be known at that point.
  std::filesystem::remove(dir / "ra" / "CONFIG.RA");
  EXPECT_EQ(ExitCodeOf([] { ReadHostFiles(); }), 0);
  EXPECT_FALSE(FileExists("nodes/USERDOES.0"));
}

TEST_F(SessionEndTest, DeleteFileAnswersWithTheDosError) {
  WriteFile("gone.txt", "x");
  ::chmod((dir / "gone.txt").c_str(), 0444);
  // The name is found in spite of its case, and the read-only mode set above does not prevent the
  // deletion.
  EXPECT_EQ(DeleteFile("GONE.TXT"), 0);
  EXPECT_FALSE(FileExists("gone.txt"));
  // Error 2 means that the file is missing, error 3 that its directory is.
  EXPECT_EQ(DeleteFile("gone.txt"), 2);
  EXPECT_EQ(DeleteFile("nowhere\\gone.txt"), 3);
}

}  // namespace

}  // namespace dudazir
