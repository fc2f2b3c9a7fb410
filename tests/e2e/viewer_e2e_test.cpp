// Whole sessions of the news viewer: the real moxnews binary on a socket or a
// pty as the caller's line and a tmux pane as the sysop's terminal.
#include <gtest/gtest.h>

#include <chrono>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "support/e2e_harness.h"
#include "util/string_helpers.h"

namespace dudazir {

namespace {

constexpr int kWaitMs = 10000;

int Occurrences(const std::string& text, const std::string& needle) {
  int n = 0;
  for (std::size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + needle.size())) ++n;
  return n;
}

class ViewerE2eTest : public ::testing::Test {
 protected:
  void SetUp() override {
    e2e::HostSetup host;
    host.userName = "Ada Lindqvist";
    host.minutesLeft = 45;
    e2e::WriteHostFiles(dir_.path(), dir_ / "ra", host);
    // Fast fades (step delay 0) keep a whole session well under a second.
    dir_.Write("news/moxnews.txt",
               "5\r\n40\r\n0\r\n"
               "Hello @USERFIRST@\r\n"
               "second line\r\n"
               "~\r\n"
               "page two\r\n");
    dir_.Write("news/moxnews.ans", "\x1b[0m\x1b[2J\x1b[1;1H== MOX HEADER ==\r\n");
    dir_.Write("prompts/ENTER1.ANS", "2 N 0 3\r\n<P1>\r\n<P2>\r\n");
  }

  e2e::DoorOptions Options(std::vector<std::string> args, e2e::LineKind line = e2e::LineKind::kSocket) const {
    e2e::DoorOptions o;
    o.binary = e2e::DoorBinary("moxnews");
    o.args = std::move(args);
    o.cwd = dir_.path();
    o.line = line;
    o.env = {{"RA", (dir_ / "ra").string()}, {"PROMPTS", (dir_ / "prompts").string() + "/"}};
    return o;
  }
  static std::vector<std::string> RemoteArgs() { return {"/B19200", "/P1", "/N3", "/T=news"}; }

  // Answers `prompts` page prompts with Enter, each once its first frame is shown.
  static void AnswerPrompts(e2e::DoorProcess& door, int prompts) {
    std::size_t from = 0;
    for (int i = 0; i < prompts; ++i) {
      ASSERT_TRUE(door.WaitForCaller("<P1>", kWaitMs, from)) << "prompt " << i << "\n" << door.Log();
      from = door.CallerBytes().size();
      door.Send("\r");
    }
  }

