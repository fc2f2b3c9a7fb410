/*
 * Checks how ExpandMacros turns "@" codes in a text into values from the host records, the session
 * and the clock. The fixture fills those sources with known values, and most tests feed a table of
 * texts through Expand and compare the result. Other tests change one source first, to reach
 * negative numbers, speed bands, missing records or values that themselves look like codes. Codes
 * with side effects are watched through the who hook and through ExitCodeOf, which shows whether
 * the session ended. The last tests call the replace and align helpers directly, without the
 * fixture.
 */
#include "kit/macros/macros.h"
#include <dudazir/hooks.h>

#include <cstdlib>
#include <string>

#include "kit/drivers/dos_services.h"
#include "kit/macros/code_table.h"
#include "kit/state/kit_state.h"
#include "support/kit_fixture.h"
#include "support/test_state.h"
#include "util/formatting.h"
#include "util/string_helpers.h"

namespace dudazir {

namespace {

using namespace std::string_literals;

class MacrosTest : public KitTest {
 protected:
  void SetUp() override {
    KitTest::SetUp();
    // Drive mappings in the environment of whoever runs the tests would change the free-space
    // codes, which the table test expects to be 0.
    for (char d = 'C'; d <= 'W'; ++d) ::unsetenv((std::string("DUDAZIR_DRIVE_") + d).c_str());
    TestState().host.HostFilesLoaded = true;
    auto& r = TestState().host.Record;
    using namespace ExitInfo;
    // This differs from the SessionSpeed of 19200 below on purpose: "@BPS@" shows the record's
    // 2400, while "@BAUD@" and "@CARRIER@" show the session's speed.
    r.SetU16(baud, 2400);
    r.SetS32(total_calls, 1234);
    r.SetStr(last_caller, "Jane Doe");
    r.SetStr(user_name, "John Smith");
    r.SetStr(location, "Paris");
    r.SetStr(handle, "Johnny");
    r.SetStr(data_phone, "555-1234");
    r.SetStr(voice_phone, "555-9876");
    r.SetStr(last_time_on, "10:20");
    r.SetStr(last_date_on, "12-20-26");
    r.SetS32(credit, -5);
    r.SetU16(msgs_posted, 7);
    r.SetU16(security, 100);
    r.SetS32(last_read, 42);
    r.SetS32(times_on, 9);
    r.SetS32(uploads, 2);
    r.SetS32(downloads, 7);
    r.SetS32(upload_kb, 1000);
    r.SetS32(download_kb, 1234);
    r.SetS32(today_kb, 100);
    r.SetStr(birth_date, "01-02-80");
    r.SetStr(subscription_date, "12-31-27");
    r.SetU16(msg_area, 3);
    r.SetU16(file_area, 4);
    r.SetU16(file_group, 5);
    r.SetU16(msg_group, 6);
    r.SetStr(event_time, "03:00");
    r.SetU16(minutes_left, 45);
    // Counting starts now, so the full 45 minutes are still left when a test expands its text.
    // Against the daily limit of 60, the time used comes out as 15.
    TestState().host.TimeBase = SecondsOfDay();
    TestState().host.Config.SetStr(ConfigRa::system_name, "Dude BBS");
    TestState().host.Config.SetStr(ConfigRa::sysop_name, "Sy Sop");
    TestState().host.FileAreaName = "Uploads";
    TestState().host.MsgAreaName = "General";
    TestState().host.FileGroupName = "Main files";
    TestState().host.MsgGroupName = "Main msgs";
    TestState().host.FirstName = "John";
    TestState().host.LastName = "Smith";
    TestState().host.LimitsEntry.SetU16(Limits::daily_minutes, 60);
    TestState().host.LimitsEntry.SetU16(Limits::file_ratio, 3);
    TestState().host.LimitsEntry.SetU16(Limits::kb_ratio, 10);
    // The session speed of 19200 selects this field. With 100 KB already fetched today, "@KBLEFT@"
    // is 500 - 100 = 400 and "@BYTESLEFT@" is 400 * 1024 = 409600.
    TestState().host.LimitsEntry.SetU16(Limits::DownloadLimit(22), 500);  // 16801-19200
    TestState().session.SessionSpeed = 19200;
    TestState().session.NodeNumber = 2;
    TestState().session.DoorVersion = "0.02";
    DoorHooks().OnWho = [this](std::int16_t arg) { whoCalls.push_back(arg); };
  }

