/*
 * Checks how DOS paths reach files on a POSIX host: separators, drive letters, names in any case,
 * wildcards and DOS error numbers. The fixture lays out a small tree with one mapped drive, and
 * the tests open, list, create and remove through DOS names, comparing contents or error numbers.
 * A DosPathLookups object on the stack makes the resolver keep what it learned for as long as it
 * lives, so some tests run the same lookups with and without one, or change files while it exists.
 */
#include "platform/dos_path.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

#include "kit/drivers/host_paths.h"
#include "platform/posix_files.h"
#include "support/kit_fixture.h"

namespace dudazir {

namespace {

// Relative DOS names in these tests start at the fixture's directory, while C: is mapped to
// drive-c below it. The names on disk mix upper and lower case on purpose, so that a match must
// ignore case.
class DosPathTest : public KitTest {
 protected:
  void SetUp() override {
    KitTest::SetUp();
    // A drive mapped in the environment of whoever runs the tests would otherwise leak in, and the
    // cases that need Q: to be unmapped would depend on it.
    for (char d = 'A'; d <= 'Z'; ++d) ::unsetenv((std::string("DUDAZIR_DRIVE_") + d).c_str());
    ::setenv("DUDAZIR_DRIVE_C", (dir / "drive-c").c_str(), 1);
    WriteFile("drive-c/RA/config.ra", "config");
    WriteFile("drive-c/RA/files.RA", "files");
    WriteFile("news/moxnews.txt", "news");
    WriteFile("Mixed/Case.Txt", "mixed");
  }
  void TearDown() override {
    // The environment belongs to the whole process, so a mapping left here would reach later
    // tests.
    for (char d = 'A'; d <= 'Z'; ++d) ::unsetenv((std::string("DUDAZIR_DRIVE_") + d).c_str());
    KitTest::TearDown();
  }
  // What a DOS path opens for reading: its bytes, or "error N".
  std::string ReadThrough(std::string_view dosPath) {
    // Error numbers come back as text, so one string comparison covers both outcomes: a missing
    // file reads as "error 2", a found one as its contents.
    int error = 0;
    FileHandle f = files.Open(dosPath, OpenMode::kRead, error);
    if (!f.IsOpen()) return "error " + std::to_string(error);
    char buf[64];
    const long n = f.Read(buf, sizeof buf, error);
    return n < 0 ? "read error" : std::string(buf, static_cast<std::size_t>(n));
  }
};

// The names a DOS pattern lists, sorted.
std::vector<std::string> ListedNames(std::string_view pattern) {
  std::vector<std::string> names;
  // A PosixFiles of its own still sees what a living DosPathLookups has kept, so that knowledge is
  // not tied to one files object.
  PosixFiles files;
  for (const auto& e : files.List(pattern)) names.push_back(e.name);
  // A directory gives its entries in no fixed order.
  std::sort(names.begin(), names.end());
  return names;
}

// One path to open, with the contents or the "error N" text expected from ReadThrough.
struct OpenCase {
  const char* name;
  std::string path;
  std::string want;
};

TEST_F(DosPathTest, OpensThroughSeparatorsDrivesAndAnyCase) {
  const std::string abs = dir.string();
  std::string absBack = abs;
  std::replace(absBack.begin(), absBack.end(), '/', '\\');
  // The failures tell two cases apart: a missing last component gives 2, while a missing or
  // non-directory component before it, or an unmapped drive, gives 3. On a drive, ".." stops at
  // the mapped directory: C:\..\..\RA\CONFIG.RA stays in drive-c and still finds RA/config.ra.
  const OpenCase cases[] = {
      {"backslashes", "news\\moxnews.txt", "news"},
      {"slashes", "news/moxnews.txt", "news"},
      {"mixed and doubled separators", "news\\\\/moxnews.txt", "news"},
      {"upper-case components", "NEWS\\MOXNEWS.TXT", "news"},
      {"mixed-case on disk", "mixed\\case.txt", "mixed"},
      {"drive letter", "C:\\RA\\CONFIG.RA", "config"},
      {"lower-case drive letter", "c:\\ra\\Config.Ra", "config"},
      {"drive without separator", "C:RA\\FILES.RA", "files"},
      {"either case of an upper-case name", "C:\\RA\\files.ra", "files"},
      {"leading separator is from the root", absBack + "\\NEWS\\moxnews.txt", "news"},
      {"dot components", "news\\..\\news\\.\\moxnews.txt", "news"},
      {"up from the current directory", "..\\" + dir.filename().string() + "\\news\\moxnews.txt", "news"},
      {"a drive's root has no parent", "C:\\..\\..\\RA\\CONFIG.RA", "config"},
      {"nor below it", "C:\\RA\\..\\..\\RA\\CONFIG.RA", "config"},
      {"missing file", "news\\nothing.txt", "error 2"},
      {"missing directory", "nowhere\\moxnews.txt", "error 3"},
      {"unmapped drive", "Q:\\RA\\CONFIG.RA", "error 3"},
      {"a file used as a directory", "news\\moxnews.txt\\x", "error 3"},
      {"a directory is no file", "news", "error 5"},
      {"no name at all", "", "error 2"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ReadThrough(c.path), c.want);
  }
  // The same while the resolver keeps what it learns, case after case.
  const DosPathLookups lookups;
  // Later cases meet directories that earlier ones already looked up, and the second read of each
  // path repeats a lookup just made, so kept answers must be right for failures as well as for
  // finds.
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + ", lookups kept");
    EXPECT_EQ(ReadThrough(c.path), c.want);
    EXPECT_EQ(ReadThrough(c.path), c.want) << "asked again";
  }
}

