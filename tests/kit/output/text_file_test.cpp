#include "kit/output/text_file.h"

#include <fcntl.h>

#include <string>
#include <vector>

#include "kit/door/kit_init.h"
#include "kit/screen/cell_model.h"
#include "kit/session/startup.h"
#include "kit/state/kit_state.h"
#include "support/kit_fixture.h"
#include "support/test_state.h"

namespace dudazir {

namespace {

using namespace std::string_literals;

class TextFileTest : public KitTest {
 protected:
  void SetUp() override {
    KitTest::SetUp();
    savedProgramDir_ = TestProgram().Dir;
    TestProgram().Dir.Clear();
    OpenRemoteLine();
    line.writeSizes.clear();
    line.sent.clear();
  }
  void TearDown() override {
    TestProgram().Dir = savedProgramDir_;
    KitTest::TearDown();
  }
  std::string DosDir(const std::string& sub) const { return (dir / sub).string(); }

 private:
  ShortString savedProgramDir_;
};

TEST_F(TextFileTest, TheLastExistingCandidateWins) {
  WriteFile("text/s.ans", "from text path");
  WriteFile("prog/s.ans", "from program dir");
  WriteFile("s.ans", "as given");
  WriteFile("extra/s.ans", "from directory");
  TestState().host.HostFilesLoaded = true;
  TestState().host.Config.SetStr(ConfigRa::text_path, DosDir("text"));
  TestProgram().Dir = (DosDir("prog") + "\\").c_str();

  ShowTextFile("s.ans", DosDir("extra"));
  EXPECT_EQ(line.sent, "from directory");

  line.sent.clear();
  ShowTextFile("s.ans", DosDir("none"));
  EXPECT_EQ(line.sent, "as given");

  std::filesystem::remove(dir / "s.ans");
  line.sent.clear();
  ShowTextFile("s.ans", DosDir("none"));
  EXPECT_EQ(line.sent, "from program dir");

  TestProgram().Dir.Clear();
  line.sent.clear();
  ShowTextFile("S.ANS", DosDir("none"));  // names in any case
  EXPECT_EQ(line.sent, "from text path");

  TestState().host.HostFilesLoaded = false;  // the text path counts only while the records are loaded
  line.sent.clear();
  ShowTextFile("s.ans", DosDir("none"));
  EXPECT_EQ(line.sent, "");
}

TEST_F(TextFileTest, ChunksLineEndsAndTheEndOfTheText) {
  struct FileCase {
    const char* name;
    std::string bytes;
    std::string sent;
    std::vector<std::size_t> chunks;  // what each EmitText sent
  };
  const std::string a400(400, 'a');
  const FileCase cases[] = {
      {"400 characters", a400 + "\r\n", a400 + "\r\n", {170, 170, 60, 2}},
      {"last line without end", "ab\r\ncd", "ab\r\ncd", {2, 2, 2}},
      {"empty lines", "a\r\n\r\nb\r\n", "a\r\n\r\nb\r\n", {1, 2, 2, 1, 2}},
      // An animation overdraws its line with a lone CR: it leaves as it stands.
      {"CR alone ends a line and leaves as it is", "a\rb\r", "a\rb\r", {1, 1, 1, 1}},
      // A lone LF (a file from a system that ends lines so) would step the
      // next line down from where this one ended: it goes as CR LF.
      {"CR, CR LF and LF side by side", "a\r\rb\r\nc\nd\r", "a\r\rb\r\nc\r\nd\r", {1, 1, 1, 1, 2, 1, 2, 1, 1}},
      {"a lone LF goes as CR LF", "a\nb\n", "a\r\nb\r\n", {1, 2, 1, 2}},
      {"LF then CR", "a\n\rb", "a\r\n\rb", {1, 2, 1, 1}},
      {"LF-only long text",
       std::string(200, 'x') + "\n" + "y\n",
       std::string(200, 'x') + "\r\ny\r\n",
       {170, 30, 2, 1, 2}},
      {"Ctrl-Z ends the text", "top\r\n\x1aSAUCE00 record\r\n"s, "top\r\n", {3, 2}},
      {"Ctrl-Z inside a line", "top\x1a\r\nmore"s, "top", {3}},
      {"only Ctrl-Z", "\x1a", "", {}},
      {"empty file", "", "", {}},
      {"NUL bytes", "a\0b\r\n\0"s, "a\0b\r\n\0"s, {3, 2, 1}},
      {"CR LF at the very end, then Ctrl-Z", "x\r\n\x1a", "x\r\n", {1, 2}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFile("t.ans", c.bytes);
    line.sent.clear();
    line.writeSizes.clear();
    ShowTextFile("t.ans", DosDir(""));
    EXPECT_EQ(line.sent, c.sent);
    EXPECT_EQ(line.writeSizes, c.chunks);
  }
}

TEST_F(TextFileTest, ColourCodeAcrossTheChunkBorderIsCompleted) {
  for (std::size_t at : {167u, 168u, 169u, 170u}) {  // "@" as the 168th to 171st character
    SCOPED_TRACE(at);
    ResetKitState();  // the caller's colours as at the start, so the code has something to change
    OpenRemoteLine();
    const std::string text = std::string(at, 'a') + "@X1F" + std::string(50, 'b');
    WriteFile("t.ans", text);
    line.sent.clear();
    // Back to the start-up colours: the last round left 15 on 1, and a code
    // repeating the caller's colours rightly sends nothing.
    LocalScreen.LocalAttr = 0x07;
    TestState().output.CurrentFg = TestState().output.CurrentBg = -1;
    ShowTextFile("t.ans", DosDir(""));
    EXPECT_EQ(line.sent.find("@X"), std::string::npos);
    EXPECT_EQ(line.sent.substr(0, at), std::string(at, 'a'));
    EXPECT_EQ(line.sent[at], '\x1b');
    EXPECT_EQ(line.sent.substr(line.sent.size() - 50), std::string(50, 'b'));
  }
}

TEST_F(TextFileTest, SessionCodeCutByTheBorderIsNotRecognised) {
  TestState().host.HostFilesLoaded = true;
  TestState().host.Record.SetStr(ExitInfo::user_name, "John Smith");
  const std::string text = std::string(165, 'a') + "@USERNAME@ @USERNAME@\r\n";
  WriteFile("t.ans", text);
  ShowTextFile("t.ans", DosDir(""));
  EXPECT_EQ(line.sent, std::string(165, 'a') + "@USERNAME@ John Smith\r\n");
}

// Line ends and chunk borders fall on every position of the read buffer.
TEST_F(TextFileTest, LongFileIsSentWhole) {
  std::string bytes, expected;
  std::vector<std::size_t> chunks;  // a line in pieces of 170, wherever the reads end
  // A fixed seed gives the same lines in each run.
  unsigned seed = 7;
  for (int n = 0; n < 400; ++n) {
    seed = seed * 1103515245u + 12345u;
    // Lengths run from 0 to 419, so a line takes none to three chunks before its line end.
    const std::size_t len = (seed >> 8) % 420;
    std::string lineText;
    // Letters only, so no code or Ctrl-Z can change what is sent.
    for (std::size_t i = 0; i < len; ++i) lineText += static_cast<char>('A' + (i + n) % 26);
    bytes += lineText;
    expected += lineText;
    const bool crOnly = (seed >> 20) % 3 == 0;
    for (std::size_t at = 0; at < len; at += 170) chunks.push_back(std::min<std::size_t>(170, len - at));
    chunks.push_back(crOnly ? 1 : 2);
    bytes += crOnly ? "\r" : "\r\n";
    expected += crOnly ? "\r" : "\r\n";
  }
  ASSERT_GT(bytes.size(), 3u * 8192) << "the text spans several reads";
  WriteFile("big.txt", bytes);
  ShowTextFile("big.txt", DosDir(""));
  EXPECT_EQ(line.sent, expected);
  EXPECT_EQ(line.writeSizes, chunks);
}

// An "@" among a chunk's last three characters takes more of the line, as
// far as it goes, wherever the chunk falls against the reads.
TEST_F(TextFileTest, ChunkEndingInAnAtTakesMoreWhereverTheReadsEnd) {
  std::string bytes, expected;
  std::vector<std::size_t> chunks;
  unsigned seed = 11;
  auto next = [&seed] { return (seed = seed * 1103515245u + 12345u) >> 8; };
  for (int n = 0; n < 600; ++n) {
    const std::size_t len = next() % 520;
    std::string lineText;
    for (std::size_t i = 0; i < len; ++i) lineText += static_cast<char>('a' + (i + n) % 26);
    // "@" (never a code here) just before, at and after each chunk's end.
    for (std::size_t at = 167; at < len; at += 170)
      if (next() % 4 != 0) lineText[at + next() % 4] = '@';
    if (len > 0 && next() % 5 == 0) lineText[len - 1 - next() % std::min<std::size_t>(len, 3)] = '@';
    for (std::size_t at = 0; at < len;) {
      std::size_t size = std::min<std::size_t>(170, len - at);
      for (std::size_t back = 1; back <= 3 && back <= size; ++back)
        if (lineText[at + size - back] == '@') {
          size = std::min(size + 4 - back, len - at);
          break;
        }
      chunks.push_back(size);
      at += size;
    }
    bytes += lineText + "\r\n";
    expected += lineText + "\r\n";
    chunks.push_back(2);
  }
  ASSERT_GT(bytes.size(), 16u * 4096) << "the text spans many reads";
  WriteFile("at.txt", bytes);
  ShowTextFile("at.txt", DosDir(""));
  EXPECT_EQ(line.sent, expected);
  EXPECT_EQ(line.writeSizes, chunks);
}

TEST_F(TextFileTest, OpeningRetriesOnlyWhatMayPass) {
  WriteFile("t.ans", "shown");

  files.On("t.ans") = {.error = 32, .times = 3};  // held by another node for a moment
  ShowTextFile("t.ans", DosDir(""));
  EXPECT_EQ(line.sent, "shown");
  EXPECT_EQ(clock.waits, 3);

  line.sent.clear();
  clock.waits = 0;
  // The limit is 5000 attempts, and the last one is not followed by a wait, hence 4999.
  files.On("t.ans") = {.error = 32, .times = 5000};  // held for good
  ShowTextFile("t.ans", DosDir(""));
  EXPECT_EQ(line.sent, "");
  EXPECT_EQ(files.Find("t.ans")->attempts, 5000);
  EXPECT_EQ(clock.waits, 4999);

  clock.waits = 0;
  files.On("t.ans") = {.error = 5, .times = 5000};  // no access: trying again cannot help
  ShowTextFile("t.ans", DosDir(""));
  EXPECT_EQ(files.Find("t.ans")->attempts, 1);
  EXPECT_EQ(clock.waits, 0);
}

TEST_F(TextFileTest, DirectoryInPlaceOfTheFileFailsAtOnce) {
  std::filesystem::create_directories(dir / "d.ans");
  ShowTextFile("d.ans", DosDir(""));
  EXPECT_EQ(line.sent, "");
  // A directory is not retried as a locked file would be.
  EXPECT_EQ(clock.waits, 0);
  FileHandle f;
  EXPECT_FALSE(OpenTextRetry(DosDir("d.ans"), f));
  EXPECT_FALSE(OpenTextRetry(DosDir("missing.ans"), f));
}

TEST_F(TextFileTest, ReadErrorIsARunTimeError) {
  WriteFile("t.ans", "text");
  files.On("t.ans").readError = 5;
  // The file opens but reading fails, and that ends the program with the error number as exit
  // code; a file that cannot be opened is just not shown.
  EXPECT_EQ(ExitCodeOf([&] { ShowTextFile("t.ans", DosDir("")); }), 5);
  EXPECT_EQ(line.sent, "");
}

TEST_F(TextFileTest, OverlongPathIsNotCut) {
  // A joined path past 255 characters names nothing rather than some other file.
  WriteFile("t.ans", "as given");
  // Repeated slashes still name the same directory under POSIX. The joined path is longer than 255
  // characters, so cutting it there would lose the file name and leave a directory.
  const std::string longDir = DosDir("") + std::string(260, '/');
  ShowTextFile("t.ans", longDir);
  EXPECT_EQ(line.sent, "as given");  // a cut path would have named the directory
  std::filesystem::remove(dir / "t.ans");
  line.sent.clear();
  ShowTextFile("t.ans", longDir);
  EXPECT_EQ(line.sent, "");
}

// The door learns whether the file was shown; the sysop learns why not (on
// standard error of a node with no terminal, and in the host's log), once
// while the same file goes on missing, not at every page of a door.
TEST_F(TextFileTest, AMissingFileIsReportedToTheDoorAndOnceToTheSysop) {
  terminal.headless = true;
  TestState().host.HostFilesLoaded = true;
  TestState().host.Config.SetStr(ConfigRa::log_file, DosDir("host.log"));
  WriteFile("host.log", "");

  EXPECT_FALSE(ShowTextFile("menu.ans", DosDir("")));
  EXPECT_FALSE(ShowTextFile("menu.ans", DosDir("")));
  EXPECT_EQ(line.sent, "");
  ASSERT_EQ(terminal.notices.size(), 1u);
  EXPECT_EQ(terminal.notices[0], "menu.ans: no such screen file");
  EXPECT_NE(ReadFile("host.log").find("RA00 menu.ans: no such screen file\r\n"), std::string::npos);

  WriteFile("menu.ans", "there");
  EXPECT_TRUE(ShowTextFile("menu.ans", DosDir("")));
  EXPECT_EQ(line.sent, "there");
  std::filesystem::remove(dir / "menu.ans");
  EXPECT_FALSE(ShowTextFile("menu.ans", DosDir("")));
  EXPECT_EQ(terminal.notices.size(), 2u) << "missing again after it was shown: told again";

  WriteFile("held.ans", "x");
  files.On("held.ans") = {.error = 32, .times = 5000};
  EXPECT_FALSE(ShowTextFile("held.ans", DosDir("")));
  ASSERT_EQ(terminal.notices.size(), 3u);
  EXPECT_NE(terminal.notices[2].find("held.ans: the screen file cannot be opened"), std::string::npos);
}

}  // namespace

}  // namespace dudazir
