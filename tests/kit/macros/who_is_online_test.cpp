/*
 * Checks the "@USERON" codes, which show what other nodes are doing, using files written into a
 * test directory. UserOnFile turns a list of Node values into the bytes of USERON.BBS, and the
 * fixture points the configuration at that file and at the activity files. Expanding a text then
 * loads the table and fills in names, status and activity. Later tests change the files, the clock
 * or the errors on opening, to see when the table is read again and when it counts as absent.
 */
#include "kit/macros/who_is_online.h"

#include <cstdlib>
#include <string>
#include <vector>

#include "kit/macros/macros.h"
#include "kit/state/kit_state.h"
#include "support/kit_fixture.h"
#include "support/test_state.h"

namespace dudazir {

namespace {

// Describes one slot before it is written as a record. A value left at its defaults has an empty
// name, and that is what makes a slot free.
struct Node {
  std::string name, handle;
  std::uint8_t line = 0;
  std::uint16_t baud = 0;
  std::string city;
  std::uint8_t status = 0, attribute = 0;
  std::uint16_t calls = 0;
};

std::string UserOnFile(const std::vector<Node>& nodes) {
  std::string out;
  for (const Node& n : nodes) {
    UserOnRecord r;
    r.bytes.fill(0xEE);  // bytes the door does not read
    r.SetStr(UserOn::name, n.name);
    r.SetStr(UserOn::handle, n.handle);
    r.SetU8(UserOn::line, n.line);
    r.SetU16(UserOn::baud, n.baud);
    r.SetStr(UserOn::city, n.city);
    r.SetU8(UserOn::status, n.status);
    r.SetU8(UserOn::attribute, n.attribute);
    r.SetU16(UserOn::calls, n.calls);
    out.append(reinterpret_cast<const char*>(r.bytes.data()), r.bytes.size());
  }
  return out;
}

class WhoIsOnlineTest : public KitTest {
 protected:
  void SetUp() override {
    KitTest::SetUp();
    ::setenv("RA", dir.c_str(), 1);
    TestState().host.HostFilesLoaded = true;
    TestState().host.Config.SetU8(ConfigRa::useron_enabled, 1);
    // The activity files are looked for here under the node number. Only node 1 gets one, so node
    // 3 covers the case of a missing file.
    TestState().host.Config.SetStr(ConfigRa::userdoes_path, (dir / "nodes").string());
    TestState().host.Record.SetStr(ExitInfo::user_name, "John Smith");
    nodes = {
        {"Ann Lee", "Annie", 3, 0, "Oslo", 3, 0x01, 77},
        {},  // node 2 is free
        {"Bob Ray", "Bobby", 5, 28800, "Rome", 9, 0x08, 12},
    };
    WriteFile("USERON.BBS", UserOnFile(nodes));
    WriteFile("nodes/USERDOES.1", "Reading news\r\nsecond line\r\n");
  }
  void TearDown() override {
    ::unsetenv("RA");
    KitTest::TearDown();
  }
  std::string Expand(std::string_view text) { return ExpandMacros(text).str(); }

