// Real viewer sessions whose files misbehave: a disk that fills up just as
// the session record or the host's log is written, a node activity file that
// cannot be opened while the door retries, prompt files that come and go.
// None of it may hang the door, crash it or cost the host its session record.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <thread>

#include "e2e/viewer_rig.h"

namespace dudazir {

namespace {

using e2e::DoorProcess;
using e2e::NowMs;
using e2e::SleepMs;

// A 64 KiB file system mounted over a directory while the object lives.
class SmallDisk {
 public:
  explicit SmallDisk(const std::filesystem::path& where) : where_(where) {
    std::filesystem::create_directories(where_);
    mounted_ = ::mount("tmpfs", where_.c_str(), "tmpfs", 0, "size=64k") == 0;
    if (!mounted_) error_ = std::strerror(errno);
  }
  ~SmallDisk() {
    if (mounted_) ::umount2(where_.c_str(), MNT_DETACH);
  }
  bool Mounted() const { return mounted_; }
  const std::string& Error() const { return error_; }

 private:
  std::filesystem::path where_;
  bool mounted_ = false;
  std::string error_;
};

// Keeps a file system full: takes every block that becomes free.
class DiskFiller {
 public:
  explicit DiskFiller(const std::filesystem::path& file) {
    fd_ = ::open(file.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    thread_ = std::thread([this] {
      char block[512] = {};
      while (!stop_) {
        // No pause once full: a block freed for a moment (a file truncated
        // before it is rewritten) is taken at once.
        if (::write(fd_, block, sizeof block) < 0 && ::write(fd_, block, 1) < 0) full_ = true;
      }
    });
    while (!full_) SleepMs(1);
  }
  ~DiskFiller() {
    stop_ = true;
    thread_.join();
    ::close(fd_);
  }

 private:
  int fd_ = -1;
  std::atomic<bool> stop_{false}, full_{false};
  std::thread thread_;
};

// Runs body on a thread, over and over, until the object goes.
class Meddler {
 public:
  template <typename F>
  explicit Meddler(F body)
      : thread_([this, body] {
          while (!stop_) body();
        }) {}
  ~Meddler() {
    stop_ = true;
    thread_.join();
  }

