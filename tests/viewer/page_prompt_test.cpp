/*
 * Plays the animated page prompt against a simulated caller's line and checks what the caller
 * receives. A test writes a prompt file, hooks the line's onWrite so that keys arrive after a
 * chosen frame, and then calls PagePrompt, which returns on Enter or exits when the carrier is
 * lost. The hook must be in place before that call, because the call blocks until a key or the
 * timer ends it. Other tests call LoadPrompts directly and read the loaded header and frames from
 * the shared Viewer.
 */
#include <algorithm>
#include <functional>
#include <regex>
#include <string>
#include <vector>

#include "kit/state/kit_state.h"
#include "platform/posix_files.h"
#include "support/test_state.h"
#include "viewer_fixture.h"

namespace moxnews {

namespace {

// Frames are named "<n>" so that the caller's bytes show the play order.
std::vector<int> FramesShown(const std::string& sent) {
  // Static, so that the pattern is built once although the hooks rescan the whole output at each
  // write. Only numbered frames match; a text such as "<found>" is not counted.
  static const std::regex frame("<([0-9]+)>");
  std::vector<int> out;
  for (auto it = std::sregex_iterator(sent.begin(), sent.end(), frame); it != std::sregex_iterator(); ++it)
    out.push_back(std::stoi((*it)[1]));
  return out;
}

// Both ends are included: 7 to 8 gives "<7>" and "<8>".
std::vector<std::string> NamedFrames(int from, int to) {
  std::vector<std::string> frames;
  for (int i = from; i <= to; ++i) frames.push_back("<" + std::to_string(i) + ">");
  return frames;
}

// Gives each test an open caller's line and a prompt directory. The base set-up runs first, since
// the two steps after it build on the fixture.
class PagePromptTest : public ViewerTest {
 protected:
  void SetUp() override {
    ViewerTest::SetUp();
    OpenRemoteLine();
    UsePromptDir();
  }
  // Calls f on the caller's line after every frame the prompt sends; f gets
  // the frames shown so far.
  void OnFrame(std::function<void(const std::vector<int>&)> f) {
    // The counter lives inside the mutable lambda, so it survives from write to write and starts
    // at 0 with each OnFrame call. Writes that complete no frame are passed over. A write that
    // completed several would call f once with the higher count, so a test waiting for an exact
    // count relies on frames being sent one by one.
    line.onWrite = [this, f, seen = std::size_t{0}]() mutable {
      const std::vector<int> frames = FramesShown(line.sent);
      if (frames.size() == seen) return;
      seen = frames.size();
      f(frames);
    };
  }
  // Answers with Enter once `count` frames have been shown.
  void EnterAfterFrames(std::size_t count) {
    OnFrame([this, count](const std::vector<int>& frames) {
      // The exact comparison types Enter once. If the prompt played on regardless, the extra
      // frames would show up in the output.
      if (frames.size() == count) line.Type("\r");
    });
  }
};

// The length of expected also decides when Enter is typed, so a row must list all the frames up to
// the end of the prompt.
struct OrderCase {
  const char* name;
  std::string header;
  int frames;
  std::vector<int> expected;
};

TEST_F(PagePromptTest, PlayOrders) {
  // With Y, three frames run 1 2 3, then back 2 1, then forward from 1 again: the last frame
  // appears once at its turn, the first twice. The smaller of the announced and the stored count
  // wins, so "5 Y" over three frames turns at 3, and "2 N" over four restarts after 2.
  const OrderCase cases[] = {
      {"loop flag Y plays back and shows frame 1 twice", "3 Y 0 0", 3, {1, 2, 3, 2, 1, 1, 2, 3, 2, 1, 1, 2}},
      {"any other flag restarts", "3 N 0 0", 3, {1, 2, 3, 1, 2, 3, 1, 2, 3, 1}},
      {"lower-case y is not Y", "3 y 0 0", 3, {1, 2, 3, 1, 2, 3}},
      {"two frames back and forth", "2 Y 0 0", 2, {1, 2, 1, 1, 2, 1, 1}},
      {"one frame with Y repeats it", "1 Y 0 0", 1, {1, 1, 1, 1, 1}},
      {"fewer frames in the file than announced", "5 Y 0 0", 3, {1, 2, 3, 2, 1, 1, 2, 3}},
      {"more frames in the file than announced", "2 N 0 0", 4, {1, 2, 1, 2, 1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The frame count is taken from all bytes sent, so output left from the previous row would
    // bring Enter too early.
    line.sent.clear();
    WritePrompt("ENTER1.ANS", c.header, NamedFrames(1, c.frames));
    EnterAfterFrames(c.expected.size());
    PagePrompt();
    EXPECT_EQ(FramesShown(line.sent), c.expected);
    EXPECT_TRUE(Viewer.PromptFrames.empty()) << "the frame room is released";
  }
}

TEST_F(PagePromptTest, HeaderIsFollowedByWhiteAndAClearedLine) {
  WritePrompt("ENTER1.ANS", "2 N 0 0", NamedFrames(1, 2));
  EnterAfterFrames(2);
  PagePrompt();
  // ESC [K erases from the cursor to the end of the line, so the carriage return has to come first
  // for the whole line to be cleared.
  const std::size_t cleared = line.sent.find("\r\x1b[K");
  ASSERT_NE(cleared, std::string::npos);
  EXPECT_LT(cleared, line.sent.find("<1>"));
  EXPECT_NE(line.sent.find("\x1b[1;37"), std::string::npos) << "the @X0F code makes it bright white";
}

TEST_F(PagePromptTest, ColumnMovesRightBeforeEachFrame) {
  struct ColumnCase {
    const char* name;
    const char* header;
    std::string firstFrame;
  };
  // ESC [nC moves right by n from where the cursor stands. The carriage return before it makes n
  // count from the left edge; without it the frames would drift across the screen.
  const ColumnCase cases[] = {
      {"column 20", "1 N 0 20", "\r\x1b[20C<1>"},        {"column 2", "1 N 0 2", "\r\x1b[2C<1>"},
      {"column 1: no move", "1 N 0 1", "\r<1>"},         {"column 0: no move", "1 N 0 0", "\r<1>"},
      {"negative column: no move", "1 N 0 -5", "\r<1>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    line.sent.clear();
    WritePrompt("ENTER1.ANS", c.header, NamedFrames(1, 1));
    // Two frames are needed, since the check below looks for a second occurrence.
    EnterAfterFrames(2);
    PagePrompt();
    const std::size_t at = line.sent.find(c.firstFrame);
    ASSERT_NE(at, std::string::npos);
    EXPECT_NE(line.sent.find(c.firstFrame, at + 1), std::string::npos) << "every frame, not only the first";
  }
}

TEST_F(PagePromptTest, SpeedSetsTheFramePause) {
  struct SpeedCase {
    const char* name;
    const char* header;
    long long pauseMs;
  };
  // The pause is one more than the header's speed, times 5 hundredths of a second: speed 3 gives 4
  // * 5 = 20 hundredths, or 200 ms. Speed 0 therefore still pauses.
  const SpeedCase cases[] = {
      {"speed 0: 5 hundredths", "2 N 0 0", 50},
      {"speed 3: 20 hundredths", "2 N 3 0", 200},
      {"negative speed is taken as 0", "2 N -7 0", 50},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    line.sent.clear();
    WritePrompt("ENTER1.ANS", c.header, NamedFrames(1, 2));
    std::vector<long long> at;
    OnFrame([&](const std::vector<int>& frames) {
      // Four moments give three gaps to measure; Enter at the fourth frame ends the run.
      at.push_back(timer.ElapsedMs());
      if (frames.size() == 4) line.Type("\r");
    });
    PagePrompt();
    ASSERT_EQ(at.size(), 4u);
    for (std::size_t i = 1; i < at.size(); ++i) {
      EXPECT_GE(at[i] - at[i - 1], c.pauseMs - 10);  // the clock counts whole hundredths
      EXPECT_LT(at[i] - at[i - 1], c.pauseMs + 30);
    }
  }
}

TEST_F(PagePromptTest, DelLoadsAnotherPromptAndStartsItFromFrameOne) {
  struct DelCase {
    const char* name;
    bool fromSysop;
    int byte;
  };
  // The caller's byte 127 reaches the prompt as the Del key (339); the
  // sysop's DEL byte stays 127. (The sysop's Del key is a whole session's
  // matter: see the end-to-end tests.)
  const DelCase cases[] = {
      {"caller's DEL byte", false, 127},
      {"sysop's DEL byte", true, 127},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    line.sent.clear();
    WritePrompt("ENTER1.ANS", "3 N 0 0", NamedFrames(1, 3));
    OnFrame([&](const std::vector<int>& frames) {
      if (frames.size() == 2) {
        // The directory now holds another animation; DEL must read it afresh.
        WritePrompt("ENTER1.ANS", "2 Y 0 0", NamedFrames(7, 8));
        // The two sides have separate inputs: the sysop's key enters at the terminal, the caller's
        // on the line.
        if (c.fromSysop)
          terminal.Press(c.byte);
        else
          line.Type(std::string(1, static_cast<char>(c.byte)));
      }
      if (frames.size() == 7) line.Type("\r");
    });
    PagePrompt();
    // Frames 1 and 2 belong to the old file. The new one starts at its own first frame rather than
    // at the old position, and its Y flag gives 7 8 7 7 8, which makes seven frames in all.
    EXPECT_EQ(FramesShown(line.sent), (std::vector<int>{1, 2, 7, 8, 7, 7, 8}));
  }
}

TEST_F(PagePromptTest, OtherKeysAreIgnored) {
  WritePrompt("ENTER1.ANS", "3 N 0 0", NamedFrames(1, 3));
  OnFrame([&](const std::vector<int>& frames) {
    if (frames.size() == 2) line.Type("x");
    if (frames.size() == 3) line.Type(" ");
    if (frames.size() == 4) terminal.Press('q');
    if (frames.size() == 6) line.Type("\r");
  });
  PagePrompt();
  // An unbroken order shows that the keys neither skipped a frame nor restarted the animation.
  EXPECT_EQ(FramesShown(line.sent), (std::vector<int>{1, 2, 3, 1, 2, 3}));
  // Ignored keys are still taken off the line, so they do not reach whatever reads input next.
  EXPECT_TRUE(line.input.empty());
}

// A flood of keys at the prompt is not turned into a frame per key: the
// output stays about what the frames' pauses allow, whatever the caller
// sends, and Enter after the flood still ends the prompt at once.
TEST_F(PagePromptTest, AFloodOfTypeaheadCostsNoFramePerKey) {
  // The frame has no number in it; it is recognised by its 40 letters at the end of the output.
  const std::string frame(40, 'f');
  WritePrompt("ENTER1.ANS", "1 N 0 0", {frame});
  for (const char key : {'x', '\x7f'}) {
    SCOPED_TRACE(key == 'x' ? "letters" : "DEL");
    line.sent.clear();
    const std::string flood(20000, key);
    line.Type(flood);
    OnFrame([](const std::vector<int>&) {});
    int frames = 0;
    // The size test must stand first, because the start position of the comparison would otherwise
    // wrap below zero. The frame counter comes last in the condition, so it rises only when the
    // output ends in a complete frame.
    line.onWrite = [&] {
      if (line.sent.size() >= frame.size() &&
          line.sent.compare(line.sent.size() - frame.size(), frame.size(), frame) == 0 && ++frames == 3)
        line.Type("\r");
    };
    const long long before = timer.ElapsedMs();
    PagePrompt();
    // The limit is 20000 / 10 = 2000 bytes. Three frames hold 120 letters, while a frame for each
    // key would send 800000.
    EXPECT_LT(line.sent.size(), flood.size() / 10) << "output grew with the typeahead";
    EXPECT_LE(frames, 3);
    EXPECT_LE(timer.ElapsedMs() - before, 1000);
  }
  // Ordinary typing: Enter alone ends the prompt at its first pause.
  line.sent.clear();
  // The hook refers to a counter inside the loop that no longer exists, so it must go before
  // anything more is sent.
  line.onWrite = nullptr;
  line.Type("\r");
  PagePrompt();
  // Enter was already waiting before the prompt began, yet the frame is still drawn exactly once.
  EXPECT_EQ(std::count(line.sent.begin(), line.sent.end(), 'f'), static_cast<long>(frame.size()));
}

TEST_F(PagePromptTest, LostCarrierEndsThePrompt) {
  WritePrompt("ENTER1.ANS", "3 N 0 0", NamedFrames(1, 3));
  OnFrame([&](const std::vector<int>& frames) {
    if (frames.size() == 3) TestState().input.CarrierLost = true;
  });
  // PagePrompt does not return when the carrier is gone but ends the program, so the call is
  // wrapped to catch the exit code.
  EXPECT_EQ(ExitCodeOf([] { PagePrompt(); }), -1);
  EXPECT_EQ(FramesShown(line.sent).size(), 3u);
}

TEST_F(PagePromptTest, NoPromptShowsTheNoticeThenWaitsQuietlyForEnter) {
  struct MissingCase {
    const char* name;
    const char* prompts;  // null: unset
  };
  const MissingCase cases[] = {
      {"PROMPTS unset", nullptr},
      {"PROMPTS names no directory", "/no/such/dir/"},
      {"PROMPTS names a file", "prompts/ENTER1.ANS"},
      {"only a directory matches", "dirs/"},
  };
  // Writing a file below it makes ENTER1.ANS a directory: the name fits the pattern, but there is
  // nothing to play.
  WriteFile("dirs/ENTER1.ANS/x", "");
  WritePrompt("ENTER1.ANS", "1 N 0 0", {"<1>"});  // in prompts/, which no case names as it must be named
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The environment outlives a row, so each one sets or removes the variable itself.
    if (c.prompts)
      ::setenv("PROMPTS", c.prompts, 1);
    else
      ::unsetenv("PROMPTS");
    line.sent.clear();
    std::size_t noticeEnd = std::string::npos;
    // Keeps the output length at the write that completes the notice. Anything sent later makes
    // the final length larger and fails the check below.
    line.onWrite = [&] {
      if (noticeEnd == std::string::npos && line.sent.find("No prompts found!") != std::string::npos)
        noticeEnd = line.sent.size();
    };
    // Both keys are scheduled before the call, which blocks. The wait has to outlast the letter at
    // 5 seconds and end with Enter at 8.
    timer.After(5000, [this] { line.Type("x"); });  // ignored
    timer.After(8000, [this] { line.Type("\r"); });
    const long long start = timer.ElapsedMs();
    PagePrompt();
    EXPECT_GE(timer.ElapsedMs() - start, 8000);
    ASSERT_NE(noticeEnd, std::string::npos);
    EXPECT_EQ(line.sent.size(), noticeEnd) << "nothing sent after the notice while waiting";
    EXPECT_NE(line.sent.find("\x1b[2J"), std::string::npos) << "the screen is cleared first";
  }
}

// The sysop may give the directory with or without its separator.
TEST_F(PagePromptTest, PromptsIsTheDirectoryWithOrWithoutItsSeparator) {
  WritePrompt("ENTER1.ANS", "1 N 0 0", {"<found>"});
  const std::string absolute = (dir / "prompts").string();
  const std::pair<const char*, std::string> cases[] = {
      {"relative, with /", "prompts/"}, {"relative, without", "prompts"},   {"absolute, with /", absolute + "/"},
      {"absolute, without", absolute},  {"DOS form, with \\", "prompts\\"}, {"absolute, twice /", absolute + "//"},
  };
  for (const auto& [name, value] : cases) {
    SCOPED_TRACE(name);
    ::setenv("PROMPTS", value.c_str(), 1);
    // Emptied for each row, so that a frame loaded earlier cannot pass for this row's result.
    Viewer = {};
    LoadPrompts("ENTER*.ANS");
    EXPECT_FALSE(Viewer.PromptMissing);
    ASSERT_EQ(Viewer.FrameCount, 1);
    EXPECT_EQ(Viewer.PromptFrames[0], "<found>");
  }
}

TEST_F(PagePromptTest, UnsetPromptsLooksInTheCurrentDirectory) {
  ::unsetenv("PROMPTS");
  WriteFile("ENTERX.ANS", "1 N 0 0\r\nhere\r\n");
  LoadPrompts("ENTER*.ANS");
  EXPECT_FALSE(Viewer.PromptMissing);
  ASSERT_EQ(Viewer.FrameCount, 1);
  EXPECT_EQ(Viewer.PromptFrames[0], "here");
}

TEST_F(PagePromptTest, DelAfterNoPromptTriesAgain) {
  ::setenv("PROMPTS", (dir / "later/").c_str(), 1);
  line.onWrite = [&] {
    // The prompt file appears only after the notice, and DEL then asks for another search.
    // Checking that the file does not exist yet keeps this step from running twice.
    if (line.sent.find("No prompts found!") != std::string::npos && line.sent.find("<1>") == std::string::npos &&
        line.input.empty() && !FileExists("later/ENTER1.ANS")) {
      WriteFile("later/ENTER1.ANS", "2 N 0 0\r\n<1>\r\n<2>\r\n");
      line.Type("\x7f");
    }
    // The empty input check stops a second Enter from being queued when more is written before the
    // first is read.
    if (FramesShown(line.sent).size() == 3 && line.input.empty()) line.Type("\r");
  };
  PagePrompt();
  EXPECT_EQ(FramesShown(line.sent), (std::vector<int>{1, 2, 1}));
}

TEST_F(PagePromptTest, LostCarrierEndsThePromptWithoutAFile) {
  ::unsetenv("PROMPTS");
  // No key is ever typed here, so the carrier loss at 3 seconds is what ends the wait.
  timer.After(3000, [] { TestState().input.CarrierLost = true; });
  EXPECT_EQ(ExitCodeOf([] { PagePrompt(); }), -1);
}

// The speed here is the stored value, one above the number in the header, so "4" is expected as 5.
struct LoadCase {
  const char* name;
  std::string text;
  std::int32_t frameCount;
  char loopFlag;
  std::int32_t speed, column;
  std::vector<std::string> firstFrames;
};

TEST_F(PagePromptTest, HeaderAndFramesAsLoaded) {
  std::string many = "600 N 0 0\r\n";
  for (int i = 1; i <= 600; ++i) many += "<" + std::to_string(i) + ">\r\n";
  const std::string longFrame(300, '#');
  // The header is read as count, loop flag, speed and column. One character after the count is
  // skipped and the next is the flag: "abc def" gives count 0 and flag 'd', while after "<1>" the
  // carriage return is skipped and the line feed becomes the flag. In "3 Y" followed by 7 and 8,
  // those lines supply speed 7, stored as 8, and column 8. Missing frames lower the count, as with
  // Ctrl-Z, where 3 becomes 1.
  const LoadCase cases[] = {
      {"full header", "3 Yes 4 12\r\na\r\nb\r\nc\r\n", 3, 'Y', 5, 12, {"a", "b", "c"}},
      {"the skipped text may be long", "2 Nonsense-words-here 9 3\r\na\r\nb\r\n", 2, 'N', 10, 3, {"a", "b"}},
      {"only the blank after the flag", "2 Y 1 2\r\na\r\nb\r\n", 2, 'Y', 2, 2, {"a", "b"}},
      {"at most 500 frames", many, 500, 'N', 1, 0, {"<1>", "<2>"}},
      {"frame count 0", "0 Y 0 0\r\na\r\n", 0, 'Y', 1, 0, {}},
      {"negative frame count", "-4 Y 0 0\r\na\r\n", 0, 'Y', 1, 0, {}},
      {"no header: the first frame's words are read as its items", "<1>\r\n<2>\r\n<3>\r\n<4>\r\n", 0, '\n', 1, 0, {}},
      {"no numbers at all", "abc def\r\n<1>\r\n<2>\r\n<3>\r\n", 0, 'd', 1, 0, {}},
      // Number items skip line ends, so missing ones come from the next lines.
      {"header stops after the flag", "3 Y\r\n7\r\n8\r\nf1\r\nf2\r\nf3\r\n", 3, 'Y', 8, 8, {"f1", "f2", "f3"}},
      {"empty file", "", 0, '\x1a', 1, 0, {}},
      {"long frames are cut", "1 N 0 0\r\n" + longFrame + "\r\n", 1, 'N', 1, 0, {std::string(255, '#')}},
      {"Ctrl-Z ends the frames",
       "3 N 0 0\r\na\r\n\x1a"
       "b\r\n",
       1,
       'N',
       1,
       0,
       {"a"}},
      {"LF-only lines", "2 N 2 5\na\nb\n", 2, 'N', 3, 5, {"a", "b"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFile("prompts/ENTER1.ANS", c.text);
    LoadPrompts("ENTER*.ANS");
    EXPECT_FALSE(Viewer.PromptMissing);
    EXPECT_EQ(Viewer.FrameCount, c.frameCount);
    EXPECT_EQ(Viewer.LoopFlag, c.loopFlag);
    EXPECT_EQ(Viewer.PromptSpeed, c.speed);
    EXPECT_EQ(Viewer.PromptColumn, c.column);
    // Loading also puts the play position back to the start, whatever the row before left there.
    EXPECT_EQ(Viewer.FrameIndex, 0);
    EXPECT_TRUE(Viewer.PlayForward);
    for (std::size_t i = 0; i < c.firstFrames.size(); ++i) EXPECT_EQ(Viewer.PromptFrames[i], c.firstFrames[i]);
  }
}

TEST_F(PagePromptTest, EmptyFramesStillStepAndEndOnEnter) {
  // With a count of 0 there is no text to send, but each step still returns the cursor and moves
  // it 4 to the right, which makes the steps countable.
  WritePrompt("ENTER1.ANS", "0 N 0 4", {"<1>"});
  std::size_t start = std::string::npos;
  line.onWrite = [&] {
    if (start == std::string::npos) {
      const std::size_t at = line.sent.find("\x1b[K");
      // The clearing sequence is three bytes long; counting starts behind it so that the header's
      // output plays no part.
      if (at != std::string::npos) start = at + 3;
      return;
    }
    if (Occurrences(line.sent.substr(start), "\r\x1b[4C") == 5 && line.input.empty()) line.Type("\r");
  };
  PagePrompt();
  // Still five after the prompt has ended, so Enter let no further step through.
  EXPECT_EQ(Occurrences(line.sent.substr(start), "\r\x1b[4C"), 5);
  EXPECT_EQ(FramesShown(line.sent).size(), 0u);
}

// Lists the prompt directory in an order of its own, with entries that are
// no ordinary files.
class ListingFiles : public PosixFiles {
 public:
  std::vector<DirEntry> List(std::string_view) override { return listing; }
  std::vector<DirEntry> listing;
};

TEST_F(PagePromptTest, OnlyTheFirst500OrdinaryFilesTakePart) {
  ListingFiles listed;
  // Directories and hidden entries come first, where they would be drawn if they counted. The 500
  // A entries then fill the limit exactly, which leaves no place for a B.
  for (int i = 0; i < 20; ++i) listed.listing.push_back({"ENTERD.ANS", /*isDir=*/true, false});
  for (int i = 0; i < 20; ++i) listed.listing.push_back({"ENTERH.ANS", false, /*hidden=*/true});
  for (int i = 0; i < 500; ++i) listed.listing.push_back({"ENTERA.ANS", false, false});
  for (int i = 0; i < 500; ++i) listed.listing.push_back({"ENTERB.ANS", false, false});
  Platform p = Plat();
  p.files = &listed;
  InstallPlatform(p);
  // All four files exist with their own letter as frame, so a wrong choice shows itself by that
  // letter instead of failing to open.
  WriteFile("prompts/ENTERA.ANS", "1 N 0 0\r\nA\r\n");
  WriteFile("prompts/ENTERB.ANS", "1 N 0 0\r\nB\r\n");
  WriteFile("prompts/ENTERD.ANS", "1 N 0 0\r\nD\r\n");
  WriteFile("prompts/ENTERH.ANS", "1 N 0 0\r\nH\r\n");
  // One load could pick an A by luck. If all 1000 ordinary entries took part, about half the draws
  // would give B, so a hundred draws leave hardly any chance of missing it.
  for (int draw = 0; draw < 100; ++draw) {
    SCOPED_TRACE(draw);
    // Moving the clock lets a choice that is seeded from the time differ between loads.
    timer.Advance(1237);
    LoadPrompts("ENTER*.ANS");
    ASSERT_EQ(Viewer.FrameCount, 1);
    EXPECT_EQ(Viewer.PromptFrames[0], "A");
  }
}

}  // namespace

}  // namespace moxnews