  std::vector<Node> nodes;
};

struct Case {
  const char* text;
  std::string expected;
};

TEST_F(WhoIsOnlineTest, SubCodesOfUsedAndFreeSlots) {
  // The free slot's text has 16 visible characters, and its two colour sequences add 14 bytes that
  // take no room on the screen.
  const std::string freeColoured = "\x1b[0;36mFREE FOR A DUDE!\x1b[1;37m";
  // In node 3 the status 9 has no text and gives an empty field. Node 4 lies past the three
  // records, so its code is left as written, while the free node 2 still expands.
  const Case cases[] = {
      {"@USERON1NAME@", "Ann Lee"},
      {"@USERON1SNAME@", "Ann Lee"},
      {"@USERON1SNAME10@|", "Ann Lee   |"},
      {"@USERON1HANDLE@", "Annie"},
      {"@USERON1DISTURB@", "X-------"},
      {"@USERON1LINE@", "3"},
      {"@USERON1BAUD@", "LOCAL"},
      {"@USERON1CITY@", "Oslo"},
      {"@USERON1CALLS@", "77"},
      {"@USERON1STATUS@", "In a door"},
      {"@USERON1DOING@", "Reading news"},
      {"@USERON1NAMEU20R@", "             ANN LEE"},
      {"@useron1city@", "Oslo"},
      {"@USERON2NAME@", "FREE FOR A DUDE!"},
      {"@USERON2HANDLE@", "FREE FOR A DUDE!"},
      {"@USERON2SNAME@", freeColoured},
      {"@USERON2SNAME20@|", freeColoured + "    |"},
      {"@USERON2CITY@|", "|"},
      {"@USERON2DISTURB@|", "|"},
      {"@USERON2LINE@@USERON2BAUD@@USERON2CALLS@@USERON2STATUS@@USERON2DOING@|", "|"},
      {"@USERON3DISTURB@", "ON"},
      {"@USERON3BAUD@", "28800"},
      {"@USERON3STATUS@|", "|"},
      {"@USERON3DOING@|", "|"},  // no activity file
      {"@USERON4NAME@", "@USERON4NAME@"},
      {"@USERON1NAME@ and @USERON3NAME@ on @NAME@", "Ann Lee and Bob Ray on John Smith"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(Expand(c.text), c.expected);
  }
  // 20 visible places plus 14 bytes of colour sequences: the width has to allow for them, and the
  // extra must be back at 0 afterwards.
  EXPECT_EQ(Expand("@USERON2SNAME20@").size(), 34u);
  EXPECT_EQ(Macro.ExtraWidth, 0);
  // The free slot stays free for the next text.
  EXPECT_TRUE(Macro.NodeTable[1].Str(UserOn::name).empty());
}

TEST_F(WhoIsOnlineTest, StatusTexts) {
  const char* texts[] = {"Browsing a menu",
                         "Up/down loading",
                         "Read/post messages",
                         "In a door",
                         "Chatting with sysop",
                         "Answering question",
                         "RTC",
                         "New user logon"};
  std::vector<Node> all;
  // The status equals the index into the texts, and slot numbers start at 1, so status 0 is read
  // through slot 1.
  for (std::uint8_t s = 0; s < 8; ++s) all.push_back({"N", "", 0, 1, "", s, 0, 0});
  WriteFile("USERON.BBS", UserOnFile(all));
  for (int s = 0; s < 8; ++s) {
    SCOPED_TRACE(s);
    EXPECT_EQ(Expand("@USERON" + std::to_string(s + 1) + "STATUS@"), texts[s]);
  }
}

TEST_F(WhoIsOnlineTest, CodesStayWhenThereIsNoTable) {
  TestState().host.Config.SetU8(ConfigRa::useron_enabled, 0);
  EXPECT_EQ(Expand("@USERON1NAME@"), "@USERON1NAME@");
  TestState().host.Config.SetU8(ConfigRa::useron_enabled, 1);
  std::filesystem::remove(dir / "USERON.BBS");
  // Drops what was kept from before, so the missing file is not hidden by an earlier table.
  TestState().macros = {};
  EXPECT_EQ(Expand("@USERON1NAME@"), "@USERON1NAME@");
  WriteFile("USERON.BBS", "");
  // The file is read at most once a second, so the clock must move before the new contents can be
  // seen.
  clock.Advance(1000);
  EXPECT_EQ(Expand("@USERON1NAME@"), "@USERON1NAME@");
  // A torn record at the end is no record.
  WriteFile("USERON.BBS", UserOnFile(nodes).substr(0, 214 + 100));
  clock.Advance(1000);
  // The first record is 214 bytes and complete; the second has 100 bytes and must not count, so
  // its code stays.
  EXPECT_EQ(Expand("@USERON1NAME@ @USERON2NAME@"), "Ann Lee @USERON2NAME@");
}

TEST_F(WhoIsOnlineTest, TenSlotsAtMost) {
  std::vector<Node> many;
  for (int n = 1; n <= 11; ++n) many.push_back({"User " + std::to_string(n), "", 0, 1, "", 0, 0, 0});
  WriteFile("USERON.BBS", UserOnFile(many));
  // Slot 10 has to be told from slot 1 followed by a 0, and the eleventh record is left out of the
  // table.
  EXPECT_EQ(Expand("@USERON10NAME@ @USERON1NAME@ @USERON11NAME@"), "User 10 User 1 @USERON11NAME@");
}

TEST_F(WhoIsOnlineTest, FileIsReadAtMostOnceASecondAndAgainAfterMidnight) {
  clock.Set(23, 59, 58, 10);
  EXPECT_EQ(Expand("@USERON1NAME@"), "Ann Lee");
  nodes[0].name = "Zed";
  WriteFile("USERON.BBS", UserOnFile(nodes));
  // From 58.10 to 58.90 seconds the whole second stays the same; the next 200 ms reach 59.10 and
  // allow a new read.
  clock.Advance(800);  // the same second
  EXPECT_EQ(Expand("@USERON1NAME@"), "Ann Lee");
  clock.Advance(200);  // the next second
  EXPECT_EQ(Expand("@USERON1NAME@"), "Zed");

  clock.Set(23, 59, 59, 90);
  EXPECT_EQ(Expand("@USERON1NAME@"), "Zed");
  nodes[0].name = "Amy";
  WriteFile("USERON.BBS", UserOnFile(nodes));
  // The second of the day is now 0, far below that of the last read. A plain test for a later
  // second would keep the old table for almost a day.
  clock.Set(0, 0, 0, 5);  // just after midnight: below the time of the last read
  EXPECT_EQ(Expand("@USERON1NAME@"), "Amy");
}

TEST_F(WhoIsOnlineTest, LockedFilesAreRetriedWithTimeSlices) {
  // The 300th attempt is the first to succeed, and there is one wait after each of the 299
  // failures.
  files.On("USERON.BBS") = {.error = 32, .times = 299};
  EXPECT_EQ(Expand("@USERON1NAME@"), "Ann Lee");
  EXPECT_EQ(clock.waits, 299);

  clock.Advance(1000);
  clock.waits = 0;
  files.On("USERON.BBS") = {.error = 32, .times = 300};  // locked beyond the attempts
  EXPECT_EQ(Expand("@USERON1NAME@"), "@USERON1NAME@");
  // Attempts end at 300 and the last failure is not followed by a wait, so the count is 299 again.
  EXPECT_EQ(clock.waits, 299);

  clock.Advance(1000);
  clock.waits = 0;
  files.On("USERON.BBS") = {.error = 5, .times = 1000};  // not a lock: no second attempt
  EXPECT_EQ(Expand("@USERON1NAME@"), "@USERON1NAME@");
  EXPECT_EQ(files.Find("USERON.BBS")->attempts, 1);
  EXPECT_EQ(clock.waits, 0);

  // The table must load again before the activity file is reached, so the error is taken off
  // USERON.BBS first.
  files.On("USERON.BBS") = {};
  files.On("USERDOES.1") = {.error = 33, .times = 5};
  clock.Advance(1000);
  EXPECT_EQ(Expand("@USERON1DOING@"), "Reading news");
  files.On("USERDOES.1") = {.error = 33, .times = 300};
  // The clock has not moved, yet the new error shows: the activity file is opened again for this
  // text. When it stays locked the field is empty and the code is still replaced.
  EXPECT_EQ(Expand("@USERON1DOING@|"), "|");
}

// Other nodes write these files: what they hold is shown, never obeyed.
TEST_F(WhoIsOnlineTest, OtherNodesValuesAreShownNeverExpanded) {
  nodes[0].name = "@USERON1NAME@";
  nodes[0].handle = "@MOXCLIK@";
  nodes[0].city = "@NAME@";
  nodes[2].name = "@X1F";
  WriteFile("USERON.BBS", UserOnFile(nodes));
  WriteFile("nodes/USERDOES.1", "@SYSTIME@ @USERON3NAME@\r\n");
  // The second text holds a real "@HANDLE@" beside a handle that reads as the hang-up code; the
  // session must go on. This fixture sets no handle for the caller, so nothing follows the space.
  const Case cases[] = {
      {"@USERON1NAME@", "@USERON1NAME@"}, {"@USERON1HANDLE@ @HANDLE@", "@MOXCLIK@ "},
      {"@USERON1CITY@", "@NAME@"},        {"@USERON3NAME@", "@X1F"},
      {"@USERON3NAME6R@|", "  @X1F|"},    {"@USERON1DOING@", "@SYSTIME@ @USERON3NAME@"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ExitCodeOf([&] { EXPECT_EQ(Expand(c.text), c.expected); }), -1);
  }
}

}  // namespace

}  // namespace dudazir