  std::string Expand(std::string_view text) { return ExpandMacros(text).str(); }

  std::vector<std::int16_t> whoCalls;
};

struct ExpandCase {
  const char* text;
  std::string expected;
};

TEST_F(MacrosTest, ModifiersWidthsAndStyles) {
  // Letters after a known name are modifiers and digits add up to a width. The name has 10
  // characters: centred in 13 it leaves 3 spaces, 1 on the left and 2 on the right. In "@NAME1x2@"
  // the x is skipped and the width is 12. The upper-case U changes the style, the lower-case one
  // does not.
  const ExpandCase cases[] = {
      {"@NAME@", "John Smith"},
      {"@name@", "John Smith"},
      {"@NAMEU@", "JOHN SMITH"},
      {"@NAMEu@", "John Smith"},
      {"@NAME4@", "John"},
      {"@NAME12R@", "  John Smith"},
      {"@NAME14C@", "  John Smith  "},
      {"@NAME13C@", " John Smith  "},
      {"@NAME12@|", "John Smith  |"},
      {"@NAMEU@ and @NAME@", "JOHN SMITH and John Smith"},
      {"@NAMED@", "john smith"},
      {"@NAMEN@", "John Smith"},
      {"@NAMEE@", "joHN SMiTH"},
      {"@NAMES@", "jOhn smIth"},
      {"@NAMEF@", "JohN sMIth"},
      {"@NAMEUD@", "john smith"},      // the last style counts
      {"@NAME12CR@", "  John Smith"},  // the last alignment counts
      {"@NAME13RC@", " John Smith  "},
      {"@NAME0R@", "John Smith"},  // no width: no alignment
      {"@NAMER@", "John Smith"},
      {"@NAME3R@", "Joh"},
      {"@NAME3C@", "Joh"},
      {"@NAME1x2@", "John Smith  "},  // digits build the width around ignored characters
      {"@NAMEDAY@", "john smith"},    // a known name followed by modifiers
      {"Hi @NAME", "Hi John Smith"},
      {"Hi @NAME12", "Hi "},
      {"@X1", "@X1"},  // three characters are never expanded
      {"\x01"
       "ab",
       "ab"},  // the shield byte goes from short texts too
      {"@MOXCLIK@", "@MOXCLIK@"},
      {"@POS:10@Hello", "\r\x1b[10CHello"},
      {"@pos:10@Hello", "\r\x1b[10CHello"},
      {"@NAME@ @POS:40@x", "John Smith \r\x1b[40Cx"},
      {"@POS:5@x", "\r\x1b[5@C"},  // one digit: the next character becomes C
      {"@POS:1", "\r\x1b[1"},
      {"@CITY@POS:10@", "ParisPOS:10@"},  // the closing "@" opened no cursor code
      {"@WHO10@", "@WHO10@"},
      {"@UNKNOWN@ @Z", "@UNKNOWN@ @Z"},
      {"@"
       "\x01"
       "NAME@",
       "@NAME@"},  // a byte 1 keeps a code from being read
      {"no codes at all", "no codes at all"},
      {"a\x01"
       "b\x01"
       "c",
       "abc"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(Expand(c.text), c.expected);
  }
}

// What callers typed, shown to others through LiteralText: no code in it
// acts, whatever stands before it, and nothing of the shield reaches the caller.
TEST_F(MacrosTest, LiteralTextIsShownAsItStands) {
  const char* const texts[] = {"@X1F", "@NAME@", "@MOXCLIK@",  "@@NAME@@",  "@",    "x",
                               "",     "ab",     "50% @ home", "@POS:10@x", "@WHO@"};
  // Hides the fixture's list of the same name; the hook set below counts here instead.
  int whoCalls = 0;
  DoorHooks().OnWho = [&](std::int16_t) { ++whoCalls; };
  for (const char* text : texts) {
    SCOPED_TRACE(text);
    EXPECT_EQ(ExpandMacros(LiteralText(text).view()), text);
    // A door's own "@" just before the caller's text does not make a code of it either.
    EXPECT_EQ(ExpandMacros((ShortString("@") + LiteralText(text)).view()), std::string("@") + text);
  }
  // The door's own code in front still expands; the same code from the caller stays as text.
  EXPECT_EQ(ExpandMacros((ShortString("Hi @NAME@, ") + LiteralText("@NAME@")).view()), "Hi John Smith, @NAME@");
  EXPECT_EQ(whoCalls, 0);
  // Nor does a terminal sequence: a caller's ESC shows as "^[".
  EXPECT_EQ(ExpandMacros(LiteralText("\x1b]52;c;aGk=\x07 \x1b[2J").view()), "^[]52;c;aGk=\x07 ^[[2J");
}

TEST_F(MacrosTest, EveryCodeOfTheTable) {
  clock.Set(9, 5, 7);
  // Moving the clock would count as time passed since SetUp, so the base is taken again to keep
  // "@MINLEFT@" at 45.
  TestState().host.TimeBase = SecondsOfDay();
  // Byte codes are the KB fields times 1024, so 1234 KB gives 1263616. The ratios put the
  // remainder after the point, not a decimal fraction: 7 files down and 2 up is 3 remainder 1,
  // shown as "3.1 :1".
  const ExpandCase cases[] = {
      {"@BOARDNAME@", "Dude BBS"},
      {"@BYTELIMIT@", "512000"},
      {"@BYTERATIO@", "1.23:1"},
      {"@BYTESLEFT@", "409600"},
      {"@BPS@", "2400"},
      {"@BEEP@", "\x07"},
      {"@CARRIER@", "19200"},
      {"@CREDIT@", "-5"},
      {"@CITY@", "Paris"},
      {"@CONFNAME@", "Main files"},
      {"@CONFNUM@", "5"},
      {"@CLREOL@", "\x1b[K"},
      {"@CLS@", "\x1b[0m\x1b[2J"},
      {"@DAYBYTES@", "102400"},
      {"@DAYKBYTES@", "100"},
      {"@DLBYTES@", "1263616"},
      {"@DLKBYTES@", "1234"},
      {"@DLFILES@", "7"},
      {"@DATAPHONE@", "555-1234"},
      {"@EVENT@", "03:00"},
      {"@EXPDATE@", "12-31-27"},
      {"@FILEAREA@", "Uploads"},
      {"@FILEGROUP@", "Main files"},
      {"@FILERATIO@", "3.1 :1"},
      {"@FREESPACE@", "0"},  // no drive is mapped
      {"@HOMEPHONE@", "555-9876"},
      {"@HANDLE@", "Johnny"},
      {"@INCONF@", "5 Main files"},
      {"@KBLEFT@", "400"},
      {"@KBLIMIT@", "500"},
      {"@KFREESPACE@", "0"},
      {"@LASTCALLER@", "Jane Doe"},
      {"@LASTDATEON@", "12-20-26"},
      {"@LASTTIMEON@", "10:20"},
      {"@MAXFILERATIO@", "3:1"},
      {"@MAXBYTERATIO@", "10:1"},
      {"@MSGLEFT@", "7"},
      {"@MSGREAD@", "42"},
      {"@MSGAREA@", "General"},
      {"@MSGGROUP@", "Main msgs"},
      {"@MINLEFT@", "45"},
      {"@MFREESPACE@", "0"},
      {"@NUMTIMESON@", "9"},
      {"@NAME@", "John Smith"},
      {"@NUMFILEGROUP@", "5"},
      {"@NUMFILEAREA@", "4"},
      {"@NUMCALLS@", "1234"},
      {"@NUMMSGAREA@", "3"},
      {"@NUMMSGGROUP@", "6"},
      {"@NODE@", "2"},
      {"@SYSOPNAME@", "Sy Sop"},
      {"@SECURITY@", "100"},
      {"@TIMELEFT@", "45"},
      {"@TIMELIMIT@", "60"},
      {"@TIMEUSED@", "15"},
      {"@TOTALTIME@", "15"},
      {"@UPBYTES@", "1024000"},
      {"@UPKBYTES@", "1000"},
      {"@UPFILES@", "2"},
      {"@USERNAME@", "John Smith"},
      {"@USERFIRST@", "John"},
      {"@USERLAST@", "Smith"},
      {"@USERBIRTHDATE@", "01-02-80"},
      {"@VOICE@", "555-9876"},
      {"@SYSDATE@", "21/12/26"},
      {"@SYSTIME@", "09:05"},
      {"@SYSSTIME@", "09:05:07"},
      {"@BAUD@", "19200"},
      {"@VERSION@", "0.02"},
      {"@DOORVERSION@", "DUDAZIR 0.70"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // Inside other text, and in lower case, the closing "@" is taken with the code.
    EXPECT_EQ(Expand("["s + c.text + "]"), "[" + c.expected + "]");
    EXPECT_EQ(Expand(LowerCase(c.text).view()), c.expected);
  }
  EXPECT_TRUE(whoCalls.empty());
}

TEST_F(MacrosTest, NumbersCanComeOutNegativeAndWrapIn32Bits) {
  TestState().host.Record.SetS32(ExitInfo::today_kb, 700);
  // 500 allowed minus 700 used is -200 KB, or -204800 bytes; the result is not held at 0.
  EXPECT_EQ(Expand("@KBLEFT@ @BYTESLEFT@"), "-200 -204800");
  TestState().host.Record.SetU16(ExitInfo::minutes_left, 70);
  EXPECT_EQ(Expand("@TIMEUSED@ @TOTALTIME@"), "-10 -10");
  TestState().host.Record.SetS32(ExitInfo::download_kb, 0x7FFFFFFF);
  // 0x7FFFFFFF * 1024 is 2^41 - 1024, and its low 32 bits read as a signed number are -1024.
  EXPECT_EQ(Expand("@DLBYTES@"), "-1024");
  TestState().host.Record.SetU16(ExitInfo::file_group, 65535);
  TestState().session.NodeNumber = -3;
  // The group number is read as an unsigned 16-bit word, the node number as a signed one.
  EXPECT_EQ(Expand("@CONFNUM@ @NODE@"), "65535 -3");
}

TEST_F(MacrosTest, RatioCodes) {
  struct RatioCase {
    const char* name;
    std::int32_t a, b;
    const char* expected;
  };
  // The part after the point is the remainder, cut to two characters and padded with a space when
  // it has one: 1234 by 1000 leaves 234, shown as "23". The lowest number divided by -1 is
  // 2147483648, which does not fit a signed 32-bit result.
  const RatioCase cases[] = {
      {"no uploads counts as one", 5, 0, "5.0 :1"},
      {"seven by two", 7, 2, "3.1 :1"},
      {"ten by four", 10, 4, "2.2 :1"},
      {"remainder cut to two", 1234, 1000, "1.23:1"},
      {"lowest number by minus one", INT32_MIN, -1, "2147483648.0 :1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Files and kilobytes get the same pair, so one expected text serves both codes.
    TestState().host.Record.SetS32(ExitInfo::downloads, c.a);
    TestState().host.Record.SetS32(ExitInfo::uploads, c.b);
    TestState().host.Record.SetS32(ExitInfo::download_kb, c.a);
    TestState().host.Record.SetS32(ExitInfo::upload_kb, c.b);
    EXPECT_EQ(Expand("@FILERATIO@"), c.expected);
    EXPECT_EQ(Expand("@BYTERATIO@"), c.expected);
    // The divisor counts as 1 only for the code: the record is not changed.
    EXPECT_EQ(Host.Record.S32(ExitInfo::uploads), c.b);
  }
}

TEST_F(MacrosTest, DownloadLimitBySpeedBand) {
  // Each field holds 1000 plus its own offset, so the expanded number tells which field was read:
  // 1022 means offset 22.
  for (const int offset : Limits::kDownloadLimitOffsets)
    TestState().host.LimitsEntry.SetU16(Limits::DownloadLimit(offset), static_cast<std::uint16_t>(1000 + offset));
  struct BandCase {
    std::int32_t speed;
    int offset;
  };
  // The upper end belongs to the band, so 300 reads offset 4 and 301 reads offset 6. The speed is
  // matched by its low 16 bits: 115200 becomes 49664 and falls in the band that ends at 57600,
  // while -1 becomes 65535.
  const BandCase cases[] = {
      {0, 26},     {1, 4},      {300, 4},    {301, 6},    {1200, 6},    {1201, 8},   {2400, 8},   {4800, 10},
      {7200, 12},  {9600, 14},  {12000, 16}, {14400, 18}, {16800, 20},  {19200, 22}, {21600, 38}, {24000, 40},
      {26400, 42}, {28800, 44}, {28801, 63}, {31200, 63}, {31201, 65},  {33600, 65}, {33601, 24}, {38400, 24},
      {38401, 46}, {57600, 46}, {57601, 48}, {65535, 48}, {115200, 46}, {-1, 48},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.speed);
    TestState().session.SessionSpeed = c.speed;
    // With nothing fetched today, what is left equals the limit, and one expected number checks
    // both codes.
    TestState().host.Record.SetS32(ExitInfo::today_kb, 0);
    const std::string limit = std::to_string(1000 + c.offset);
    EXPECT_EQ(Expand("@KBLIMIT@ @KBLEFT@"), limit + " " + limit);
    EXPECT_EQ(Expand("@BYTELIMIT@"), std::to_string((1000 + c.offset) * 1024));
  }
}

TEST_F(MacrosTest, HangUpCodeActsOnlyBesideAnotherHCode) {
  // -1 means the call came back without ending the session, so the inner check of the text did
  // run.
  EXPECT_EQ(ExitCodeOf([&] { EXPECT_EQ(Expand("@MOXCLIK@"), "@MOXCLIK@"); }), -1);
  EXPECT_EQ(ExitCodeOf([&] { EXPECT_EQ(Expand("@MOXCLIK@ @NAME@"), "@MOXCLIK@ John Smith"); }), -1);
  // Upper and lower case both count, and so does the order in which the codes stand. In the last
  // text a bare "@H" is enough to make the code act.
  for (const char* text : {"@HANDLE@ @MOXCLIK@", "@moxclik@ @hOmEpHoNe@", "@MOXCLIK@@H"}) {
    SCOPED_TRACE(text);
    // Cleared for each text, so that exactly one ending is counted per expansion.
    ender.ends = 0;
    TestState().host.HostFilesLoaded = true;  // the hang-up closed the session
    EXPECT_EQ(ExitCodeOf([&] { Expand(text); }), 0);
    EXPECT_EQ(ender.ends, 1);
  }
}

TEST_F(MacrosTest, WhoCodeCallsTheHookOnce) {
  EXPECT_EQ(Expand("a@WHO10@b"), "a@WHO10@b");
  EXPECT_TRUE(whoCalls.empty());
  // Every "@WHO" code goes, each with its own width.
  EXPECT_EQ(Expand("a@WHO@b@WHO10@c@who@"), "ab          c");
  EXPECT_EQ(whoCalls, std::vector<std::int16_t>{1});
}

TEST_F(MacrosTest, SessionStageNeedsHostRecordsAndMacrosEnabled) {
  clock.Set(9, 5, 7);
  TestState().host.HostFilesLoaded = false;
  // Without host records the name stays as written, while the time comes from the clock and still
  // expands.
  EXPECT_EQ(Expand("@NAME@ @SYSTIME@"), "@NAME@ 09:05");
  EXPECT_EQ(Expand("@"
                   "\x01"
                   "X1F@DOORVERSION@"),
            "@X1FDUDAZIR 0.70");
  TestState().host.HostFilesLoaded = true;
  TestState().output.MacrosEnabled = false;
  // Turning macros off holds back the name code but not the time or the speed.
  EXPECT_EQ(Expand("@NAME@ @SYSTIME@ @BAUD@"), "@NAME@ 09:05 19200");
  // This pair would hang up with macros on, as the test above shows; here both codes stay as text.
  EXPECT_EQ(Expand("@MOXCLIK@ @HANDLE@"), "@MOXCLIK@ @HANDLE@");
  TestState().output.MacrosEnabled = true;
  EXPECT_EQ(Expand("@NAME@ @SYSTIME@"), "John Smith 09:05");
}

TEST_F(MacrosTest, ColourCodesAreTranslatedLast) {
  TestState().output.CurrentFg = 7;
  TestState().output.CurrentBg = 0;
  // A colour code is four characters with no closing "@", so the "@" after 0F opens the name code.
  const std::string out = Expand("@X0F@NAME@");
  EXPECT_EQ(out.find("@X"), std::string::npos);
  EXPECT_NE(out.find("\x1b["), std::string::npos);
  // The name is 10 characters long, so it must be the very end of the output, after the colour
  // sequence.
  EXPECT_EQ(out.substr(out.size() - 10), "John Smith");
}

TEST_F(MacrosTest, ResultIsCutAt255) {
  // The padded name fills all 255 places, so the second name and the tail have no room left.
  const std::string out = Expand("@NAME255@@NAME@tail");
  ASSERT_EQ(out.size(), 255u);
  EXPECT_EQ(out.substr(0, 10), "John Smith");
  EXPECT_EQ(out.find("tail"), std::string::npos);
  // The width has more digits than a 32-bit number holds, and the result must still stop at 255.
  EXPECT_EQ(Expand("@NAME99999999999@").size(), 255u);
}

// Values come from callers and other nodes: they are shown, never obeyed.
TEST_F(MacrosTest, ValuesAreShownNeverExpanded) {
  struct ValueCase {
    const char* name;
    // Points at the record field that gets the odd value, so one loop can try handle, city and
    // name.
    const FieldDef* field;
    const char* value;
    const char* text;
    const char* expected;
  };
  // Some values look like whole codes; others complete one with the text around them: "@US"
  // followed by the city "ERNAME@" reads "@USERNAME@" and must stay so. The width counts shown
  // characters: "@X1F" has 4, so a width of 6 adds 2 spaces and the shield adds nothing.
  const ValueCase cases[] = {
      {"handle that hangs up", &ExitInfo::handle, "@MOXCLIK@", "@HANDLE@", "@MOXCLIK@"},
      {"handle with its own code", &ExitInfo::handle, "@HANDLE@", "@HANDLE@ @HANDLE@", "@HANDLE@ @HANDLE@"},
      {"city naming a later group", &ExitInfo::location, "@NAME@", "@CITY@", "@NAME@"},
      {"name with a colour code", &ExitInfo::user_name, "@X1F", "@NAME@!", "@X1F!"},
      {"name with a system code", &ExitInfo::user_name, "@SYSTIME@", "@NAME@", "@SYSTIME@"},
      {"name with a cursor code", &ExitInfo::user_name, "@POS:10@", "@NAME@", "@POS:10@"},
      {"name with the who code", &ExitInfo::user_name, "@WHO@", "@NAME@", "@WHO@"},
      {"name with who-is-online", &ExitInfo::user_name, "@USERON1NAME@", "@NAME@", "@USERON1NAME@"},
      {"city ending a code the text began", &ExitInfo::location, "ERNAME@", "@US@CITY@", "@USERNAME@"},
      {"city making a colour code", &ExitInfo::location, "X1F", "@@CITY@", "@X1F"},
      {"width counts the shown code", &ExitInfo::handle, "@X1F", "@HANDLE6R@|", "  @X1F|"},
      {"width counts every at sign", &ExitInfo::user_name, "a@b", "@NAME5@|", "a@b  |"},
      {"caller's own byte 1", &ExitInfo::user_name, "@\x01X1F", "@NAME@", "@X1F"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The row before left its value in one of these three fields, so all are restored before this
    // row's value goes in.
    TestState().host.Record.SetStr(ExitInfo::user_name, "John Smith");
    TestState().host.Record.SetStr(ExitInfo::location, "Paris");
    TestState().host.Record.SetStr(ExitInfo::handle, "Johnny");
    TestState().host.Record.SetStr(*c.field, c.value);
    whoCalls.clear();
    // No row may end the session, not even the handle that holds the hang-up code.
    EXPECT_EQ(ExitCodeOf([&] { EXPECT_EQ(Expand(c.text), c.expected); }), -1);
    EXPECT_TRUE(whoCalls.empty());
  }
}

// Drive C: with a known free space, and a count of the questions asked.
class CountingFiles : public PosixFiles {
 public:
  bool FreeSpace(char drive, std::int64_t& bytes) override {
    // Counted before the drive is checked, so questions about other drives show up too.
    ++asked;
    if (drive != 'C') return false;
    // 5 MB, 3 KB and 7 bytes: 5245959 bytes, 5123 whole KB and 5 whole MB, so each code shows its
    // own rounding down.
    bytes = 5LL * 1048576 + 3 * 1024 + 7;
    return true;
  }
  int asked = 0;
};

TEST_F(MacrosTest, FreeSpaceIsAskedOnlyForItsCodes) {
  CountingFiles counting;
  // Put in place of the platform's file service, so free-space questions from the expansion arrive
  // at the counter.
  Plat().files = &counting;
  // "@FREE@" and "@KFREE@" resemble the free-space codes but are unknown, so they stay and cause
  // no question.
  EXPECT_EQ(Expand("@FILEAREA@ @KBLEFT@ @MINLEFT@ @FREE@ @KFREE@"), "Uploads 400 45 @FREE@ @KFREE@");
  EXPECT_EQ(counting.asked, 0);
  EXPECT_EQ(Expand("@FREESPACE@ @KFREESPACE@ @MFREESPACE@"), "5245959 5123 5");
  // A lower bound, as the test does not fix how many questions the three codes take.
  EXPECT_GT(counting.asked, 0);
}

TEST(ReplaceCodeTest, PublicFormAndThePlainReplaceAll) {
  // The inserted value is the code itself and must not be searched again, or the replacement would
  // not end. The second code has width 3 and keeps the first three characters, "@HA".
  EXPECT_EQ(ReplaceCode("x @HANDLE@ y @handle3@", "@HANDLE@", "@HANDLE@"), "x @HANDLE@ y @HA");
  EXPECT_EQ(ReplaceAll("Hi @name5@!", "@NAME@", "Bob"), "Hi Bob  !");
  EXPECT_EQ(ReplaceAll("Hi @NAME", "@NAME@", "Bob"), "Hi Bob");
  EXPECT_EQ(ReplaceAll("", "@NAME@", "Bob"), "");
  // The plain form keeps a colour code of the value out of the width.
  EXPECT_EQ(ReplaceCode("@A6@|", "@A@", "@X1Fab"), "@X1Fab    |");
  // Three characters or fewer are a plain search.
  EXPECT_EQ(ReplaceAll("a@@b", "@@", "-"), "a-b");
}

TEST(AlignTest, CentreAndRight) {
  // An odd space goes to the right: 3 spare places become 1 in front and 2 behind. A text wider
  // than the field is cut, a width of 0 or less gives an empty text, and a large width stops at
  // 255.
  EXPECT_EQ(AlignCentre("ab", 5), " ab  ");
  EXPECT_EQ(AlignCentre("ab", 6), "  ab  ");
  EXPECT_EQ(AlignCentre("abcdef", 3), "abc");
  EXPECT_EQ(AlignCentre("ab", 0), "");
  EXPECT_EQ(AlignCentre("ab", 1000).size(), 255u);
  EXPECT_EQ(AlignRight("ab", 5), "   ab");
  EXPECT_EQ(AlignRight("abcdef", 3), "abc");
  EXPECT_EQ(AlignRight("ab", -4), "");
  EXPECT_EQ(AlignRight("@X1F", 6), "  @X1F");  // colour codes count as shown here
}

}  // namespace

}  // namespace dudazir
