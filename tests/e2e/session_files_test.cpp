// The session's files as a real door leaves them for the host.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "support/e2e_harness.h"

namespace dudazir {

namespace {

// Lays out a node in a temporary directory, runs the session_door program on it and checks what
// the run leaves on disk. SetUp writes only the text description; MakeHostFiles turns it into the
// host's own files, so it has to come before RunDoor. A test that needs a file missing removes it
// between those two calls.
class SessionFilesE2eTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(dir / "ra");
    std::filesystem::create_directories(dir / "nodes");
    // Made with the hostfile tool, as a sysop would lay out a node.
    std::ofstream(dir / "node.txt") << "[EXITINFO.BBS]\n"
                                       "baud = 2400\n"
                                       "user_name = "
                                    << userName
                                    << "\n"
                                       "security = 20\n"
                                       "language = 1\n"
                                       "minutes_left = 45\n"
                                       "status_line = 1\n"
                                       "[CONFIG.RA]\n"
                                       "system_name = Test Board\n"
                                       "log_file = "
                                    << (dir / "RA.LOG").string()
                                    << "\n"
                                       "userdoes_path = "
                                    << (dir / "nodes").string()
                                    << "\n"
                                       "[LIMITS.RA]\n"
                                       "security = 20\n"
                                       "daily_minutes = 60\n";
  }
  // The tool puts its files in ra, where the RA variable points the door. EXITINFO.BBS is then
  // moved up to the door's working directory, where the tests read the record back.
  void MakeHostFiles() {
    const std::string tool = e2e::HostfileBinary();
    ASSERT_FALSE(tool.empty());
    ASSERT_EQ(
        std::system(
            ("'" + tool + "' make '" + (dir / "node.txt").string() + "' '" + (dir / "ra").string() + "'").c_str()),
        0);
    std::filesystem::rename(dir / "ra" / "EXITINFO.BBS", dir / "EXITINFO.BBS");
    // The log starts empty, so whatever a test reads from it came from the door's run.
    dir.Write("RA.LOG", "");
  }
  // Gives the door's exit code. An empty optional equals no number, so a run that yields no code
  // within ten seconds fails the tests' comparisons, even the one with 0.
  std::optional<int> RunDoor(std::vector<std::string> args) {
    e2e::DoorOptions o;
    o.binary = e2e::DoorBinary("session_door");
    o.args = std::move(args);
    o.cwd = dir.path();
    o.env = {{"RA", (dir / "ra").string()}};
    o.line = e2e::LineKind::kNone;
    e2e::DoorProcess door(o);
    return door.WaitExit(10000);
  }

  e2e::TempDir dir;
  // Goes into node.txt when SetUp runs, so a later change takes effect only once SetUp and
  // MakeHostFiles are called after it.
  std::string userName = "Mary Ann Jones";
};

TEST_F(SessionFilesE2eTest, NormalEndLeavesActivityLogAndTheRecordForTheHost) {
  MakeHostFiles();
  EXPECT_EQ(RunDoor({"3", "close"}), 0);
  EXPECT_EQ(dir.Read("nodes/USERDOES.3"), "In the session door\r\n");
  const std::string log = dir.Read("RA.LOG");
  ASSERT_EQ(log.substr(0, 2), "> ");
  EXPECT_NE(log.find(" RA03 session door: started\r\n"), std::string::npos) << log;
  const auto rec = e2e::ReadSessionRecordFile(dir / "EXITINFO.BBS");
  ASSERT_TRUE(rec);
  EXPECT_EQ(rec->Str(ExitInfo::user_name), "Mary Ann Jones");
  EXPECT_EQ(rec->U16(ExitInfo::door_baud), 0);
  EXPECT_EQ(rec->Str(ExitInfo::creation_time).size(), 5u);
  // The daily limit of 60 less what is left: 45 minutes left must give 15 used. Both come from the
  // same record, so a minute passing during the run does no harm.
  EXPECT_EQ(rec->U16(ExitInfo::time_used_today), 60 - rec->U16(ExitInfo::minutes_left));
  // Nothing but the record is left in the directory by the write.
  for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
    EXPECT_FALSE(entry.path().filename().string().starts_with(".EXITINFO")) << entry.path();
}

TEST_F(SessionFilesE2eTest, KitExitDeletesTheActivityFileAndKeepsTheCode) {
  MakeHostFiles();
  EXPECT_EQ(RunDoor({"2", "exit", "1"}), 1);
  EXPECT_FALSE(dir.Exists("nodes/USERDOES.2"));
  ASSERT_TRUE(e2e::ReadSessionRecordFile(dir / "EXITINFO.BBS"));
}

// CONFIG.RA stays away for both runs. The first must leave the record byte for byte as it was, the
// second must not create one where there is none.
TEST_F(SessionFilesE2eTest, MissingHostFilesEndWithZeroAndWriteNothing) {
  MakeHostFiles();
  std::filesystem::remove(dir / "ra" / "CONFIG.RA");
  const std::string before = dir.Read("EXITINFO.BBS");
  EXPECT_EQ(RunDoor({"1", "close"}), 0);
  EXPECT_EQ(dir.Read("EXITINFO.BBS"), before);
  EXPECT_TRUE(std::filesystem::is_empty(dir / "nodes"));

  std::filesystem::remove(dir / "EXITINFO.BBS");
  EXPECT_EQ(RunDoor({"1", "close"}), 0);
  EXPECT_FALSE(dir.Exists("EXITINFO.BBS"));
}

TEST_F(SessionFilesE2eTest, RefusedCallerLeavesNoTimeAndNoSecurity) {
  userName = "anonymous coward";
  // Writes node.txt again with the new name, over the one the fixture's first SetUp made. Its
  // security of 20 and 45 minutes must both come back as 0.
  SetUp();
  MakeHostFiles();
  EXPECT_EQ(RunDoor({"1", "close"}), 0);
  const auto rec = e2e::ReadSessionRecordFile(dir / "EXITINFO.BBS");
  ASSERT_TRUE(rec);
  EXPECT_EQ(rec->U16(ExitInfo::security), 0);
  EXPECT_EQ(rec->U16(ExitInfo::minutes_left), 0);
  EXPECT_FALSE(dir.Exists("nodes/USERDOES.1"));
  EXPECT_EQ(dir.Read("RA.LOG"), "");
}

}  // namespace

}  // namespace dudazir