  e2e::TempDir dir_;
};

TEST_F(ViewerE2eTest, RemoteSessionOnASocket) {
  e2e::DoorProcess door(Options(RemoteArgs()));
  AnswerPrompts(door, 2);
  ASSERT_TRUE(door.WaitForCaller("MOX News Bulletin, 0.02", kWaitMs)) << door.Log();
  door.Send(" ");  // a key cuts the closing pause short
  ASSERT_EQ(door.WaitExit(kWaitMs), 0) << door.Log();
  const std::string got = door.CallerBytes();

  // The header screen, then the first line's four fade steps: each a cursor
  // move to row 5, centred on column 40, in dark grey, light grey, white.
  EXPECT_NE(got.find("== MOX HEADER =="), std::string::npos);
  const std::string hello = "Hello Ada";  // @USERFIRST@ expanded; centred on its raw length 17
  const std::regex fade("\\x1b\\[5;32f\\x1b\\[1;30m" + hello + "\\x1b\\[5;32f\\x1b\\[0;37m" + hello +
                        "\\x1b\\[5;32f\\x1b\\[1;37m" + hello + "\\x1b\\[5;32f" + hello);
  EXPECT_TRUE(std::regex_search(got, fade)) << got;
  EXPECT_NE(got.find("\x1b[6;35f"), std::string::npos) << "second line one row lower";
  // The prompt: row 24, the line cleared, frames moved right by the column.
  const std::size_t prompt = got.find("\x1b[24;1f");
  ASSERT_NE(prompt, std::string::npos);
  EXPECT_NE(got.find("\r\x1b[K", prompt), std::string::npos);
  EXPECT_NE(got.find("\r\x1b[3C<P1>", prompt), std::string::npos);
  // Page two starts at the top row again, after the header screen once more.
  const std::size_t pageTwo = got.find("\x1b[5;36f");
  ASSERT_NE(pageTwo, std::string::npos);
  EXPECT_GT(pageTwo, got.rfind("== MOX HEADER =="));
  EXPECT_EQ(Occurrences(got, "== MOX HEADER =="), 2) << "header shown twice, not after the last page";
  // The closing.
  const std::size_t title = got.find("MOX News Bulletin, 0.02\r\n");
  ASSERT_NE(title, std::string::npos);
  EXPECT_GT(title, pageTwo);
  EXPECT_EQ(got.rfind("\x1b[2J", title), got.rfind("\x1b[2J")) << "the screen was cleared before the title";

  // The session record is written back; the node activity line is left as written.
  const auto record = e2e::ReadSessionRecordFile(dir_ / "EXITINFO.BBS");
  ASSERT_TRUE(record.has_value());
  EXPECT_EQ(record->Str(ExitInfo::user_name), "Ada Lindqvist");
  EXPECT_EQ(record->Str(ExitInfo::creation_time).size(), 5u) << "stamped by the door's write (HH:MM)";
  ASSERT_TRUE(dir_.Exists("ra/USERDOES.3"));
  EXPECT_EQ(dir_.Read("ra/USERDOES.3"), "Zelkor: Viewing Mox News 0.02\r\n");
}

// Every style switch changes the letters only: the line's colour code and
// @-code reach the caller as a colour and a value, never as text.
TEST_F(ViewerE2eTest, StyleSwitchesKeepColourAndAtCodes) {
  dir_.Write("news/moxnews.txt", "5\r\n40\r\n0\r\n@X0EGood day, @USERFIRST15@!\r\n");
  struct StyleRun {
    const char* name;
    std::vector<std::string> styles;
    std::string text;  // what the caller reads of the line
  };
  const StyleRun runs[] = {
      {"/R last", {"/R"}, VowelUpperStyle("Good day").str()},   {"/F last", {"/F"}, FixedMixStyle("Good day").str()},
      {"/E last", {"/E"}, VowelLowerStyle("Good day").str()},   {"/U last", {"/U"}, "GOOD DAY"},
      {"/RD last", {"/RD"}, VowelUpperStyle("Good day").str()}, {"/RD not last: a random style", {"/RD", "/N3"}, ""},
  };
  for (const StyleRun& r : runs) {
    SCOPED_TRACE(r.name);
    std::vector<std::string> args = RemoteArgs();
    args.insert(args.end(), r.styles.begin(), r.styles.end());
    e2e::DoorProcess door(Options(args));
    AnswerPrompts(door, 1);
    ASSERT_TRUE(door.WaitForCaller("MOX News Bulletin, 0.02", kWaitMs)) << door.Log();
    door.Send(" ");
    ASSERT_EQ(door.WaitExit(kWaitMs), 0) << door.Log();
    const std::string got = door.CallerBytes();
    EXPECT_EQ(got.find('@'), std::string::npos) << got;
    EXPECT_NE(got.find("\x1b[1;33m"), std::string::npos) << "yellow, from @X0E: " << got;
    const std::string shown = r.text + ", Ada";
    EXPECT_NE(got.find(shown + std::string(12, ' ') + "!"), std::string::npos) << got;
  }
}

TEST_F(ViewerE2eTest, MissingNewsFileExitsWithOne) {
  std::vector<std::string> args = RemoteArgs();
  args.back() = "/t=Gone";
  e2e::DoorProcess door(Options(args));
  ASSERT_TRUE(door.WaitForCaller("Gone/moxnews.txt not found!", kWaitMs)) << door.Log();
  door.Send("x");  // ends the five-second wait early
  EXPECT_EQ(door.WaitExit(kWaitMs), 1) << door.Log();
  EXPECT_FALSE(dir_.Exists("ra/USERDOES.3")) << "the error exit marks the node idle";
  const auto record = e2e::ReadSessionRecordFile(dir_ / "EXITINFO.BBS");
  ASSERT_TRUE(record.has_value());
  EXPECT_EQ(record->Str(ExitInfo::creation_time).size(), 5u) << "written back on the way out";
}

TEST_F(ViewerE2eTest, CallerHangingUpAtThePromptEndsTheSession) {
  e2e::DoorProcess door(Options(RemoteArgs(), e2e::LineKind::kPty));
  ASSERT_TRUE(door.WaitForCaller("<P2>", kWaitMs)) << door.Log();
  door.HangUpCaller();
  EXPECT_EQ(door.WaitExit(kWaitMs), 0) << door.Log();
  EXPECT_EQ(door.CallerBytes().find("MOX News Bulletin"), std::string::npos);
  const auto record = e2e::ReadSessionRecordFile(dir_ / "EXITINFO.BBS");
  ASSERT_TRUE(record.has_value());
  EXPECT_EQ(record->Str(ExitInfo::creation_time).size(), 5u) << "written back on the way out";
  EXPECT_FALSE(dir_.Exists("ra/USERDOES.3"));
}

TEST_F(ViewerE2eTest, DelFromTheCallerLoadsAPromptAfresh) {
  e2e::DoorProcess door(Options(RemoteArgs()));
  ASSERT_TRUE(door.WaitForCaller("<P2>", kWaitMs)) << door.Log();
  dir_.Write("prompts/ENTER1.ANS", "1 N 0 0\r\n<Q1>\r\n");
  door.Send("\x7f");
  ASSERT_TRUE(door.WaitForCaller("\r<Q1>", kWaitMs)) << door.Log();
  door.Send("\r");
  ASSERT_TRUE(door.WaitForCaller("page two", kWaitMs)) << door.Log();
  ASSERT_TRUE(door.WaitForCaller("<Q1>", kWaitMs, door.CallerBytes().find("page two"))) << door.Log();
  door.Send("\r");
  ASSERT_TRUE(door.WaitForCaller("MOX News Bulletin, 0.02", kWaitMs)) << door.Log();
  door.Send(" ");
  EXPECT_EQ(door.WaitExit(kWaitMs), 0) << door.Log();
}

TEST_F(ViewerE2eTest, LocalSessionOnTheSysopsTerminal) {
  e2e::TmuxConsole console;
  e2e::DoorOptions o = Options({"/L", "/T=news"}, e2e::LineKind::kNone);
  o.console = &console;
  e2e::DoorProcess door(o);
  ASSERT_TRUE(console.WaitForText("<P1>", kWaitMs)) << door.Log();
  const std::vector<std::string> screen = console.Text();
  ASSERT_EQ(screen.size(), 25u);
  EXPECT_NE(screen[0].find("== MOX HEADER =="), std::string::npos);
  EXPECT_EQ(screen[4].substr(31, 9), "Hello Ada");
  EXPECT_EQ(screen[5].substr(34, 11), "second line");
  EXPECT_NE(screen[23].find("<P"), std::string::npos) << "the prompt plays on row 24";
  // The status line (the caller's name on its first page) is on row 25.
  EXPECT_TRUE(console.WaitForText("Ada Lindqvist", kWaitMs));
  EXPECT_NE(console.Row(24).find("Ada Lindqvist"), std::string::npos);
  const auto cells = console.Cells();
  EXPECT_EQ(cells[4][31].fg, 15) << "the line ends its fade in white";
  // F8: the banner page shows the caller's terminal at once, not after its lead-in.
  console.SendKeys({"F8"});
  EXPECT_TRUE(console.WaitForText("CALLER [CP437]", 3000)) << console.Row(24);
  console.SendKeys({"F1"});
  // The sysop's Del key picks a prompt afresh.
  dir_.Write("prompts/ENTER1.ANS", "1 N 0 0\r\n<Q1>\r\n");
  console.SendKeys({"DC"});
  ASSERT_TRUE(console.WaitForText("<Q1>", kWaitMs)) << door.Log();
  console.SendKeys({"Enter"});
  ASSERT_TRUE(console.WaitForText("page two", kWaitMs)) << door.Log();
  ASSERT_TRUE(console.WaitForText("<Q1>", kWaitMs)) << door.Log();
  console.SendKeys({"Enter"});
  ASSERT_TRUE(console.WaitForText("MOX News Bulletin, 0.02", kWaitMs)) << door.Log();
  console.SendKeys({"Space"});
  EXPECT_EQ(door.WaitExit(kWaitMs), 0) << door.Log();
  EXPECT_EQ(dir_.Read("ra/USERDOES.0"), "Zelkor: Viewing Mox News 0.02\r\n");
  // The door's last screen stays readable on the terminal; its status line does not.
  ASSERT_TRUE(console.WaitForText("That was the news", kWaitMs));
  for (const std::string& row : console.Text()) EXPECT_EQ(row.find("Ada Lindqvist"), std::string::npos) << row;
}

}  // namespace

}  // namespace dudazir
