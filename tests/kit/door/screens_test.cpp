/*
 * Checks how a stored screen reaches a caller: whether his terminal counts as ANSI, which file
 * that picks, how long output stops to ask for more, and how a menu key cuts it short. Table cases
 * begin with a restarted session, then set the caller and files, queue keys and make one call. The
 * verdict comes from the call's result and from line.sent, the bytes that went to the caller. The
 * order matters: files and keys must be in place before the call, which sends and reads in one go.
 */
#include "kit/door/screens.h"

#include <functional>
#include <string>
#include <vector>

#include <dudazir/keys.h>
#include "kit/door/door_fixture.h"

namespace dudazir {

namespace {

class ScreensTest : public DoorTest {
 protected:
  void SetUp() override {
    DoorTest::SetUp();
    terminal.headless = true;  // the sysop's words land in terminal.notices
  }
  // The session's word on the caller's terminal.
  void Caller(DropFileKind kind, CallerTerminal terminalKind, std::uint8_t attribute) {
    // The drop file's kind and terminal are set before the records are loaded. The attribute is
    // written last, straight into the record, so the test's value stands whatever loading put
    // there.
    TestState().session.DropKind = kind;
    TestState().session.DropFileTerminal = terminalKind;
    LoadRecords();
    TestState().host.Record.SetU8(ExitInfo::attribute, attribute);
  }
  // A screen of `lines` numbered lines, CR LF ended.
  std::string Lines(int lines) {
    std::string text;
    for (int i = 1; i <= lines; ++i) text += "line " + std::to_string(i) + "\r\n";
    return text;
  }
};

TEST_F(ScreensTest, WhatTheCallerShowsComesFromTheSession) {
  struct Case {
    const char* name;
    DropFileKind kind;
    CallerTerminal terminal;
    std::uint8_t attribute;
    bool ansi;
  };
  // The two EXITINFO.BBS bytes, 0x0E and 0x06, differ only in bit 0x08, so that bit decides.
  // Elsewhere the attribute is 0 and the terminal named by the session decides; where a DOOR.SYS
  // session names none, the caller counts as ANSI.
  const Case cases[] = {
      {"EXITINFO.BBS with ANSI set", DropFileKind::kExitInfo, CallerTerminal::kNotSaid, 0x0E, true},
      {"EXITINFO.BBS without", DropFileKind::kExitInfo, CallerTerminal::kNotSaid, 0x06, false},
      {"DOOR32.SYS ANSI", DropFileKind::kDoor32, CallerTerminal::kAnsi, 0, true},
      {"DOOR32.SYS ASCII", DropFileKind::kDoor32, CallerTerminal::kAscii, 0, false},
      {"DOOR.SYS 7E", DropFileKind::kDoorSys, CallerTerminal::kSevenBit, 0, false},
      {"DORINFO Avatar", DropFileKind::kDorInfo, CallerTerminal::kAvatar, 0, true},
      {"RIP", DropFileKind::kDoor32, CallerTerminal::kRip, 0, true},
      {"no word on it", DropFileKind::kDoorSys, CallerTerminal::kNotSaid, 0, true},
      {"the local test session", DropFileKind::kLocalTest, CallerTerminal::kAnsi, 0, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Restart();
    Caller(c.kind, c.terminal, c.attribute);
    EXPECT_EQ(CallerHasAnsi(), c.ansi);
  }
}

TEST_F(ScreensTest, TheFileFollowsWhatTheCallerShows) {
  struct Case {
    const char* name;
    bool ansi;
    std::vector<std::string> files;  // each holds its own name
    std::string name_;
    std::string shown;  // "" for not found
  };
  // Each file contains its own name, so the text sent tells which file was chosen. The field name_
  // is what the door asks for, and name only labels the case.
  const Case cases[] = {
      {"ANSI takes .ANS", true, {"MENU.ANS", "MENU.ASC"}, "MENU", "MENU.ANS"},
      {"ANSI falls back to .ASC", true, {"MENU.ASC"}, "MENU", "MENU.ASC"},
      {"plain takes .ASC", false, {"MENU.ANS", "MENU.ASC"}, "MENU", "MENU.ASC"},
      {"plain never takes .ANS", false, {"MENU.ANS"}, "MENU", ""},
      {"names in any case", true, {"menu.ans"}, "Menu", "menu.ans"},
      {"an extension is kept for everyone", false, {"MENU.ANS", "MENU.TXT"}, "MENU.TXT", "MENU.TXT"},
      {"an extension is kept, ANSI or not", false, {"MENU.ANS"}, "MENU.ANS", "MENU.ANS"},
      {"a path", true, {"screens/MENU.ANS"}, "screens/MENU", "screens/MENU.ANS"},
      {"none at all", true, {}, "MENU", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Restart();
    std::filesystem::remove_all(dir / "screens");
    // Files left by an earlier case could be picked in this one. Both MENU.ANS and menu.ans are
    // listed because they are two files where the file system tells case apart.
    for (const char* f : {"MENU.ANS", "MENU.ASC", "MENU.TXT", "menu.ans"}) std::filesystem::remove(dir / f);
    Caller(DropFileKind::kExitInfo, CallerTerminal::kNotSaid, c.ansi ? ExitInfo::kAnsiAttribute : 0);
    for (const std::string& f : c.files) WriteFile(f, f);
    const ScreenResult result = ShowScreen(c.name_);
    EXPECT_EQ(result, c.shown.empty() ? ScreenResult::kNotFound : ScreenResult::kShown);
    // For a screen not found, shown is "", so this also checks that the caller is sent nothing.
    EXPECT_EQ(line.sent, c.shown);
  }
  // The directory of the options is the best place; the sysop hears of a missing screen.
  Restart();
  // The same name stands in both directories with different contents, so the text sent shows which
  // one was searched first.
  WriteFile("MENU.ANS", "here");
  WriteFile("art/MENU.ANS", "in art");
  EXPECT_EQ(ShowScreen("MENU", Paging::kNone, (dir / "art").string()), ScreenResult::kShown);
  EXPECT_EQ(line.sent, "in art");
  // Emptied so that the count of one below belongs to this call alone.
  terminal.notices.clear();
  EXPECT_EQ(ShowScreen("NOSUCH"), ScreenResult::kNotFound);
  ASSERT_EQ(terminal.notices.size(), 1u);
  EXPECT_EQ(terminal.notices[0], "NOSUCH: no such screen (.ANS or .ASC)");
}

TEST_F(ScreensTest, PagingAsksMoreAndHeedsEachAnswer) {
  struct Case {
    const char* name;
    std::vector<std::string> answers;  // at each "More"
    ScreenResult result;
    int lastLine;  // the last line the caller got
    int prompts;
  };
  const Case cases[] = {
      {"Y goes on", {"Y", "y"}, ScreenResult::kShown, 60, 2},
      {"Enter and a blank go on", {"\r", " "}, ScreenResult::kShown, 60, 2},
      {"N stops", {"n"}, ScreenResult::kStopped, 23, 1},
      {"Esc stops", {"\x1b"}, ScreenResult::kStopped, 23, 1},
      {"= shows the rest without asking", {"="}, ScreenResult::kShown, 60, 1},
      {"other keys are passed over", {"x", "Q", "y", "N"}, ScreenResult::kStopped, 46, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Restart();
    WriteFile("LONG.ASC", Lines(60));
    Caller(DropFileKind::kExitInfo, CallerTerminal::kNotSaid, 0);
    Script(c.answers);
    EXPECT_EQ(ShowScreen("LONG", Paging::kMore), c.result);
    std::size_t prompts = 0;
    // Stepping at by one after a match keeps find from returning the same prompt for ever; npos
    // ends the loop.
    for (std::size_t at = 0; (at = line.sent.find("More (Y/n/=)? ", at)) != std::string::npos; ++at) ++prompts;
    EXPECT_EQ(prompts, static_cast<std::size_t>(c.prompts));
    const std::string last = "line " + std::to_string(c.lastLine) + "\r\n";
    EXPECT_NE(line.sent.find(last), std::string::npos) << last;
    EXPECT_EQ(line.sent.find("line " + std::to_string(c.lastLine + 1) + "\r\n"), std::string::npos);
    // A screenful is the caller's 24 rows less the prompt's: line 23, then
    // the prompt, with no colours for this caller without ANSI.
    EXPECT_NE(line.sent.find("line 23\r\nMore (Y/n/=)? "), std::string::npos);
    EXPECT_EQ(line.sent.find('\x1b'), std::string::npos);
    // The prompt is taken away again.
    EXPECT_EQ(RowText(CallerScreen(), 24).find("More"), std::string::npos);
  }
  // A screen that fits asks nothing; the caller's rows come from his telnet window.
  Restart();
  // 23 lines is the most that fits 24 rows with one kept for the prompt, so this is the edge at
  // which no question is asked.
  WriteFile("SHORT.ASC", Lines(23));
  EXPECT_EQ(ShowScreen("SHORT.ASC", Paging::kMore), ScreenResult::kShown);
  EXPECT_EQ(line.sent.find("More"), std::string::npos);
}

TEST_F(ScreensTest, PagingFollowsTheCallersTelnetWindow) {
  line.traits.telnet = true;
  Restart();
  // IAC SB NAWS 80 x 40 IAC SE, as the caller's client says its size.
  line.Type(std::string("\xff\xfa\x1f\x00\x50\x00\x28\xff\xf0", 9));
  // Called for its effect, not its answer: the size message is to be read before the screen counts
  // its rows. The message was given its length of 9 because it holds zero bytes, where a plain C
  // string would end.
  RemoteKeyReady();
  WriteFile("LONG.ASC", Lines(60));
  Script({"n"});
  EXPECT_EQ(ShowScreen("LONG.ASC", Paging::kMore), ScreenResult::kStopped);
  EXPECT_NE(line.sent.find("line 39\r\n"), std::string::npos);
  EXPECT_EQ(line.sent.find("line 40\r\n"), std::string::npos);
}

TEST_F(ScreensTest, AMenuReturnsTheFirstOfItsKeysAsSoonAsItIsPressed) {
  // Long enough that a key typed ahead is met well before the last line.
  WriteFile("MAIN.ANS", Lines(200));
  {
    SCOPED_TRACE("while the screen is sent");
    line.Type("xq");  // typed ahead: x is no key of the menu, q is
    // The key comes back as the menu spells it: q typed, 'Q' returned. The x before it is taken
    // and dropped, which is why the input is empty afterwards.
    EXPECT_EQ(ShowMenu("MAIN", "PHQ"), 'Q');
    EXPECT_EQ(line.sent.find("line 200"), std::string::npos) << "the rest of the screen was not sent";
    EXPECT_TRUE(line.input.empty());
  }
  {
    SCOPED_TRACE("after the screen");
    Restart();
    Script({"z", "h"});
    EXPECT_EQ(ShowMenu("MAIN", "PHQ"), 'H');
    EXPECT_NE(line.sent.find("line 200\r\n"), std::string::npos);
    // The screen's own text has no capital H, so one found here could only be an echo of the
    // choice.
    EXPECT_EQ(line.sent.find('H'), std::string::npos) << "nothing is shown of the key";
  }
  {
    SCOPED_TRACE("no such menu");
    Restart();
    Script({"p"});
    // The scripted p is a key of this menu, yet the answer is 0: without a screen, no key counts
    // as a choice.
    EXPECT_EQ(ShowMenu("NOMENU", "PHQ"), 0);
    EXPECT_EQ(line.input.size(), 0u);
  }
}

}  // namespace

}  // namespace dudazir