TEST_F(DosPathTest, LookupsKeptForAStepEndWithItAndWithWhatTheDoorChanges) {
  {
    const DosPathLookups step;
    EXPECT_EQ(ReadThrough("news\\LATE.TXT"), "error 2");
    {
      const DosPathLookups inner;  // a nested step shares the outer one's knowledge
      EXPECT_EQ(ReadThrough("news\\OTHER.TXT"), "error 2");
    }
    // Another program adds files meanwhile: this step saw the directory
    // without them, and keeps to that.
    WriteFile("news/late.txt", "late");
    WriteFile("news/other.txt", "other");
    EXPECT_EQ(ReadThrough("news\\LATE.TXT"), "error 2");
    // OTHER.TXT was first asked for while the inner object lived. That it is still missing here
    // shows that the end of a nested object drops nothing while the outer one remains.
    EXPECT_EQ(ReadThrough("news\\OTHER.TXT"), "error 2");
    EXPECT_EQ(ListedNames("NEWS\\*.TXT"), (std::vector<std::string>{"moxnews.txt"}));
  }
  EXPECT_EQ(ListedNames("NEWS\\*.TXT"), (std::vector<std::string>{"late.txt", "moxnews.txt", "other.txt"}));
  EXPECT_EQ(ReadThrough("news\\LATE.TXT"), "late") << "the next step looks afresh";
  EXPECT_EQ(ReadThrough("news\\OTHER.TXT"), "other");

  // What the door itself creates, replaces, removes or where it moves to
  // counts at once.
  const DosPathLookups step;
  // Each change below is preceded by a lookup of the same name, so that there is a kept answer
  // which the change must overturn.
  EXPECT_EQ(ReadThrough("news\\MADE.TXT"), "error 2");
  int error = 0;
  FileHandle made = files.Open("NEWS\\made.txt", OpenMode::kCreate, error);
  ASSERT_TRUE(made.IsOpen()) << error;
  ASSERT_TRUE(made.Write("made", 4, error));
  made.Close(error);
  EXPECT_EQ(ReadThrough("news\\MADE.TXT"), "made");
  EXPECT_EQ(ListedNames("NEWS\\MADE.*"), (std::vector<std::string>{"made.txt"}));

  EXPECT_EQ(ReadThrough("C:\\RA\\NEW.RA"), "error 2");
  const std::uint8_t bytes[] = {'n', 'e', 'w'};
  // ReplaceFile is a free function rather than a call on files, and it too must make the kept
  // answer give way.
  ASSERT_EQ(ReplaceFile("C:\\RA\\new.ra", bytes), 0);
  EXPECT_EQ(ReadThrough("C:\\RA\\NEW.RA"), "new");

  EXPECT_EQ(ReadThrough("news\\moxnews.txt"), "news");
  // The opposite direction: a name known to exist must be forgotten once it is removed.
  EXPECT_EQ(files.Remove("NEWS\\MOXNEWS.TXT"), 0);
  EXPECT_EQ(ReadThrough("news\\moxnews.txt"), "error 2");

  EXPECT_EQ(ReadThrough("case.txt"), "error 2");
  ASSERT_EQ(files.ChangeDir((dir / "Mixed").string()), 0);
  EXPECT_EQ(ReadThrough("case.txt"), "mixed") << "a relative name now means another file";
}

// Needs a case-sensitive file system, as elsewhere the two names would be one file.
TEST_F(DosPathTest, ExactNameWinsOverOneInOtherCase) {
  WriteFile("twins/a.txt", "lower");
  WriteFile("twins/A.TXT", "upper");
  EXPECT_EQ(ReadThrough("twins\\a.txt"), "lower");
  EXPECT_EQ(ReadThrough("twins\\A.TXT"), "upper");
}

TEST_F(DosPathTest, NewFileKeepsItsNameAsWritten) {
  int error = 0;
  FileHandle f = files.Open("NEWS\\Created.TXT", OpenMode::kCreate, error);
  ASSERT_TRUE(f.IsOpen()) << error;
  ASSERT_TRUE(f.Write("hi", 2, error));
  f.Close(error);
  EXPECT_TRUE(FileExists("news/Created.TXT")) << "the directory matched, the new name kept";
  EXPECT_EQ(ReadFile("news/Created.TXT"), "hi");
  // Creating a file does not create its directory: the missing NOWHERE gives 3, path not found.
  FileHandle g = files.Open("NOWHERE\\new.txt", OpenMode::kCreate, error);
  EXPECT_FALSE(g.IsOpen());
  EXPECT_EQ(error, 3);
}

