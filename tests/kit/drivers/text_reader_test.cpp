#include "kit/drivers/text_reader.h"

#include <fcntl.h>
#include <unistd.h>

#include <csignal>
#include <functional>
#include <string>
#include <vector>

#include "kit/door/kit_init.h"
#include "kit/drivers/dos_services.h"
#include "kit/screen/cell_model.h"
#include "kit/session/startup.h"
#include "kit/state/kit_state.h"
#include "platform/signals.h"
#include "support/kit_fixture.h"
#include "support/test_state.h"

namespace dudazir {

namespace {

class TextReaderTest : public KitTest {
 protected:
  TextReader Open(const std::string& bytes) {
    WriteFile("t.txt", bytes);
    int error = 0;
    FileHandle h = files.Open("t.txt", OpenMode::kRead, error);
    EXPECT_TRUE(h.IsOpen());
    return TextReader(std::move(h));
  }
  static std::string LocalText() {
    std::string out;
    for (const Cell& c : LocalScreen.Cells()) out += static_cast<char>(c.ch);
    return out;
  }
  std::vector<std::string> AllLines(const std::string& bytes) {
    TextReader r = Open(bytes);
    std::vector<std::string> out;
    while (!r.AtEnd()) out.push_back(r.ReadLine().str());
    return out;
  }
};

struct LinesCase {
  const char* name;
  std::string bytes;
  std::vector<std::string> lines;
};

TEST_F(TextReaderTest, LineEndsCtrlZAndTheCut) {
  const std::string longLine(300, 'x');
  const LinesCase cases[] = {
      {"empty file", "", {}},
      {"CR LF lines", "a\r\nb\r\n", {"a", "b"}},
      {"last line without an end", "a\r\nb", {"a", "b"}},
      {"LF only", "a\nb\n", {"a", "b"}},
      {"lone CR", "a\rb", {"a", "b"}},
      {"empty lines kept", "\r\n\r\nz\r\n", {"", "", "z"}},
      {"Ctrl-Z ends the file",
       "a\r\nb\x1a"
       "c\r\nd\r\n",
       {"a", "b"}},
      {"Ctrl-Z at a line start", "a\r\n\x1a\r\nb\r\n", {"a"}},
      {"a long line keeps its first 255", longLine + "\r\nnext\r\n", {std::string(255, 'x'), "next"}},
      {"binary bytes pass", std::string("\x00\x01\xff\x1b[1m", 7) + "\r\n", {std::string("\x00\x01\xff\x1b[1m", 7)}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(AllLines(c.bytes), c.lines);
  }
}

TEST_F(TextReaderTest, ReadingPastTheEndGivesEmptyLinesAndCtrlZ) {
  TextReader r = Open("one");
  EXPECT_EQ(r.ReadLine(), "one");
  EXPECT_TRUE(r.AtEnd());
  EXPECT_EQ(r.ReadLine(), "");
  EXPECT_EQ(r.ReadChar(), TextReader::kEndOfFile);
  EXPECT_EQ(r.ReadNumber(), 0);
}

TEST_F(TextReaderTest, NumberItemsSkipBlanksAndLineEnds) {
  TextReader r = Open(" \t12 -3\r\n\r\n  $1F 4x 7 99999999999 5");
  EXPECT_EQ(r.ReadNumber(), 12);
  EXPECT_EQ(r.ReadNumber(), -3);
  EXPECT_EQ(r.ReadNumber(), 31);  // across two line ends
  EXPECT_EQ(r.ReadNumber(), 0);   // "4x" is no number: 0, and it is used up
  EXPECT_EQ(r.ReadNumber(), 7);
  EXPECT_EQ(r.ReadNumber(), 0);  // out of range
  EXPECT_EQ(r.ReadNumber(), 5);
  EXPECT_EQ(r.ReadNumber(), 0);  // at the end
}

TEST_F(TextReaderTest, SkipsStopBeforeTheLineEnd) {
  TextReader r = Open("ab cd\r\nef\r\n");
  r.SkipPastBlank();
  EXPECT_EQ(r.ReadChar(), 'c');
  r.SkipPastBlank();  // no blank left: stops at the line end
  EXPECT_EQ(r.ReadChar(), '\r');
  EXPECT_EQ(r.ReadChar(), '\n');
  r.SkipToLineEnd();
  EXPECT_EQ(r.ReadLine(), "");
  EXPECT_EQ(r.ReadLine(), "");
  EXPECT_TRUE(r.AtEnd());
}

TEST_F(TextReaderTest, AFailedReadIsARuntimeError) {
  WriteFile("t.txt", "abc\r\n");
  // A descriptor that cannot be read stands for a failing disk.
  TextReader r(FileHandle(::open((dir / "t.txt").c_str(), O_WRONLY | O_CLOEXEC)));
  EXPECT_EQ(ExitCodeOf([&] { r.AtEnd(); }), 6);
  EXPECT_NE(LocalText().find("Runtime error 6"), std::string::npos);
}

}  // namespace

namespace {

// A file that never ends (a run of NULs or blanks with no line end, as a
// damaged or sparse file reads): every kind of read stops at the reader's
// limit with the error of a failed read, instead of spinning.
TEST_F(TextReaderTest, AFileThatNeverEndsStopsAtTheLimit) {
  struct Case {
    const char* name;
    char byte;
    std::function<void(TextReader&)> read;
  };
  const Case cases[] = {
      {"a line of NULs", '\0', [](TextReader& r) { r.ReadLine(); }},
      {"a number item after endless blanks", ' ', [](TextReader& r) { r.ReadNumber(); }},
      {"skipping to the end of an endless line", 'x', [](TextReader& r) { r.SkipToLineEnd(); }},
      {"skipping to a blank that never comes", 'x', [](TextReader& r) { r.SkipPastBlank(); }},
      {"lines of the screen reader", 'x',
       [](TextReader& r) {
         while (!r.AtEnd()) {
           ShortString s;
           r.TakeLine(s, 170);
         }
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFile("endless.txt", "");
    files.On("endless.txt").endless = static_cast<unsigned char>(c.byte);
    int error = 0;
    TextReader r(files.Open("endless.txt", OpenMode::kRead, error), TextReader::OnError::kRuntimeError, 1 << 20);
    EXPECT_EQ(ExitCodeOf([&] { c.read(r); }), DosError::kDiskReadError);
  }
  // A reader of a file that is only looked at takes the limit for the end.
  int error = 0;
  TextReader looked(files.Open("endless.txt", OpenMode::kRead, error), TextReader::OnError::kEndOfText, 1 << 20);
  EXPECT_EQ(ExitCodeOf([&] { looked.ReadLine(); }), -1);
  EXPECT_TRUE(looked.AtEnd());
}

// While a long stretch is read the watch runs: a stop signal or a hang-up
// ends the session there, by its own path (exit code 0), not by the limit.
TEST_F(TextReaderTest, TheWatchRunsWhileAnEndlessFileIsRead) {
  struct sigaction savedTerm {
  }, savedHup{};
  sigaction(SIGTERM, nullptr, &savedTerm);
  sigaction(SIGHUP, nullptr, &savedHup);
  InstallSignalHandlers();
  for (const bool bySignal : {true, false}) {
    SCOPED_TRACE(bySignal ? "a stop signal" : "the caller hangs up");
    ResetKitState();
    ClearPendingSignals();
    OpenRemoteLine();
    TestState().host.HostFilesLoaded = true;
    WriteFile("endless.txt", "");
    files.On("endless.txt").endless = 0;
    int error = 0;
    TextReader r(files.Open("endless.txt", OpenMode::kRead, error));
    if (bySignal) {
      ASSERT_EQ(std::raise(SIGTERM), 0);
    } else {
      line.carrier = false;
    }
    EXPECT_EQ(ExitCodeOf([&] { r.ReadLine(); }), 0);
    EXPECT_NE(LocalText().find("Carrier Lost"), std::string::npos);
    line.carrier = true;
  }
  ClearPendingSignals();
  sigaction(SIGTERM, &savedTerm, nullptr);
  sigaction(SIGHUP, &savedHup, nullptr);
}

// A retried open gives up at once on a stop signal, so that the door's end
// is not held back by a file another program keeps locked.
TEST_F(TextReaderTest, ARetriedOpenEndsOnAStopSignal) {
  struct sigaction saved {};
  sigaction(SIGTERM, nullptr, &saved);
  InstallSignalHandlers();
  ClearPendingSignals();
  WriteFile("held.ans", "x");
  files.Lock("held.ans");
  int error = 0;
  EXPECT_FALSE(OpenRetrying("held.ans", OpenMode::kRead, 5000, RetryPause::kPause, error).IsOpen());
  EXPECT_EQ(files.Find("held.ans")->attempts, 5000);
  files.Find("held.ans")->attempts = 0;
  ASSERT_EQ(std::raise(SIGTERM), 0);
  EXPECT_FALSE(OpenRetrying("held.ans", OpenMode::kRead, 5000, RetryPause::kPause, error).IsOpen());
  EXPECT_EQ(files.Find("held.ans")->attempts, 1);
  EXPECT_EQ(error, DosError::kSharingViolation);
  ClearPendingSignals();
  sigaction(SIGTERM, &saved, nullptr);
}

}  // namespace

}  // namespace dudazir