 private:
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

void ExpectCompleteRecord(const e2e::ViewerRig& rig) {
  ASSERT_EQ(rig.RecordFileSize(), SessionRecord::kSize);
  const auto rec = rig.Record();
  ASSERT_TRUE(rec.has_value());
  EXPECT_EQ(rec->Str(ExitInfo::user_name), rig.Host().userName);
}

TEST(HostFileFaultsTest, DiskFullWhenTheSessionRecordIsWrittenBack) {
  e2e::ViewerRig rig(1);
  SmallDisk disk(rig.Run());
  if (!disk.Mounted()) GTEST_SKIP() << "cannot mount a small tmpfs here: " << disk.Error();
  e2e::WriteHostFiles(rig.Run(), rig.Ra(), rig.Host());
  DoorProcess door(rig.Options());
  ASSERT_TRUE(e2e::WaitForCallerWhileRunning(door, e2e::kFrameMarker, 10000)) << e2e::EndNote(door);
  std::optional<e2e::Ended> ended;
  {
    DiskFiller filler(rig.Run() / "filler");
    const long long loss = NowMs();
    door.HangUpCaller();
    ended = e2e::WaitEnded(door, loss, 10000);
  }
  ASSERT_TRUE(ended.has_value()) << "the door still runs 10 s after the caller left";
  EXPECT_EQ(ended->code, 0);
  EXPECT_LE(ended->ms, 2000);
  EXPECT_FALSE(rig.NodeFileExists());
  // Whether the new record or the old one: the host must find a whole one.
  ExpectCompleteRecord(rig);
}

TEST(HostFileFaultsTest, DiskFullWhenTheLogIsWritten) {
  // The inactivity watchdog logs its line, then hangs up. With room on the
  // disk the line is there afterwards; with none the line is lost (no cut-off
  // line is left), and the door still hangs up and writes the record back.
  for (const bool full : {false, true}) {
    SCOPED_TRACE(full ? "log on a full disk" : "log with room");
    e2e::HostSetup host;
    host.inactivityTimeout = 2;
    e2e::ViewerRig rig(2, {}, host);
    SmallDisk disk(rig.Dir() / "logs");
    if (!disk.Mounted()) GTEST_SKIP() << "cannot mount a small tmpfs here: " << disk.Error();
    host.logFile = (rig.Dir() / "logs" / "SYSTEM.LOG").string();
    e2e::WriteHostFiles(rig.Run(), rig.Ra(), host);
    std::optional<DiskFiller> filler;
    if (full) filler.emplace(rig.Dir() / "logs" / "filler");
    const long long start = NowMs();
    DoorProcess door(rig.Options());
    const auto ended = e2e::WaitEnded(door, start, 15000);
    ASSERT_TRUE(ended.has_value()) << "the door still runs 15 s after its start";
    const bool wokeUp = door.CallerBytes().find("WAKE UP!") != std::string::npos;
    std::printf("%s: exit code %d after %lld ms, %s\n", full ? "log on a full disk" : "log with room", ended->code,
                ended->ms, wokeUp ? "hung up by the watchdog" : "stopped before the hang-up");
    ExpectCompleteRecord(rig);
    const std::string log = rig.Dir().Read("logs/SYSTEM.LOG");
    EXPECT_EQ(ended->code, 0);
    EXPECT_TRUE(wokeUp) << "the watchdog did not fire";
    if (!full) {
      EXPECT_NE(log.find("MOX-DOOR :  user inactivety watchdoc\r\n"), std::string::npos) << log;
    } else if (!log.empty()) {
      EXPECT_EQ(log.substr(log.size() - 2), "\r\n") << "a cut-off log line: " << log;
    }
  }
}

TEST(HostFileFaultsTest, NodeActivityFileThatComesAndGoesAsADirectory) {
  e2e::ViewerRig rig(3);
  const auto nodeFile = rig.Ra() / "USERDOES.3";
  std::filesystem::remove(nodeFile);
  std::optional<e2e::Ended> ended;
  {
    // The name is taken by a directory half of the time: every open of it
    // fails until the directory goes again.
    Meddler meddler([&nodeFile] {
      ::mkdir(nodeFile.c_str(), 0755);
      ::usleep(300);
      ::rmdir(nodeFile.c_str());
      ::usleep(300);
    });
    DoorProcess door(rig.Options());
    ASSERT_TRUE(e2e::WaitForCallerWhileRunning(door, e2e::kFrameMarker, 10000)) << e2e::EndNote(door);
    const long long loss = NowMs();
    door.HangUpCaller();
    ended = e2e::WaitEnded(door, loss, 10000);
  }
  ::rmdir(nodeFile.c_str());
  ASSERT_TRUE(ended.has_value()) << "the door still runs 10 s after the caller left";
  EXPECT_EQ(ended->code, 0);
  EXPECT_LE(ended->ms, 2000);
  EXPECT_FALSE(std::filesystem::is_regular_file(nodeFile)) << "the node activity file was left behind";
  ExpectCompleteRecord(rig);
}

TEST(HostFileFaultsTest, PromptFilesVanishingBetweenTheListAndTheOpen) {
  e2e::ViewerRig rig(4);
  rig.WritePrompt("ENTER2.ANS", 1, 2);
  std::optional<e2e::Ended> ended;
  {
    Meddler meddler([&rig] {
      std::filesystem::remove(rig.Prompts() / "ENTER1.ANS");
      std::filesystem::remove(rig.Prompts() / "ENTER2.ANS");
      ::usleep(200);
      rig.WritePrompt("ENTER1.ANS", 0, 3);
      rig.WritePrompt("ENTER2.ANS", 1, 2);
      ::usleep(200);
    });
    DoorProcess door(rig.Options());
    ASSERT_TRUE(e2e::WaitForCallerWhileRunning(door, e2e::LineMarker(1, 1), 10000)) << e2e::EndNote(door);
    // DEL picks a new prompt file each time; Enter turns the page.
    for (int page = 1; page <= 3; ++page) {
      for (int i = 0; i < 20; ++i) {
        door.Send("\x7f");
        SleepMs(10);
      }
      door.Send("\r");
      SleepMs(100);
    }
    for (int i = 0; i < 20 && !door.WaitExit(0); ++i) {
      door.Send("\r");
      SleepMs(200);
    }
    ASSERT_TRUE(e2e::WaitForCallerWhileRunning(door, "MOX News Bulletin, 0.02", 10000)) << e2e::EndNote(door);
    ended = e2e::WaitEnded(door, NowMs(), 10000);
  }
  ASSERT_TRUE(ended.has_value()) << "the door still runs 10 s after the closing title";
  EXPECT_EQ(ended->code, 0);
  ExpectCompleteRecord(rig);
}

}  // namespace

}  // namespace dudazir
