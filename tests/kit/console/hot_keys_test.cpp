// The sysop's hot keys: what each one shows on both screens, runs, logs and
// leaves in the session.
#include "kit/console/hot_keys.h"
#include <dudazir/hooks.h>

#include <gtest/gtest.h>

#include <set>

#include <dudazir/host_records.h>
#include "kit/console/sysop_fixture.h"
#include "kit/drivers/dos_services.h"
#include "kit/output/emit_text.h"
#include "kit/state/kit_state.h"
#include "support/test_state.h"

namespace dudazir {

namespace {

// An extended key is 256 plus its scan code, so F1 with scan code 59 is 315. F1 to F10 run on from
// 315 to 324 and Alt-F1 to Alt-F10 from 360 to 369, which lets the tests reach the others by
// adding to the first.
constexpr int kF1 = 315, kAltF1 = 360, kAltC = 302, kAltZ = 300, kAltE = 274, kAltJ = 292, kAltG = 290, kAltW = 273,
              kAltL = 294, kAltH = 291, kAltR = 275, kAltU = 278, kAltS = 287, kPgUp = 329, kPgDn = 337, kUp = 328,
              kDown = 336, kHome = 327, kEnd = 335, kDel = 339;
constexpr int kEsc = 27, kEnter = 13, kBs = 8, kTab = 9;

// Each test queues keys on the fake console, lets one SysopKey call act on them, and then compares
// the two screens, the log, the children started and the session record. A result of 2 means the
// key was taken as a hot key; other keys come back as their own code.
class HotKeysTest : public SysopTest {
 protected:
  // Presses the keys and hands the first to SysopKey (the rest are read by the hot key).
  std::int32_t Press(std::initializer_list<int> keys) {
    // The whole sequence must be queued before the call, because a hot key that opens an editor
    // reads its remaining keys inside that same SysopKey call.
    console.Press(keys);
    return SysopKey();
  }
  // Something on the screen, on both sides, for the hot keys to save and restore.
  void DrawSomething() {
    // Two lines in two colours, neither of them 0x07, so a restore that lost the attributes would
    // show as well as one that lost the text.
    EmitText("@X1Ehello there\r\n@X0Csecond line");
    before = LocalScreen;
  }
  // The local screen as DrawSomething left it. A test that compares with it must call
  // DrawSomething first.
  CellModel before;
};

TEST_F(HotKeysTest, NothingIsAHotKeyWhileTheHostFilesAreNotLoaded) {
  TestState().host.HostFilesLoaded = false;
  const std::uint16_t minutes = Host.Record.U16(ExitInfo::minutes_left);
  struct Case {
    const char* name;
    int key;
    // Every extended key listed gives 2 here, even Up, which comes back as itself once the host
    // files are loaded. The letter is passed through in both states.
    std::int32_t result;
  } cases[] = {
      {"letter", 'a', 'a'}, {"F1", kF1, 2},      {"PgUp", kPgUp, 2},
      {"Alt-L", kAltL, 2},  {"Alt-H", kAltH, 2}, {"Up", kUp, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Press({c.key}), c.result);
  }
  // PgUp was among the keys and would have added two minutes, so an unchanged count shows that the
  // 2 it returned stood for no action.
  EXPECT_EQ(Host.Record.U16(ExitInfo::minutes_left), minutes);
  EXPECT_TRUE(children.runs.empty());
  EXPECT_EQ(Log(), "");
}

TEST_F(HotKeysTest, OrdinaryAndUnknownKeysComeBackAsThemselves) {
  EXPECT_EQ(Press({'a'}), 'a');
  EXPECT_EQ(Press({kEsc}), kEsc);
  EXPECT_EQ(Press({kUp}), kUp);
  // 314, one below F1: the nearest code under the function keys must not be taken for a status
  // page.
  EXPECT_EQ(Press({256 + 0x3A}), 256 + 0x3A);
  // Cleared first, so that the match below shows the hot key itself set the time of last activity.
  TestState().input.LastActivity = 0;
  EXPECT_EQ(Press({kF1}), 2);
  EXPECT_EQ(Input.LastActivity, SecondsOfDay());
}

TEST_F(HotKeysTest, FunctionKeysPickTheStatusPage) {
  for (int page = 1; page <= 10; ++page) {
    SCOPED_TRACE(page);
    EXPECT_EQ(Press({kF1 + page - 1}), 2);
    EXPECT_EQ(Host.Record.U8(ExitInfo::status_line), page);
  }
}

TEST_F(HotKeysTest, PageKeysGiveAndTakeTwoMinutes) {
  const std::uint16_t start = Host.Record.U16(ExitInfo::minutes_left);
  // F1 puts the status line on page 1, so the page 2 found below can only come from the PgUp
  // presses.
  Press({kF1});
  Press({kPgUp});
  Press({kPgUp});
  EXPECT_EQ(Host.Record.U16(ExitInfo::minutes_left), start + 4);
  EXPECT_EQ(MinutesLeft(), start + 4);
  EXPECT_EQ(Host.Record.U8(ExitInfo::status_line), 2);
  Press({kPgDn});
  EXPECT_EQ(Host.Record.U16(ExitInfo::minutes_left), start + 2);
  EXPECT_EQ(Host.Record.U8(ExitInfo::status_line), 2);
}

TEST_F(HotKeysTest, AltFunctionKeysShowScreensAndRunCommands) {
  // A leading # means a screen to show instead of a command to run. Every # is dropped from the
  // name, so "#a#b" shows ab.ANS.
  TestState().host.Config.SetStr(ConfigRa::AltFKey(1), "#NEWS");
  TestState().host.Config.SetStr(ConfigRa::AltFKey(2), "#a#b");
  TestState().host.Config.SetStr(ConfigRa::AltFKey(3), "DOOR.EXE *N");
  TestState().host.Config.SetStr(ConfigRa::AltFKey(10), "");
  WriteFile("NEWS.ANS", "NEWS-SCREEN");
  WriteFile("ab.ANS", "AB-SCREEN");

  EXPECT_EQ(Press({kAltF1}), 2);
  EXPECT_TRUE(ScreenHolds(CallerScreen(), "NEWS-SCREEN"));
  EXPECT_TRUE(ScreenHolds(LocalScreen, "NEWS-SCREEN"));
  Press({kAltF1 + 1});
  EXPECT_TRUE(ScreenHolds(CallerScreen(), "AB-SCREEN"));
  EXPECT_TRUE(children.runs.empty());

  DrawSomething();
  Press({kAltF1 + 2});
  ASSERT_EQ(children.runs.size(), 1u);
  EXPECT_EQ(children.runs[0].program, "DOOR.EXE");
  EXPECT_EQ(children.runs[0].args, std::vector<std::string>{"1"});
  // The log holds the command as configured, with *N still in it, while the child was given the
  // node number 1 in its place.
  EXPECT_NE(Log().find("MOX-DOOR :  alt-f key pressed :DOOR.EXE *N\r\n"), std::string::npos);
  EXPECT_TRUE(SameRows(LocalScreen, before));

  // Taken before the key with an empty command, which is still swallowed as a hot key (2) but must
  // send, log and run nothing more.
  const std::string sent = line.sent;
  const std::string log = Log();
  EXPECT_EQ(Press({kAltF1 + 9}), 2);
  EXPECT_EQ(children.runs.size(), 1u);
  EXPECT_EQ(line.sent, sent);
  EXPECT_EQ(Log(), log);
}

TEST_F(HotKeysTest, AltCRunsTheExternalChatAndRestoresTheScreen) {
  TestState().host.Config.SetStr(ConfigRa::alt_c_command, "CHAT.EXE *N");
  DrawSomething();
  EXPECT_EQ(Press({kAltC}), 2);
  ASSERT_EQ(children.runs.size(), 1u);
  EXPECT_EQ(children.runs[0].program, "CHAT.EXE");
  EXPECT_NE(Log().find("MOX-DOOR :  is pressec alt-chat\r\n"), std::string::npos);
  EXPECT_TRUE(SameRows(LocalScreen, before));
  EXPECT_TRUE(SameRows(CallerScreen(), before));
}

TEST_F(HotKeysTest, AltZAndAltECallTheirHooks) {
  int chats = 0, edits = 0;
  // The hooks only count, so each key can be seen to call its own and not the other's.
  DoorHooks().OnChat = [&] { ++chats; };
  DoorHooks().OnUserEdit = [&] { ++edits; };
  EXPECT_EQ(Press({kAltZ}), 2);
  EXPECT_EQ(chats, 1);
  EXPECT_EQ(edits, 0);
  // Checked before Alt-E is pressed, since that key does write to the log and Alt-Z with a hook
  // does not.
  EXPECT_EQ(Log(), "");
  EXPECT_EQ(Press({kAltE}), 2);
  EXPECT_EQ(edits, 1);
  EXPECT_NE(Log().find("MOX-DOOR :  sysop is editing user\r\n"), std::string::npos);
}

TEST_F(HotKeysTest, AltJShellsOutWhileTheCallerReadsWhy) {
  DrawSomething();
  CellModel callerDuring;
  // The notice is on the caller's screen only while the child runs and is gone once the key
  // returns, so it has to be copied from inside the run.
  children.onRun = [&](const ChildCommand&) { callerDuring = CallerScreen(); };
  EXPECT_EQ(Press({kAltJ}), 2);
  ASSERT_EQ(children.runs.size(), 1u);
  EXPECT_EQ(children.runs[0].program, "/bin/sh");
  EXPECT_TRUE(children.runs[0].args.empty());
  ASSERT_EQ(RowText(callerDuring, 1).substr(0, 28), "SYSOP HAS SHELLED TO DOS !!!");
  EXPECT_EQ(callerDuring.CellAt(1, 1).attr, 0x0C);
  EXPECT_NE(Log().find("MOX-DOOR :  sysop is shelling to dos\r\n"), std::string::npos);
  EXPECT_TRUE(SameRows(LocalScreen, before));
  EXPECT_TRUE(SameRows(CallerScreen(), before));
}

TEST_F(HotKeysTest, AltGSendsLineNoiseWithoutBells) {
  std::set<std::size_t> lengths;
  std::set<std::string> noises;
  for (int i = 0; i < 40; ++i) {
    SCOPED_TRACE(i);
    clock.Advance(1234);
    // The line keeps everything sent so far; cutting from this offset leaves the noise of this one
    // key press.
    const std::size_t from = line.sent.size();
    EXPECT_EQ(Press({kAltG}), 2);
    const std::string noise = line.sent.substr(from);
    EXPECT_GE(noise.size(), 1u);
    EXPECT_LE(noise.size(), 60u);
    EXPECT_EQ(noise.find('\x07'), std::string::npos);
    lengths.insert(noise.size());
    noises.insert(noise);
  }
  // Noise that came out the same every time would be no noise.
  EXPECT_GT(lengths.size(), 1u);
  EXPECT_GT(noises.size(), 1u);
}

TEST_F(HotKeysTest, AltLLocksTheCallerOutAndHangsUp) {
  // Alt-L ends the program, so Press does not return. ExitCodeOf turns that end into a value, here
  // the normal exit code 0.
  EXPECT_EQ(ExitCodeOf([&] { Press({kAltL}); }), 0);
  const CellModel caller = CallerScreen();
  EXPECT_EQ(RowText(caller, 1).substr(0, 17), "USER LOCK OUT !!!");
  EXPECT_EQ(caller.CellAt(1, 1).attr, 0x0C);
  EXPECT_EQ(RowText(caller, 2).substr(0, 24), "DON'T EVER COME BACK!!!!");
  EXPECT_EQ(Host.Record.U16(ExitInfo::security), 0);
  // Read back from disk: the level of 0 has to reach the host's own file, not just the record in
  // memory.
  const auto record = e2e::ReadSessionRecordFile(dir / "EXITINFO.BBS");
  ASSERT_TRUE(record.has_value());
  EXPECT_EQ(record->U16(ExitInfo::security), 0);
  const std::string log = Log();
  const std::size_t locked = log.find("MOX-DOOR :  SYSOP LOCKED USER OUT\r\n");
  ASSERT_NE(locked, std::string::npos);
  // Searching from the lock-out entry onwards also proves the order: the hangup is logged after
  // it.
  EXPECT_NE(log.find("MOX-DOOR :  FORCING HANGUP\r\n", locked), std::string::npos);
}

TEST_F(HotKeysTest, AltHHangsUpAndKeepsTheLevel) {
  EXPECT_EQ(ExitCodeOf([&] { Press({kAltH}); }), 0);
  EXPECT_NE(Log().find("MOX-DOOR :  SYSOP FORCED HANGUP\r\n"), std::string::npos);
  const auto record = e2e::ReadSessionRecordFile(dir / "EXITINFO.BBS");
  ASSERT_TRUE(record.has_value());
  // The level the caller came with, unlike the 0 that Alt-L leaves behind.
  EXPECT_EQ(record->U16(ExitInfo::security), 20);
}

TEST_F(HotKeysTest, AltRRunsZdownFromTheSystemDirectory) {
  // The directory with no, one and two trailing backslashes. All three must give the same path
  // with a single separator before ZDOWN.BAT.
  for (const char* raValue : {"C:\\RA", "C:\\RA\\", "C:\\RA\\\\"}) {
    SCOPED_TRACE(raValue);
    ::setenv("RA", raValue, 1);
    children.runs.clear();
    DrawSomething();
    EXPECT_EQ(Press({kAltR}), 2);
    ASSERT_EQ(children.runs.size(), 1u);
    ASSERT_EQ(children.runs[0].args.size(), 2u);
    EXPECT_EQ(children.runs[0].args[1], "C:\\RA\\ZDOWN.BAT 1 19200");
    EXPECT_TRUE(SameRows(LocalScreen, before));
  }
}

TEST_F(HotKeysTest, AltUShowsTheUploaderAndRunsZup) {
  ::setenv("RA", "C:\\RA\\", 1);
  DrawSomething();
  CellModel local, caller;
  // Called as the hot key reads each key. At Enter the box is still up with the whole answer in
  // it, and after SysopKey returns the screen has been restored.
  console.onRead = [&](int key) {
    if (key == kEnter) {
      local = LocalScreen;
      caller = CallerScreen();
    }
  };
  const std::size_t sentBefore = line.sent.size();
  EXPECT_EQ(Press({kAltU, 'f', 'i', 'l', 'e', kEnter}), 2);
  ASSERT_EQ(children.runs.size(), 1u);
  ASSERT_EQ(children.runs[0].args.size(), 2u);
  EXPECT_EQ(children.runs[0].args[1], "C:\\RA\\ZUP.BAT 1 19200 file");

  // The box, local only, over the dimmed screen.
  EXPECT_EQ(local.CellAt(4, 4), (Cell{0xC9, 0x19}));
  // RowText counts from 0 and CellAt from 1, so offset 46 is column 47. In the rows below, offset
  // 4 with length 68 is columns 5 to 72, all that lies between the borders at 4 and 73.
  EXPECT_EQ(RowText(local, 4).substr(46, 24), " MOX-MENU Uploader v1.0 ");
  EXPECT_EQ(local.CellAt(4, 73), (Cell{0xBB, 0x19}));
  EXPECT_EQ(RowText(local, 6).substr(4, 68), "  this will run the \"ZUP.BAT\" in the ra dir with the following      ");
  EXPECT_EQ(local.CellAt(6, 5).attr, 0x1C);
  EXPECT_EQ(RowText(local, 8).substr(4, 68),
            "  \"c:\\ra\\pro\\cexyz.exe /B%2 /P%1 /L57600 /SZ %3 %4 %6 %6 %7 %8 %9\"  ");
  EXPECT_EQ(RowText(local, 11).substr(4, 6), "file\xB1\xB1");
  EXPECT_EQ(local.CellAt(11, 5).attr, 0x1F);
  EXPECT_EQ(local.CellAt(13, 5).attr, 0x1D);
  EXPECT_EQ(local.CellAt(9, 4), (Cell{0xBA, 0x19}));
  EXPECT_EQ(local.CellAt(9, 73), (Cell{0xBA, 0x19}));
  EXPECT_EQ(RowText(local, 15).substr(3, 22), "\xC8\xCD\xCD\xB5 ENTER WHEN DONE \xC6");
  EXPECT_EQ(local.CellAt(15, 73), (Cell{0xBC, 0x19}));
  // The notice on row 24 scrolled the screen by one, so old row 2 is now row 1. Its text is kept
  // but its colour has become 0x07, which is the dimming.
  EXPECT_EQ(local.CellAt(1, 1).ch, before.CellAt(2, 1).ch);
  EXPECT_NE(before.CellAt(2, 1).attr, 0x07);
  EXPECT_EQ(local.CellAt(1, 1).attr, 0x07);
  EXPECT_EQ(local.CellAt(2, 1).attr, 0x07);

  // The caller sees one line at the bottom and nothing of the box.
  EXPECT_EQ(RowText(caller, 24).substr(0, 34), "SYSOP IS TRYING TO SEND YOU A FILE");
  EXPECT_EQ(caller.CellAt(24, 1).attr, 0x0C);
  EXPECT_EQ(RowText(local, 24).substr(0, 34), "SYSOP IS TRYING TO SEND YOU A FILE");
  EXPECT_EQ(caller.CellAt(1, 1), before.CellAt(2, 1));  // scrolled up by the line end on row 24
  // Searched only from the key press on; the box's corner character among those bytes would mean
  // the box had gone to the caller.
  EXPECT_EQ(line.sent.find('\xC9', sentBefore), std::string::npos);

  EXPECT_GT(line.inputPurges, 0);
  EXPECT_TRUE(SameRows(LocalScreen, before));
}

// One character and an empty answer are both refused, while the four letters of the test above
// were enough to run the upload.
TEST_F(HotKeysTest, AltUWithAnAnswerTooShortRunsNothing) {
  EXPECT_EQ(Press({kAltU, 'x', kEnter}), 2);
  EXPECT_EQ(Press({kAltU, kEnter}), 2);
  EXPECT_TRUE(children.runs.empty());
}

// One run of the Alt-S box: the level before, the keys typed into it, the level afterwards, and
// what the field showed at the end.
struct SecurityCase {
  const char* name;
  std::uint16_t start;
  std::vector<int> keys;
  std::uint16_t result;
  std::string_view field;  // the five cells at (40, 11) when Enter or Esc is read
};
// The field opens with the present level and typing appends to it, so 20 and then 5 gives 205. A
// sixth digit is dropped: 20 with 1, 2, 3, 4 stays 20123. So is a digit that would pass 65535:
// 6553 with 5 gives 65535, but with 6 it would be 65536 and stays 6553. Key 256 + 13 must not
// count as Enter though its low byte is 13, so 9 and 2 around it give 92. Unused cells show 0xB0.
const SecurityCase kSecurityCases[] = {
    {"new level typed over the old", 20, {kBs, kBs, '1', '0', '0', kEnter}, 100, "100\xB0\xB0"},
    {"Enter without change", 20, {kEnter}, 20, "20\xB0\xB0\xB0"},
    {"digits appended, then Esc", 20, {'5', kEsc}, 20, "205\xB0\xB0"},
    {"digits appended, then Enter", 20, {'5', kEnter}, 205, "205\xB0\xB0"},
    {"at most five digits", 20, {'1', '2', '3', '4', kEnter}, 20123, "20123"},
    {"backspace with no digits left", 20, {kBs, kBs, kBs, '7', kEnter}, 7, "7\xB0\xB0\xB0\xB0"},
    {"extended key with Enter's byte as its scan code",
     20,
     {kBs, kBs, '9', 256 + 13, '2', kEnter},
     92,
     "92\xB0\xB0\xB0"},
    {"letters ignored", 20, {kBs, 'x', kEnter}, 2, "2\xB0\xB0\xB0\xB0"},
    {"largest level", 6553, {'5', kEnter}, 65535, "65535"},
    {"past 16 bits refused", 6553, {'6', kEnter}, 6553, "6553\xB0"},
};

TEST_F(HotKeysTest, AltSChangesTheSecurityLevel) {
  for (const auto& c : kSecurityCases) {
    SCOPED_TRACE(c.name);
    TestState().host.Record.SetU16(ExitInfo::security, c.start);
    DrawSomething();
    const std::string sent = line.sent;
    CellModel during;
    // Copies the box at the key that closes it, when all earlier keys have been drawn. The last
    // copy is what the field and border checks below look at.
    console.onRead = [&](int key) {
      if (key == kEnter || key == kEsc) during = LocalScreen;
    };
    // The keys come from a vector, which the fixture's Press cannot take, so they are queued one
    // by one behind Alt-S before SysopKey is called.
    console.Press(kAltS);
    for (int k : c.keys) console.Press(k);
    EXPECT_EQ(SysopKey(), 2);
    EXPECT_EQ(Host.Record.U16(ExitInfo::security), c.result);
    EXPECT_TRUE(Host.HostFilesLoaded);
    EXPECT_EQ(RowText(during, 11).substr(39, 5), c.field);
    EXPECT_EQ(during.CellAt(8, 30), (Cell{0xC9, 0x19}));
    EXPECT_EQ(RowText(during, 10).substr(29, 24), "\xBA     NEW SECURITY     \xBA");
    EXPECT_EQ(during.CellAt(13, 53), (Cell{0xBC, 0x19}));
    // Local only, and the screen comes back as it was.
    EXPECT_EQ(line.sent, sent);
    EXPECT_TRUE(SameRows(LocalScreen, before));
    // The callback refers to this pass's local screen copy, which is gone when the pass ends.
    console.onRead = nullptr;
  }
}

TEST_F(HotKeysTest, AltSReadsTheHostFilesAgainWithTheNewLevel) {
  console.Press({kAltS, kBs, kBs, '5', '0', kEnter});
  SysopKey();
  // The level went back to the host's record and came in again from it.
  const auto record = e2e::ReadSessionRecordFile(dir / "EXITINFO.BBS");
  ASSERT_TRUE(record.has_value());
  EXPECT_EQ(record->U16(ExitInfo::security), 50);
  EXPECT_EQ(Host.Record.U16(ExitInfo::security), 50);
}

// Entry k, counted from 1, of a saved program list. Entries are 80 bytes each, a length byte and
// then the text: entry 2 has its length at offset 80 and its text from 81. A file that ends too
// early gives "<short>", which fails the comparison instead of reading past the end.
std::string MoxRunEntry(const std::string& file, int k) {
  const std::size_t at = static_cast<std::size_t>(k - 1) * 80;
  if (file.size() < at + 80) return "<short>";
  // Without the cast a length byte of 128 or more could turn negative and then into a huge count.
  return file.substr(at + 1, static_cast<unsigned char>(file[at]));
}

// One run of the Alt-W list: what entry 1 holds at the start, the keys, the entries expected
// afterwards, and the child that should have been started, if any.
struct ListCase {
  const char* name;
  std::vector<int> keys;
  const char* first;                 // entry 1 before
  std::vector<std::string> entries;  // entries 1.. after
  bool runs;
  std::string ran;  // the -c text, or "" for the shell itself
};
// Editing starts at the end of entry 1, so a backspace on "hello" leaves "hell". Down and Tab go
// to the next entry, and Up stops at the first. Enter runs the entry it is pressed on, with a
// space after the text: "ABC" is passed as "ABC ". After two Tabs that is the empty third entry,
// so the shell starts without arguments. Esc runs nothing but still keeps the edits.
const ListCase kListCases[] = {
    {"type and run", {'A', 'B', 'C', kEnter}, "", {"ABC"}, true, "ABC "},
    {"Esc saves and runs nothing", {kDown, 'X', kEsc}, "", {"", "X"}, false, ""},
    {"Up on the first entry stays there", {kUp, 'Y', kEnter}, "", {"Y"}, true, "Y "},
    {"Enter on an empty entry starts the shell", {kTab, kTab, kEnter}, "", {"", "", ""}, true, ""},
    {"edits kept across entries", {'Q', kDown, kUp, kBs, 'R', kEsc}, "", {"R", ""}, false, ""},
    {"control characters ignored", {1, 'a', 4, kEnter}, "", {"a"}, true, "a "},
    {"Home, Del and End", {kHome, kDel, kEnd, '!', kEnter}, "hello", {"ello!"}, true, "ello! "},
    {"Esc keeps the edit", {kBs, kEsc}, "hello", {"hell"}, false, ""},
};

TEST_F(HotKeysTest, AltWEditsSavesAndRunsTheProgramList) {
  for (const auto& c : kListCases) {
    SCOPED_TRACE(c.name);
    // The table and the file outlive a pass. Both are cleared so that what is read below was typed
    // and saved in this one.
    for (auto& entry : TestState().host.RunTable) entry = "";
    TestState().host.RunTable[0] = c.first;
    children.runs.clear();
    std::filesystem::remove(ra / "MOXRUN.CFG");
    DrawSomething();
    console.Press(kAltW);
    for (int k : c.keys) console.Press(k);
    EXPECT_EQ(SysopKey(), 2);

    const std::string file = ReadFile("ra/MOXRUN.CFG");
    // 20 entries of 80 bytes. The file is written whole after Esc as well as after Enter.
    EXPECT_EQ(file.size(), 1600u);
    for (std::size_t k = 0; k < c.entries.size(); ++k) {
      EXPECT_EQ(MoxRunEntry(file, static_cast<int>(k + 1)), c.entries[k]);
      // The edit must be in memory as well as on disk, so that the next Alt-W starts from it.
      EXPECT_EQ(Host.RunTable[k].view(), c.entries[k]);
    }
    ASSERT_EQ(children.runs.size(), c.runs ? 1u : 0u);
    if (c.runs) {
      const std::vector<std::string> args =
          c.ran.empty() ? std::vector<std::string>{} : std::vector<std::string>{"-c", c.ran};
      EXPECT_EQ(children.runs[0].args, args);
    }
    EXPECT_TRUE(SameRows(LocalScreen, before));
  }
}

TEST_F(HotKeysTest, AltWDrawsTheListLocallyOnly) {
  // Index 1 is entry 2, which is drawn on row 4. Entry k stands on row k + 2, so the twenty fill
  // rows 3 to 22 inside the frame.
  TestState().host.RunTable[1] = "SECOND.EXE";
  CellModel during;
  console.onRead = [&](int key) {
    if (key == kEsc) during = LocalScreen;
  };
  const std::size_t from = line.sent.size();
  Press({kAltW, kEsc});
  EXPECT_EQ(during.CellAt(2, 1), (Cell{0xC9, 0x19}));
  EXPECT_EQ(RowText(during, 2).substr(53, 24), " MOX-RUN Program Runner ");
  EXPECT_EQ(during.CellAt(2, 80), (Cell{0xBB, 0x19}));
  EXPECT_EQ(during.CellAt(3, 1), (Cell{0xBA, 0x19}));
  EXPECT_EQ(during.CellAt(22, 80), (Cell{0xBA, 0x19}));
  EXPECT_EQ(during.CellAt(3, 2), (Cell{0xB1, 0x1F}));  // the entry being edited
  EXPECT_EQ(RowText(during, 4).substr(1, 12), "SECOND.EXE\xB1\xB1");
  EXPECT_EQ(during.CellAt(4, 2).attr, 0x17);
  EXPECT_EQ(during.CellAt(22, 79), (Cell{0xB1, 0x17}));
  EXPECT_EQ(RowText(during, 23).substr(0, 22), "\xC8\xCD\xCD\xB5 ENTER WHEN DONE \xC6");
  EXPECT_EQ(during.CellAt(23, 80), (Cell{0xBC, 0x19}));
  // The caller gets a notice that something is coming, but neither the frame nor the text of an
  // entry.
  const std::string sent = line.sent.substr(from);
  EXPECT_NE(sent.find("Sysop is going to show u something!"), std::string::npos);
  EXPECT_EQ(sent.find('\xC9'), std::string::npos);
  EXPECT_EQ(sent.find("SECOND.EXE"), std::string::npos);
}

TEST_F(HotKeysTest, AltWWithRaEndingInABackslashSavesInRa) {
  ::setenv("RA", (ra.string() + "\\").c_str(), 1);
  std::filesystem::remove(ra / "MOXRUN.CFG");
  Press({kAltW, 'Z', kEsc});
  // The list must land in the directory itself, with the trailing backslash not becoming part of a
  // file name.
  EXPECT_EQ(MoxRunEntry(ReadFile("ra/MOXRUN.CFG"), 1), "Z");
}

TEST_F(HotKeysTest, AltWThatCannotSaveEndsTheProgram) {
  ::setenv("RA", (dir / "missing" / "deeper").c_str(), 1);
  // Error 3 is Turbo Pascal's "path not found". Here a list that cannot be saved ends the program
  // with that code, even though Esc ran nothing.
  EXPECT_EQ(ExitCodeOf([&] { Press({kAltW, kEsc}); }), 3);
  EXPECT_TRUE(ScreenHolds(LocalScreen, "Runtime error 3"));
}

// A host without CONFIG.RA may have no directory for the kit's files: the
// sysop's list is then kept for the call, and nothing stops.
TEST_F(HotKeysTest, AltWOnDefaultsKeepsAListItCannotSave) {
  // The machine running the test may already have such a file, so the end of the test compares
  // with this instead of demanding that there is none.
  const bool rootHadOne = std::filesystem::exists("/MOXRUN.CFG");
  // The empty string stands for RA not set at all; the other names a directory that does not
  // exist.
  for (const char* raValue : {"", "missing/deeper"}) {
    SCOPED_TRACE(*raValue ? raValue : "RA unset");
    if (*raValue)
      ::setenv("RA", (dir / raValue).c_str(), 1);
    else
      ::unsetenv("RA");
    TestState().session.OnDefaults = true;
    // -1 means the keys were handled and the program did not end, where the test above got 3. End
    // comes first so that Z is the last character whatever the entry already holds.
    EXPECT_EQ(ExitCodeOf([&] { Press({kAltW, kEnd, 'Z', kEsc}); }), -1);
    EXPECT_EQ(Host.RunTable[0].view().back(), 'Z');
    EXPECT_FALSE(ScreenHolds(LocalScreen, "Runtime error"));
  }
  EXPECT_EQ(std::filesystem::exists("/MOXRUN.CFG"), rootHadOne) << "nothing is saved in the root directory";
}

}  // namespace

}  // namespace dudazir
