/*
 * Runs ShowNews from start to end against a fake remote line and checks the bytes the caller
 * receives. The fixture sets up the line, the header screen, the prompt file and the parameters; a
 * test then writes news/moxnews.txt, calls ShowNews and examines line.sent. Paging tests reduce
 * that stream to a short list of tokens with Story, while layout tests look for exact cursor
 * moves, with DrawnAt or plain searches. line.sent keeps growing, so loops over cases clear it
 * before each run. Failure paths run inside ExitCodeOf, which yields the exit code to compare.
 */
#include <fcntl.h>

#include <regex>
#include <string>
#include <vector>

#include "kit/state/kit_state.h"
#include "platform/posix_files.h"
#include "support/test_state.h"
#include "viewer_fixture.h"

namespace moxnews {

namespace {

// What the caller saw, in order: header screens, bulletin lines (their first
// fade step), prompts and the closing title.
std::vector<std::string> Story(const std::string& sent) {
  // Group 1 matches only when a cursor move, with an optional colour change, stands directly
  // before L and digits. The other alternatives leave it unmatched, which is how the loop tells
  // bulletin lines from markers. The minus sign in the class admits negative columns.
  static const std::regex token("HDR|<P>|MOX News Bulletin, 0\\.02|\\x1b\\[[0-9;-]+f(?:\\x1b\\[[0-9;]*m)?(L[0-9]+)");
  std::vector<std::string> out;
  std::string lastLine;
  for (auto it = std::sregex_iterator(sent.begin(), sent.end(), token); it != std::sregex_iterator(); ++it) {
    const std::string text = (*it)[1].matched ? (*it)[1].str() : (*it)[0].str();
    if ((*it)[1].matched) {
      // Four fade steps draw each line; the story names it once.
      if (text == lastLine) continue;
      lastLine = text;
    } else {
      // A header, prompt or title ends the run of repeats, so a line with the same text on the
      // next page is listed again.
      lastLine.clear();
    }
    out.push_back(text == "MOX News Bulletin, 0.02" ? "END" : text == "<P>" ? "P" : text);
  }
  return out;
}

// True when text was drawn at row;col by the first fade step (a colour
// change may stand between the move and the text).
bool DrawnAt(const std::string& sent, int row, int col, const std::string& text) {
  // The text goes into the pattern unescaped, so a caller may pass a regular expression such as
  // \x1b, and any special character in it acts as one.
  const std::regex drawn("\\x1b\\[" + std::to_string(row) + ";" + std::to_string(col) + "f(\\x1b\\[[0-9;]*m)?" + text);
  return std::regex_search(sent, drawn);
}

// Starts each test with an open line, a header screen that sends HDR, and a prompt whose single
// frame is <P>. Enter is typed whenever the sent bytes end in that frame and no input is waiting,
// so pages turn without the test's help.
class ShowNewsTest : public ViewerTest {
 protected:
  void SetUp() override {
    // The base set-up comes first because it installs the clock and resets Viewer; the steps after
    // it build on that state.
    ViewerTest::SetUp();
    OpenRemoteLine();
    UsePromptDir();
    WritePrompt("ENTER1.ANS", "1 N 0 0", {"<P>"});
    WriteFile("news/moxnews.ans", "\x1b[2JHDR\r\n");
    SetParams({"/T=news"});
    AnswerFramesEndingIn("<P>");
  }
};

struct PageCase {
  const char* name;
  std::vector<std::string> bulletin;  // after the three header lines
  std::vector<std::string> story;
};

TEST_F(ShowNewsTest, PagesEndAtBreakLinesAndAtTheLastLine) {
  const PageCase cases[] = {
      {"no break line: one page", {"L1", "L2", "L3"}, {"HDR", "L1", "L2", "L3", "P", "END"}},
      {"two breaks in a row make a page of one empty line",
       {"L1", "~", "~", "L2"},
       {"HDR", "L1", "P", "HDR", "P", "HDR", "L2", "P", "END"}},
      {"a break as the last line: one prompt, no header after it", {"L1", "~"}, {"HDR", "L1", "P", "END"}},
      {"a break first", {"~", "L1"}, {"HDR", "P", "HDR", "L1", "P", "END"}},
      {"text after the break mark is not shown",
       {"L1", "~L9 hidden", "L2"},
       {"HDR", "L1", "P", "HDR", "L2", "P", "END"}},
      {"three header lines only: no prompt", {}, {"HDR", "END"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    line.sent.clear();
    // The three header lines are the top row, the centre column and the step delay: here row 3,
    // column 40, no delay.
    std::string text = Lines({"3", "40", "0"});
    for (const std::string& l : c.bulletin) text += l + "\r\n";
    WriteFile("news/moxnews.txt", text);
    ShowNews();
    EXPECT_EQ(Story(line.sent), c.story);
  }
}

TEST_F(ShowNewsTest, ShortFilesEndAfterTheHeaderScreen) {
  // Ctrl-Z ends the text even with more bytes behind it, so the L1 in the last case must not
  // appear in the story.
  const std::pair<const char*, std::string> cases[] = {
      {"empty file", ""},
      {"one header line", "3"},
      {"header lines without line ends", "3\r\n40\r\n0"},
      {"Ctrl-Z after the header", "3\r\n40\r\n0\r\n\x1aL1\r\n"},
  };
  for (const auto& [name, text] : cases) {
    SCOPED_TRACE(name);
    line.sent.clear();
    WriteFile("news/moxnews.txt", text);
    ShowNews();
    EXPECT_EQ(Story(line.sent), (std::vector<std::string>{"HDR", "END"}));
  }
}

TEST_F(ShowNewsTest, RowsCountFromTheTopRowOnEveryPage) {
  WriteFile("news/moxnews.txt", Lines({"3", "40", "0", "L1", "L22", "~", "L333"}));
  ShowNews();
  const std::string& s = line.sent;
  // The column is the centre less half the length, rounded down: L1 gives 40 - 1 = 39, and L333
  // gives 40 - 2 = 38.
  EXPECT_TRUE(DrawnAt(s, 3, 39, "L1"));
  EXPECT_TRUE(DrawnAt(s, 4, 39, "L22"));    // 40 - 3 div 2
  // The break line has length 0 and so lands on column 40 itself; the pattern asks for another
  // escape sequence right after the move, in place of text.
  EXPECT_TRUE(DrawnAt(s, 5, 40, "\\x1b"));  // the break line, drawn as nothing
  EXPECT_TRUE(DrawnAt(s, 3, 38, "L333"));   // a new page starts at the top row again
  // Every prompt starts at row 24, column 1.
  EXPECT_EQ(Occurrences(s, "\x1b[24;1f"), 2);
  EXPECT_LT(s.rfind("\x1b[24;1f"), s.rfind("<P>"));
}

TEST_F(ShowNewsTest, ClosingTitleAndCredit) {
  WriteFile("news/moxnews.txt", Lines({"3", "40", "0", "L1"}));
  ShowNews();
  const std::string& s = line.sent;
  const std::size_t title = s.find("\x1b[1;33mMOX News Bulletin, 0.02\r\n");
  ASSERT_NE(title, std::string::npos);
  // The reset and the clear are four bytes each, so the pair must begin exactly 8 bytes before the
  // title, with nothing between.
  EXPECT_EQ(s.rfind("\x1b[0m\x1b[2J", title), title - 8) << "the screen is cleared just before";
  EXPECT_NE(s.find("\x1b[0;36m" + std::string(kClosingCredit) + "\r\n", title), std::string::npos);
}

TEST_F(ShowNewsTest, StylesApplyToBulletinLines) {
  SetParams({"/T=news", "/U"});
  WriteFile("news/moxnews.txt", Lines({"3", "40", "0", "L1 quiet news"}));
  ShowNews();
  EXPECT_NE(line.sent.find("L1 QUIET NEWS"), std::string::npos);
  // Lower case must be absent from the whole stream, so a fade step that skipped the style would
  // fail here.
  EXPECT_EQ(line.sent.find("quiet"), std::string::npos);
}

TEST_F(ShowNewsTest, BadBulletinsStillRunToTheClosing) {
  std::string binary;
  // Leaves out CR, LF and Ctrl-Z, which would end the line or the text. The remaining 252 bytes
  // form one line, centred at 40 - 126 = -86.
  for (int b = 1; b < 256; ++b)
    if (b != '\r' && b != '\n' && b != 26) binary += static_cast<char>(b);
  std::string thousands;
  for (int i = 0; i < 3000; ++i) thousands += "row\r\n";
  struct BadCase {
    const char* name;
    std::string text;
    std::string mustSend;
  };
  // Expected moves follow from the header. Words in place of numbers count as 0, so L1 goes to row
  // 0, column 0 - 1 = -1. Forty characters around column 3 start at 3 - 20 = -17. The last of 3000
  // rows from row 3 is 3 + 2999 = 3002.
  const BadCase cases[] = {
      {"header lines that are no numbers", Lines({"top", "middle", "slow", "L1"}), "\x1b[0;-1f"},
      {"a line longer than 255", Lines({"1", "40", "0", std::string(300, 'W')}), std::string(255, 'W')},
      {"a centre that makes the column negative", Lines({"1", "3", "0", std::string(40, 'n')}), "\x1b[1;-17f"},
      {"thousands of lines on one page", Lines({"3", "40", "0"}) + thousands, "\x1b[3002;39f"},
      {"binary bytes", Lines({"1", "40", "0"}) + binary + "\r\n", "\x1b[1;-86f"},
      {"negative step delay", Lines({"1", "40", "-5", "L1"}), "L1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    line.sent.clear();
    WriteFile("news/moxnews.txt", c.text);
    ShowNews();
    EXPECT_NE(line.sent.find(c.mustSend), std::string::npos);
    // Together with the 255 W's required above, this pins the cut: the 300-character line is shown
    // up to its 255th character and no further.
    EXPECT_EQ(line.sent.find(std::string(256, 'W')), std::string::npos);
    EXPECT_NE(line.sent.find("MOX News Bulletin, 0.02"), std::string::npos);
  }
}

struct MissingCase {
  const char* name;
  std::vector<const char*> params;
  std::string message;
};

TEST_F(ShowNewsTest, MissingNewsFileEndsWithCodeOne) {
  // The separator put before the file name follows the path's own style: C:\NEWS gets a backslash,
  // while /nonexistent/ already ends in a slash and gets none.
  const MissingCase cases[] = {
      {"directory without the file", {"/T=empty"}, "empty/moxnews.txt not found!"},
      {"lower-case switch keeps the directory's case", {"/t=NoSuch/Dir"}, "NoSuch/Dir/moxnews.txt not found!"},
      {"the last /T= counts", {"/T=news", "/T=gone"}, "gone/moxnews.txt not found!"},
      {"every /T= is removed", {"/T=gone/T=away"}, "goneaway/moxnews.txt not found!"},
      {"no /T=: the root directory", {"/L"}, "/moxnews.txt not found!"},
      {"the news directory names a file", {"/T=news/moxnews.ans"}, "news/moxnews.ans/moxnews.txt not found!"},
      {"a Linux path with its separator", {"/T=/nonexistent/"}, "/nonexistent/moxnews.txt not found!"},
      {"a DOS path keeps backslashes", {"/T=C:\\NEWS"}, "C:\\NEWS\\moxnews.txt not found!"},
      {"a relative DOS path", {"/T=gone\\news"}, "gone\\news\\moxnews.txt not found!"},
  };
  WriteFile("empty/other.txt", "");
  // This file does exist, so the case with /T=news followed by /T=gone would show a bulletin if
  // the first switch were the one used.
  WriteFile("news/moxnews.txt", Lines({"3", "40", "0", "L1"}));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TestProgram().Params.clear();
    for (const char* p : c.params) TestProgram().Params.emplace_back(p);
    line.sent.clear();
    std::string localBeforeOutput;
    // Replaces the handler that answers prompts, which this path never reaches. LocalText always
    // returns 25 rows, so an empty string means nothing was captured yet, and the snapshot is
    // taken at the first write.
    line.onWrite = [&] {
      if (localBeforeOutput.empty()) localBeforeOutput = LocalText();
    };
    const long long start = timer.ElapsedMs();
    EXPECT_EQ(ExitCodeOf([] { ShowNews(); }), 1);
    // Compares the entire stream, so anything sent besides the clear, the colour and the message
    // fails the case.
    EXPECT_EQ(line.sent, "\x1b[0m\x1b[2J\x1b[1;37m" + c.message);
    EXPECT_GE(timer.ElapsedMs() - start, 4990) << "the message stays five seconds";
    // The directory went to the local screen only, before anything was sent.
    EXPECT_NE(localBeforeOutput.find(std::string(Viewer.NewsDir.view())), std::string::npos);
  }
}

TEST_F(ShowNewsTest, AKeyShortensTheMissingFileWait) {
  SetParams({"/T=gone"});
  // The key is waiting before ShowNews starts, so the wait for the message ends almost at once on
  // the test's clock instead of after five seconds.
  line.Type("x");
  const long long start = timer.ElapsedMs();
  EXPECT_EQ(ExitCodeOf([] { ShowNews(); }), 1);
  EXPECT_LT(timer.ElapsedMs() - start, 100);
}

// Hands out the news file on a descriptor that cannot be read.
class UnreadableNews : public PosixFiles {
 public:
  // Other names go to the real Open, so the header and prompt files stay usable. For the news
  // file, error is 0 and the descriptor is write-only: opening appears to succeed, and the failure
  // comes with the first read.
  FileHandle Open(std::string_view dosPath, OpenMode mode, int& error) override {
    if (dosPath.find("moxnews.txt") == std::string_view::npos) return PosixFiles::Open(dosPath, mode, error);
    error = 0;
    return FileHandle(::open("/dev/null", O_WRONLY | O_CLOEXEC));
  }
};

TEST_F(ShowNewsTest, ReadErrorStopsWithARuntimeError) {
  UnreadableNews unreadable;
  // Works on a copy of the current platform with just the files entry replaced, which keeps the
  // fixture's clock and line in place.
  Platform p = Plat();
  p.files = &unreadable;
  InstallPlatform(p);
  WriteFile("news/moxnews.txt", Lines({"3", "40", "0", "L1"}));
  EXPECT_EQ(ExitCodeOf([] { ShowNews(); }), 6);
  EXPECT_NE(LocalText().find("Runtime error 6"), std::string::npos);
  // The closing title must be absent: a read error stops the run, unlike a malformed bulletin,
  // which still reaches the closing.
  EXPECT_EQ(line.sent.find("MOX News"), std::string::npos);
}

}  // namespace

}  // namespace moxnews