TEST_F(DosPathTest, ExistsAndRemoveGiveDosResults) {
  EXPECT_TRUE(files.Exists("C:\\ra\\CONFIG.RA"));
  EXPECT_TRUE(files.Exists("C:\\RA")) << "a directory exists too";
  EXPECT_FALSE(files.Exists("C:\\RA\\NONE.RA"));
  EXPECT_FALSE(files.Exists("Q:\\RA"));
  EXPECT_FALSE(files.Exists(""));
  EXPECT_EQ(files.Remove("NEWS\\MOXNEWS.TXT"), 0);
  EXPECT_FALSE(FileExists("news/moxnews.txt"));
  EXPECT_EQ(files.Remove("NEWS\\MOXNEWS.TXT"), 2) << "file not found";
  EXPECT_EQ(files.Remove("NOWHERE\\X"), 3);
  EXPECT_EQ(files.Remove("Q:\\X"), 3);
}

// ENTER.TXT fails on its extension and OTHER.ANS on its stem, which leaves two names. List has no
// error result to check here: an unmapped drive and a missing directory both give an empty list.
TEST_F(DosPathTest, ListsMatchingEntriesOfADirectoryInAnyCase) {
  WriteFile("prompts/ENTER1.ANS", "1");
  WriteFile("prompts/enter2.ans", "2");
  WriteFile("prompts/ENTER.TXT", "3");
  WriteFile("prompts/OTHER.ANS", "4");
  std::vector<std::string> names;
  for (const auto& e : files.List("PROMPTS\\ENTER*.ANS")) names.push_back(e.name);
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"ENTER1.ANS", "enter2.ans"}));
  EXPECT_TRUE(files.List("Q:\\*.*").empty());
  EXPECT_TRUE(files.List("NOWHERE\\*.ANS").empty());
  // Just config.ra and files.RA: the directory's own "." and ".." entries are not listed.
  EXPECT_EQ(files.List("C:\\RA\\*.*").size(), 2u);
}

struct PatternCase {
  const char* name;
  const char* pattern;
  bool match;
};

// A star may stand for nothing, so ENTER*.ANS takes ENTER.ANS, but a question mark inside the name
// takes one character: in ?NTER?.ANS the last one takes the 1 of ENTER12.ANS, and the 2 then fails
// against the dot. A trailing .* also matches a name without a dot, so FOO.* takes FOO.
TEST(DosPatternTest, WildcardsIgnoreCase) {
  const PatternCase cases[] = {
      {"ENTER1.ANS", "ENTER*.ANS", true},
      {"enter22.ans", "ENTER*.ANS", true},
      {"ENTER.ANS", "ENTER*.ANS", true},
      {"ENTER1.TXT", "ENTER*.ANS", false},
      {"XENTER1.ANS", "ENTER*.ANS", false},
      {"ENTER1.ANS", "?NTER?.ANS", true},
      {"ENTER12.ANS", "?NTER?.ANS", false},
      {"README", "*.*", true},
      {"a.b.c", "*.*", true},
      {"FOO", "FOO.*", true},
      {"FOOD", "FOO.*", false},
      {"", "*", true},
      {"x", "", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " ~ " + c.pattern);
    EXPECT_EQ(MatchesDosPattern(c.name, c.pattern), c.match);
  }
}

TEST(DosErrorTest, NumbersFromErrno) {
  const std::pair<int, int> cases[] = {{0, 0},      {ENOENT, 2}, {ENOTDIR, 3}, {EMFILE, 4}, {EACCES, 5},  {EPERM, 5},
                                       {EISDIR, 5}, {EBADF, 6},  {ENOMEM, 8},  {EBUSY, 32}, {ENOSPC, 101}};
  for (const auto& [err, dos] : cases) {
    SCOPED_TRACE(err);
    EXPECT_EQ(DosErrorFromErrno(err, true), dos);
  }
  // The second argument tells writing from reading, and EIO gives a different number for each.
  EXPECT_EQ(DosErrorFromErrno(EIO, false), 100) << "read fault";
  EXPECT_EQ(DosErrorFromErrno(EIO, true), 101) << "write fault";
  // 32, which EBUSY gives above, counts as passing; a missing file does not.
  EXPECT_TRUE(IsTransientDosError(32));
  EXPECT_FALSE(IsTransientDosError(2));
}

// The drive letter may be in either case. An unmapped letter and a character that is no letter
// both give an empty string.
TEST_F(DosPathTest, DriveDirectoriesComeFromTheEnvironment) {
  EXPECT_EQ(DriveDirectory('C'), (dir / "drive-c").string());
  EXPECT_EQ(DriveDirectory('c'), (dir / "drive-c").string());
  EXPECT_EQ(DriveDirectory('Q'), "");
  EXPECT_EQ(DriveDirectory('1'), "");
  ::setenv("DUDAZIR_DRIVE_Q", "", 1);
  EXPECT_EQ(DriveDirectory('Q'), "") << "an empty mapping maps nothing";
}

}  // namespace

}  // namespace dudazir
