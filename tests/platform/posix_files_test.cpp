#include "platform/posix_files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "support/kit_fixture.h"

namespace dudazir {

namespace {

namespace fs = std::filesystem;

std::span<const std::uint8_t> Span(const std::string& s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

class PosixFilesTest : public KitTest {
 protected:
  // The names in the test's directory, so that a file left behind shows.
  std::vector<std::string> Names() const {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(dir)) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
  }
};

// Whatever step of a replacement fails, the old file stays as it was and
// nothing is left beside it; the answer is the step's DOS error.
TEST_F(PosixFilesTest, AReplacementThatFailsLeavesTheOldFileAndNothingBeside) {
  const std::string old(2363, 'o'), fresh(2363, 'n');
  struct Case {
    const char* name;
    std::function<void(FaultyFiles&)> fault;
    int error;
  };
  const Case cases[] = {
      {"a full disk", [](FaultyFiles& f) { f.freeBytes = 0; }, DosError::kDiskWriteError},
      {"a disk full at byte 1000", [](FaultyFiles& f) { f.freeBytes = 1000; }, DosError::kDiskWriteError},
      {"a write error half-way", [](FaultyFiles& f) { f.On("REC.BBS") = {.writeError = 101, .writeErrorAfter = 1200}; },
       DosError::kDiskWriteError},
      {"the data never reaches the disk", [](FaultyFiles& f) { f.On("REC.BBS").syncError = 101; },
       DosError::kDiskWriteError},
      {"the close fails", [](FaultyFiles& f) { f.On("REC.BBS").closeError = 101; }, DosError::kDiskWriteError},
      {"the rename fails", [](FaultyFiles& f) { f.On("REC.BBS").renameError = DosError::kAccessDenied; },
       DosError::kAccessDenied},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFile("REC.BBS", old);
    FaultyFiles faulty;
    c.fault(faulty);
    EXPECT_EQ(faulty.Replace("REC.BBS", Span(fresh)), c.error);
    EXPECT_EQ(ReadFile("REC.BBS"), old);
    EXPECT_EQ(Names(), std::vector<std::string>{"REC.BBS"});
  }
  FaultyFiles roomy;
  roomy.freeBytes = 2363;  // just room enough for the new file beside the old
  EXPECT_EQ(roomy.Replace("REC.BBS", Span(fresh)), 0);
  EXPECT_EQ(ReadFile("REC.BBS"), fresh);
  EXPECT_EQ(Names(), std::vector<std::string>{"REC.BBS"});
}

TEST_F(PosixFilesTest, AReplacementKeepsTheNameAndPermissionsItFound) {
  WriteFile("exitinfo.bbs", "old");
  ::chmod((dir / "exitinfo.bbs").c_str(), 0640);
  ASSERT_EQ(files.Replace("EXITINFO.BBS", Span("new")), 0);
  EXPECT_EQ(Names(), std::vector<std::string>{"exitinfo.bbs"});
  EXPECT_EQ(ReadFile("exitinfo.bbs"), "new");
  EXPECT_EQ(fs::status(dir / "exitinfo.bbs").permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

// The file beside has one fixed name: what a killed run left there is taken
// over, and a link planted there is dropped, never written through.
TEST_F(PosixFilesTest, WhatHoldsTheNameBesideIsTakenOverNeverFollowed) {
  WriteFile("REC.BBS", "old");
  WriteFile(".REC.BBS.new", "left by a run that was killed");
  ASSERT_EQ(files.Replace("REC.BBS", Span("one")), 0);
  EXPECT_EQ(ReadFile("REC.BBS"), "one");
  EXPECT_EQ(Names(), std::vector<std::string>{"REC.BBS"});

  WriteFile("victim", "keep me");
  fs::create_symlink(dir / "victim", dir / ".REC.BBS.new");
  ASSERT_EQ(files.Replace("REC.BBS", Span("two")), 0);
  EXPECT_EQ(ReadFile("REC.BBS"), "two");
  EXPECT_EQ(ReadFile("victim"), "keep me");
  EXPECT_EQ(Names(), (std::vector<std::string>{"REC.BBS", "victim"}));
}

// A link planted in the file's place is refused, whether the file would be
// replaced beside it or (the directory taking no new file) rewritten in place.
TEST_F(PosixFilesTest, ALinkInTheFilesPlaceIsRefusedBothWays) {
  for (const bool inPlace : {false, true}) {
    SCOPED_TRACE(inPlace ? "rewritten in place" : "replaced beside");
    fs::remove_all(dir / "REC.BBS");
    WriteFile("victim", "keep me");
    fs::create_symlink(dir / "victim", dir / "REC.BBS");
    FaultyFiles faulty;
    if (inPlace) faulty.On("REC.BBS").createBesideError = DosError::kAccessDenied;
    EXPECT_EQ(faulty.Replace("REC.BBS", Span("written through the link")), DosError::kAccessDenied);
    EXPECT_EQ(ReadFile("victim"), "keep me");
    EXPECT_TRUE(fs::is_symlink(dir / "REC.BBS"));
    EXPECT_EQ(Names(), (std::vector<std::string>{"REC.BBS", "victim"}));
  }
}

// Files the door writes are never reached through a link planted in their
// place; reading one (a host that links its files) still works.
TEST_F(PosixFilesTest, WritesDoNotFollowALinkPlantedInTheFilesPlace) {
  WriteFile("victim", "keep me");
  fs::create_symlink(dir / "victim", dir / "USERDOES.1");
  for (const OpenMode mode : {OpenMode::kCreate, OpenMode::kAppend, OpenMode::kWrite, OpenMode::kReadWrite}) {
    SCOPED_TRACE(static_cast<int>(mode));
    int error = 0;
    FileHandle f = files.Open("USERDOES.1", mode, error);
    EXPECT_FALSE(f.IsOpen());
    EXPECT_EQ(error, DosError::kAccessDenied);
    EXPECT_EQ(ReadFile("victim"), "keep me");
  }
  int error = 0;
  EXPECT_TRUE(files.Open("USERDOES.1", OpenMode::kRead, error).IsOpen());
}

// A FIFO, a device or a directory where a file is expected is refused at once
// as access denied, whatever the mode: an open that waited for a FIFO's
// writer would hang the door.
TEST_F(PosixFilesTest, WhatIsNoRegularFileIsRefusedWithoutWaiting) {
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0644), 0);
  fs::create_directory(dir / "adir");
  // Should an open wait on the FIFO after all, this lets it go after a while
  // so that the test fails instead of hanging.
  std::atomic<bool> done{false}, hadToRelease{false};
  std::thread rescuer([&] {
    for (int i = 0; i < 300 && !done; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (done) return;
    hadToRelease = true;
    const int r = ::open((dir / "fifo").c_str(), O_RDWR | O_NONBLOCK);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    ::close(r);
  });
  for (const char* path : {"fifo", "/dev/null", "/dev/zero", "adir"}) {
    for (const OpenMode mode : {OpenMode::kRead, OpenMode::kAppend, OpenMode::kCreate, OpenMode::kReadWrite}) {
      if (path == std::string("/dev/zero") && mode != OpenMode::kRead) continue;
      SCOPED_TRACE(std::string(path) + " mode " + std::to_string(static_cast<int>(mode)));
      int error = 0;
      const std::string p = path[0] == '/' ? path : (dir / path).string();
      EXPECT_FALSE(files.Open(p, mode, error).IsOpen());
      EXPECT_EQ(error, DosError::kAccessDenied);
    }
  }
  done = true;
  rescuer.join();
  EXPECT_FALSE(hadToRelease) << "an open waited on the FIFO";
}

}  // namespace

}  // namespace dudazir
