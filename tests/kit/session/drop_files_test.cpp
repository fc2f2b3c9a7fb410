/*
 * Checks the readers that turn the text of DOOR32.SYS, DOOR.SYS and DORINFO drop files into a
 * DropFileFacts, with its embedded session record. A builder for each format composes a
 * well-formed file, from which a row changes numbered lines or cuts off the end. RunReaderTable
 * feeds each text to one reader twice, with LF and with CR LF ends, and ExpectFacts compares the
 * outcome with the row's Want. Further tests cover the board name, fields outside Want, the
 * password line, oversized input and telling a file's kind from its name.
 */
#include "kit/session/drop_files.h"

#include <gtest/gtest.h>

#include "support/drop_file_text.h"

#include <map>
#include <string>
#include <vector>

namespace dudazir {

namespace {

// Every row's text is written with LF ends; each is also read with CR LF.
std::string Crlf(const std::string& text) {
  // A text that already has CR LF ends would come out with CR CR LF, so pass in LF text.
  std::string out;
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

// Rows are written with LF ends and also read with CR LF.
std::string Compose(std::vector<std::string> lines, const LineChanges& changes, std::size_t count) {
  // Line numbers in the changes count from 1, as in the formats' descriptions, and count says how
  // many lines remain: Door32({}, 7) stops after the handle, so the security, time, emulation and
  // node lines are absent.
  return ComposeDropFile(std::move(lines), changes, count, "\n");
}

// Takes the raw record, unused bytes of its text fields included, so one comparison or search
// covers fields that no test names.
std::string RecordBytes(const SessionRecord& r) { return std::string(r.bytes.begin(), r.bytes.end()); }

// What a row expects; fields left at their initial values are not checked.
struct Want {
  // Rows fill this by position, so a new or moved field shifts the meaning of each row in the
  // tables. ExpectFacts compares the initial values too, apart from port: a row of {} claims that
  // the reader found no line, speed, node, terminal or names.
  DropLine::Kind line = DropLine::Kind::kNotSaid;
  int port = 0;
  std::string lineName;
  // -1 means the file gave no usable speed, which differs from 0, the speed a local session may
  // state.
  std::int32_t speed = -1;
  std::int32_t node = -1;
  CallerTerminal terminal = CallerTerminal::kNotSaid;
  std::string name, handle;
  std::uint16_t security = 0;
  // The default stands for a time that is missing or unreadable. A time that is stated but used up
  // is 0, so the two must stay distinct.
  std::uint16_t minutes = kDropFileDefaultMinutes;
};

// The name goes into the failure trace, as the rows of a table share the same assertions.
struct ReaderCase {
  const char* name;
  std::string text;  // LF line ends
  Want want;
};

void ExpectFacts(const DropFileFacts& f, const Want& w) {
  EXPECT_EQ(f.line.kind, w.line);
  // For kNoHandle the port holds the comm type, such as 2 for a telnet caller whose handle is -1.
  // For the other kinds the row's port is not compared; the 1 in the kNamed rows just fills the
  // position before lineName.
  if (w.line == DropLine::Kind::kPort || w.line == DropLine::Kind::kNoHandle) {
    EXPECT_EQ(f.line.port, w.port);
  }
  EXPECT_EQ(f.line.name.str(), w.lineName);
  EXPECT_EQ(f.speed, w.speed);
  EXPECT_EQ(f.node, w.node);
  EXPECT_EQ(f.terminal, w.terminal);
  EXPECT_EQ(f.record.Str(ExitInfo::user_name).str(), w.name);
  EXPECT_EQ(f.record.Str(ExitInfo::handle).str(), w.handle);
  EXPECT_EQ(f.record.U16(ExitInfo::security), w.security);
  EXPECT_EQ(f.record.U16(ExitInfo::minutes_left), w.minutes);
  // Whatever the file held, the record's own defaults are there.
  EXPECT_EQ(f.record.U8(ExitInfo::status_line), 1);
  // The formats read here have no line for these two fields in the rows, so 1 must come from the
  // record's setup, even for an empty file.
  EXPECT_EQ(f.record.U8(ExitInfo::language), 1);
}

// Reader is a template parameter so that the plain reader functions can be passed as they are. The
// LF pass is held against the row; the CR LF pass is then held against the LF result, so a row
// states its expectations once.
template <typename Reader>
void RunReaderTable(Reader read, const std::vector<ReaderCase>& cases) {
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const DropFileFacts lf = read(c.text);
    ExpectFacts(lf, c.want);
    const DropFileFacts crlf = read(Crlf(c.text));
    // Comparing whole records catches a CR left at the end of a text field that Want has no member
    // for, such as the location or a phone number.
    EXPECT_EQ(RecordBytes(crlf.record), RecordBytes(lf.record)) << "CR LF reads otherwise than LF";
    EXPECT_EQ(crlf.line.name, lf.line.name);
    EXPECT_EQ(crlf.speed, lf.speed);
    EXPECT_EQ(crlf.node, lf.node);
    EXPECT_EQ(crlf.terminal, lf.terminal);
  }
}

// --- DOOR32.SYS ---

std::string Door32(const LineChanges& changes = {}, std::size_t lines = 11) {
  // The base caller: comm type 2, handle 5, security 50, 42 minutes, emulation 1 and node 3. The
  // escape \x81 ends before the r because r is no hex digit; a letter from a to f there would be
  // drawn into the escape.
  return Compose({"2", "5", "38400", "Some BBS 1.12", "7", "J\x81rgen vanDyke", "jUrGeN", "50", "42", "1", "3"},
                 changes, lines);
}

// The comm type picks the line: 2 with handle 5 gives "socket:5", 1 with 0 gives "fd:0", and 0 is
// local. Bad numbers are treated field by field: security 70000 becomes 0, node 40000 becomes -1,
// while 99999 minutes are held at 65535 and -5 at 0. Minutes of -99999999999 do not fit 32 bits
// and count as unreadable, so they give the default instead of 0.
TEST(DropFileReaderTest, Door32) {
  using K = DropLine::Kind;
  const std::string name = "J\x81rgen vanDyke";
  // Rows that damage one line still expect the other facts intact, which shows that a bad value
  // does not stop the reader or shift later lines.
  RunReaderTable(
      ReadDoor32,
      {
          {"a telnet caller",
           Door32(),
           {K::kNamed, 1, "socket:5", 38400, 3, CallerTerminal::kAnsi, name, "jUrGeN", 50, 42}},
          {"a serial caller",
           Door32({{1, "1"}, {2, "0"}}),
           {K::kNamed, 1, "fd:0", 38400, 3, CallerTerminal::kAnsi, name, "jUrGeN", 50, 42}},
          {"local, speed 0",
           Door32({{1, "0"}, {2, "0"}, {3, "0"}}),
           {K::kLocal, 0, "", 0, 3, CallerTerminal::kAnsi, name, "jUrGeN", 50, 42}},
          {"blanks around the numbers",
           Door32({{1, " 2 "}, {2, "\t5"}, {3, " 19200"}, {8, "50 "}, {9, " 42 "}, {11, " 3"}}),
           {K::kNamed, 1, "socket:5", 19200, 3, CallerTerminal::kAnsi, name, "jUrGeN", 50, 42}},
          {"no handle: the name stands for it",
           Door32({{7, ""}}),
           {K::kNamed, 1, "socket:5", 38400, 3, CallerTerminal::kAnsi, name, name, 50, 42}},
          {"cut after the names",
           Door32({}, 7),
           {K::kNamed, 1, "socket:5", 38400, -1, CallerTerminal::kNotSaid, name, "jUrGeN", 0, kDropFileDefaultMinutes}},
          {"only the comm type", Door32({}, 1), {K::kNoHandle, 2, "", -1, -1, CallerTerminal::kNotSaid, "", "", 0}},
          {"empty", "", {}},
          {"a comm type no host writes",
           Door32({{1, "5"}}),
           {K::kNotSaid, 0, "", 38400, 3, CallerTerminal::kAnsi, name, "jUrGeN", 50, 42}},
          {"a serial line without a handle",
           Door32({{1, "1"}, {2, "COM1"}}),
           {K::kNoHandle, 1, "COM1", 38400, 3, CallerTerminal::kAnsi, name, "jUrGeN", 50, 42}},
          {"a negative handle",
           Door32({{2, "-4"}}),
           {K::kNoHandle, 2, "-4", 38400, 3, CallerTerminal::kAnsi, name, "jUrGeN", 50, 42}},
          {"a host that keeps the connection: handle -1",
           Door32({{2, "-1"}, {3, "115200"}}),
           {K::kNoHandle, 2, "-1", 115200, 3, CallerTerminal::kAnsi, name, "jUrGeN", 50, 42}},
          {"a telnet caller with no handle line",
           Door32({{2, ""}}),
           {K::kNoHandle, 2, "", 38400, 3, CallerTerminal::kAnsi, name, "jUrGeN", 50, 42}},
          {"numbers out of range",
           Door32({{3, "-300"}, {8, "70000"}, {9, "99999"}, {10, "9"}, {11, "40000"}}),
           {K::kNamed, 1, "socket:5", -1, -1, CallerTerminal::kNotSaid, name, "jUrGeN", 0, 65535}},
          {"numbers past 32 bits",
           Door32({{2, "99999999999"}, {9, "-99999999999"}}),
           {K::kNoHandle, 2, "99999999999", 38400, 3, CallerTerminal::kAnsi, name, "jUrGeN", 50,
            kDropFileDefaultMinutes}},
          {"time already used up",
           Door32({{9, "-5"}}),
           {K::kNamed, 1, "socket:5", 38400, 3, CallerTerminal::kAnsi, name, "jUrGeN", 50, 0}},
          {"words where numbers belong",
           Door32({{3, "fast"}, {8, "lots"}, {9, "4 2"}, {11, "one"}}),
           {K::kNamed, 1, "socket:5", -1, -1, CallerTerminal::kAnsi, name, "jUrGeN", 0, kDropFileDefaultMinutes}},
          {"every emulation",
           Door32({{10, "4"}}),
           {K::kNamed, 1, "socket:5", 38400, 3, CallerTerminal::kMaxGraphics, name, "jUrGeN", 50, 42}},
          {"a Ctrl-Z ends the file",
           Door32({}, 5) + "\x1A" + "Named After\nthe end\n",
           {K::kNamed, 1, "socket:5", 38400, -1, CallerTerminal::kNotSaid, "", "", 0}},
          {"CR CR LF ends",
           "2\r\r\n5\r\r\n38400\r\r\n",
           {K::kNamed, 1, "socket:5", 38400, -1, CallerTerminal::kNotSaid, "", "", 0}},
          {"a name longer than the record's field",
           Door32({{6, std::string(300, 'N')}}),
           {K::kNamed, 1, "socket:5", 38400, 3, CallerTerminal::kAnsi, std::string(35, 'N'), "jUrGeN", 50, 42}},
      });
}

TEST(DropFileReaderTest, Door32EmulationsName) {
  const CallerTerminal want[] = {CallerTerminal::kAscii, CallerTerminal::kAnsi, CallerTerminal::kAvatar,
                                 CallerTerminal::kRip, CallerTerminal::kMaxGraphics};
  for (int e = 0; e < 5; ++e) {
    SCOPED_TRACE(e);
    EXPECT_EQ(ReadDoor32(Door32({{10, std::to_string(e)}})).terminal, want[e]);
  }
}

// The header's "@BOARDNAME@" has nothing else to go by where the host has
// no CONFIG.RA: DOOR32.SYS's line 4 names the board's software (and on some
// hosts the board), DORINFO's line 1 the board; DOOR.SYS names neither.
TEST(DropFileReaderTest, TheBoardNameComesFromTheLineThatNamesTheBoard) {
  const struct {
    const char* name;
    DropFileFacts facts;
    std::string board;
  } cases[] = {
      {"DOOR32.SYS line 4", ReadDoor32(Door32()), "Some BBS 1.12"},
      {"DOOR32.SYS, blanks around it", ReadDoor32(Door32({{4, "  Nightfall BBS "}})), "Nightfall BBS"},
      {"DOOR32.SYS cut before it", ReadDoor32(Door32({}, 3)), ""},
      {"DOOR32.SYS longer than a text", ReadDoor32(Door32({{4, std::string(300, 'B')}})), std::string(255, 'B')},
      {"DORINFO line 1", ReadDorInfo("The Board\nSy\nSop\nCOM1\n"), "The Board"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.facts.boardName.str(), c.board);
  }
}

// --- DOOR.SYS ---

std::string DoorSys(const LineChanges& changes = {}, std::size_t lines = 52) {
  LineChanges all = {{1, "COM2:"},      {2, "57600"},       {3, "8"},         {4, "4"},          {5, "115200"},
                     {6, "Y"},          {7, "Y"},           {8, "Y"},         {9, "Y"},          {10, "MARY o'BRIEN"},
                     {11, "K\x94ln"},   {12, "555-0101"},   {13, "555-0102"}, {14, "hunter2pw"}, {15, "30"},
                     {16, "87"},        {17, "12-31-2025"}, {18, "2700"},     {19, "45"},        {20, "GR"},
                     {21, "24"},        {22, "N"},          {26, "12"},       {25, "01/01/27"},  {28, "9"},
                     {29, "41"},        {30, "120"},        {31, "9999"},     {32, "07/01/80"},  {33, "C:\\BBS\\"},
                     {35, "Zelda Mox"}, {36, "Maz"},        {37, "04:00"},    {45, "21:40"},     {48, "2210"},
                     {49, "9650"},      {52, "12"}};
  // Assigning by line number lets the row's value replace the base value; lines the row does not
  // mention keep theirs.
  for (const auto& [n, v] : changes) all[n] = v;
  return Compose({}, all, lines);
}

TEST(DropFileReaderTest, DoorSys) {
  using K = DropLine::Kind;
  const std::string name = "MARY o'BRIEN";
  const CallerTerminal ansi = CallerTerminal::kAnsi;
  RunReaderTable(
      ReadDoorSys,
      {
          {"the 52-line form", DoorSys(), {K::kPort, 2, "", 57600, 4, ansi, name, "Maz", 30, 45}},
          {"the old 31-line form", DoorSys({}, 31), {K::kPort, 2, "", 57600, 4, ansi, name, name, 30, 45}},
          {"local", DoorSys({{1, "COM0:"}, {2, "0"}}), {K::kLocal, 0, "", 115200, 4, ansi, name, "Maz", 30, 45}},
          {"local, no speed anywhere",
           DoorSys({{1, "COM0:"}, {2, "0"}, {5, "N"}}),
           {K::kLocal, 0, "", 0, 4, ansi, name, "Maz", 30, 45}},
          {"a port without colon, lower case",
           DoorSys({{1, "com3"}}),
           {K::kPort, 3, "", 57600, 4, ansi, name, "Maz", 30, 45}},
          {"the caller's speed 0: the locked speed",
           DoorSys({{2, "0"}}),
           {K::kPort, 2, "", 115200, 4, ansi, name, "Maz", 30, 45}},
          {"an old host's Y/N for the locked speed",
           DoorSys({{2, "0"}, {5, "Y"}}),
           {K::kPort, 2, "", 0, 4, ansi, name, "Maz", 30, 45}},
          {"blanks in numbers",
           DoorSys({{2, " 57600 "}, {4, " 4"}, {15, "30 "}, {19, " 45"}}),
           {K::kPort, 2, "", 57600, 4, ansi, name, "Maz", 30, 45}},
          {"no minutes line: the seconds", DoorSys({{19, ""}}), {K::kPort, 2, "", 57600, 4, ansi, name, "Maz", 30, 45}},
          {"neither minutes nor seconds",
           DoorSys({{18, "x"}, {19, ""}}),
           {K::kPort, 2, "", 57600, 4, ansi, name, "Maz", 30, kDropFileDefaultMinutes}},
          {"no graphics",
           DoorSys({{20, "NG"}}),
           {K::kPort, 2, "", 57600, 4, CallerTerminal::kAscii, name, "Maz", 30, 45}},
          {"a seven-bit caller",
           DoorSys({{20, "7e"}}),
           {K::kPort, 2, "", 57600, 4, CallerTerminal::kSevenBit, name, "Maz", 30, 45}},
          {"an unknown graphics mode",
           DoorSys({{20, "XX"}}),
           {K::kPort, 2, "", 57600, 4, CallerTerminal::kNotSaid, name, "Maz", 30, 45}},
          {"a port out of range", DoorSys({{1, "COM300:"}}), {K::kNotSaid, 0, "", 57600, 4, ansi, name, "Maz", 30, 45}},
          {"a port that is no port",
           DoorSys({{1, "LPT1:"}}),
           {K::kNotSaid, 0, "", 57600, 4, ansi, name, "Maz", 30, 45}},
          {"numbers out of range",
           DoorSys({{2, "-1"}, {5, "-1"}, {4, "-2"}, {15, "65536"}, {19, "70000"}}),
           {K::kPort, 2, "", -1, -1, ansi, name, "Maz", 0, 65535}},
          {"cut after the port", DoorSys({}, 1), {K::kPort, 2, "", -1, -1, CallerTerminal::kNotSaid, "", "", 0}},
          {"empty", "", {}},
      });
}

TEST(DropFileReaderTest, DoorSysFillsTheRecordsOtherFields) {
  // Read with CR LF ends, so the exact text comparisons below would also show a CR that stayed in
  // a field.
  const DropFileFacts f = ReadDoorSys(Crlf(DoorSys()));
  const SessionRecord& r = f.record;
  EXPECT_EQ(r.Str(ExitInfo::location), "K\x94ln");  // code page 437 bytes kept
  EXPECT_EQ(r.Str(ExitInfo::voice_phone), "555-0101");
  EXPECT_EQ(r.Str(ExitInfo::data_phone), "555-0102");
  EXPECT_EQ(r.S32(ExitInfo::times_on), 87);
  // The year is shortened, not the text cut: the first eight characters of "12-31-2025" would be
  // "12-31-20", a wrong year.
  EXPECT_EQ(r.Str(ExitInfo::last_date_on), "12-31-25");  // the century does not fit
  EXPECT_EQ(r.Str(ExitInfo::subscription_date), "01/01/27");
  EXPECT_EQ(r.S16(ExitInfo::user_record), 12);
  EXPECT_EQ(r.S32(ExitInfo::uploads), 9);
  EXPECT_EQ(r.S32(ExitInfo::downloads), 41);
  EXPECT_EQ(r.S32(ExitInfo::today_kb), 120);
  EXPECT_EQ(r.Str(ExitInfo::birth_date), "07/01/80");
  EXPECT_EQ(r.Str(ExitInfo::event_time), "04:00");
  EXPECT_EQ(r.Str(ExitInfo::last_time_on), "21:40");
  EXPECT_EQ(r.S32(ExitInfo::upload_kb), 2210);
  EXPECT_EQ(r.S32(ExitInfo::download_kb), 9650);
  EXPECT_EQ(r.U16(ExitInfo::msgs_posted), 12);
  // The sysop's name is kept beside the record, not in it.
  EXPECT_EQ(f.sysopName, "Zelda Mox");
  // A word that is no time leaves the event time empty instead of being copied into the field.
  EXPECT_EQ(ReadDoorSys(DoorSys({{37, "none"}})).record.Str(ExitInfo::event_time), "");
}

TEST(DropFileReaderTest, DoorSysPasswordIsNeverTaken) {
  for (const std::string& text : {DoorSys(), DoorSys({{10, ""}, {36, ""}}), DoorSys({}, 14)}) {
    const DropFileFacts f = ReadDoorSys(text);
    // Searches the raw bytes, so the password would be found in whichever text field it landed. It
    // must stay unlike the other sample values for this to hold.
    EXPECT_EQ(RecordBytes(f.record).find("hunter2pw"), std::string::npos);
    // These two names lie outside the record, so the byte search above does not reach them.
    EXPECT_EQ(f.sysopName.view().find("hunter2pw"), std::string_view::npos);
    EXPECT_EQ(f.boardName.view().find("hunter2pw"), std::string_view::npos);
  }
}

// --- DORINFO<n>.DEF ---

std::string DorInfo(const LineChanges& changes = {}, std::size_t lines = 13) {
  return Compose({"The Mox Board", "Zelda", "Mox", "COM1", "19200 BAUD,N,8,1", "0", "BOB", "mcKay", "Dundee", "1", "25",
                  "33", "-1"},
                 changes, lines);
}

// The rows expect node -1 and a handle equal to the caller's name, as the text supplies neither.
// First and last name are joined by one blank, and with an empty last name the result is "BOB"
// with no blank left over. "0 BAUD" gives speed 0, but "BAUD" alone gives -1.
TEST(DropFileReaderTest, DorInfo) {
  using K = DropLine::Kind;
  const CallerTerminal ansi = CallerTerminal::kAnsi;
  RunReaderTable(
      ReadDorInfo,
      {
          {"a caller on COM1", DorInfo(), {K::kPort, 1, "", 19200, -1, ansi, "BOB mcKay", "BOB mcKay", 25, 33}},
          {"no FOSSIL line", DorInfo({}, 12), {K::kPort, 1, "", 19200, -1, ansi, "BOB mcKay", "BOB mcKay", 25, 33}},
          {"local",
           DorInfo({{4, "COM0"}, {5, "0 BAUD,N,8,1"}}),
           {K::kLocal, 0, "", 0, -1, ansi, "BOB mcKay", "BOB mcKay", 25, 33}},
          {"no last name", DorInfo({{8, ""}}), {K::kPort, 1, "", 19200, -1, ansi, "BOB", "BOB", 25, 33}},
          {"blanks in numbers",
           DorInfo({{5, "  9600 BAUD"}, {11, " 25 "}, {12, "\t33"}}),
           {K::kPort, 1, "", 9600, -1, ansi, "BOB mcKay", "BOB mcKay", 25, 33}},
          {"a speed that is no number",
           DorInfo({{5, "BAUD"}}),
           {K::kPort, 1, "", -1, -1, ansi, "BOB mcKay", "BOB mcKay", 25, 33}},
          {"numbers out of range",
           DorInfo({{4, "COM999"}, {10, "3"}, {11, "-1"}, {12, "-10"}}),
           {K::kNotSaid, 0, "", 19200, -1, CallerTerminal::kNotSaid, "BOB mcKay", "BOB mcKay", 0, 0}},
          {"cut before the caller", DorInfo({}, 5), {K::kPort, 1, "", 19200, -1, CallerTerminal::kNotSaid, "", "", 0}},
          {"empty", "", {}},
      });
  // Want has no members for the board, the sysop or the location, so the base file is read once
  // more for them.
  const DropFileFacts f = ReadDorInfo(DorInfo());
  EXPECT_EQ(f.boardName, "The Mox Board");
  EXPECT_EQ(f.sysopName, "Zelda Mox");
  EXPECT_EQ(f.record.Str(ExitInfo::location), "Dundee");
  // Emulation 1 is covered by the base file and 3 by the out-of-range row, where it counts as not
  // said.
  EXPECT_EQ(ReadDorInfo(DorInfo({{10, "2"}})).terminal, CallerTerminal::kAvatar);
  EXPECT_EQ(ReadDorInfo(DorInfo({{10, "0"}})).terminal, CallerTerminal::kAscii);
}

TEST(DropFileReaderTest, BinaryAndHugeFilesReadAsFarAsTheyGo) {
  std::string binary;
  // As 131 is odd, each run of 256 steps passes through all 256 byte values, so the 4096 bytes
  // hold each value 16 times, NUL, CR, LF and Ctrl-Z among them.
  for (int i = 0; i < 4096; ++i) binary += static_cast<char>((i * 131 + 7) & 0xFF);
  const std::string longLines(100000, 'x');
  const std::string manyLines(100000, '\n');
  // The list holds pointers because an initializer list of strings would copy the large texts.
  for (const std::string* text : std::initializer_list<const std::string*>{&binary, &longLines, &manyLines}) {
    for (DropFileKind kind : {DropFileKind::kDoor32, DropFileKind::kDoorSys, DropFileKind::kDorInfo}) {
      const DropFileFacts f = ReadDropFile(kind, *text);
      // 35 is the longest user name the record can hold, the same limit that cuts the
      // 300-character name in the DOOR32.SYS table.
      EXPECT_LE(f.record.Str(ExitInfo::user_name).size(), 35u);
      EXPECT_EQ(f.record.U8(ExitInfo::status_line), 1);
    }
  }
  // The second argument caps the number of lines. An overlong line keeps its first 255 characters
  // and the rest is dropped, not carried into a line of its own, so "second" is still the second
  // line.
  const auto lines = DropFileLines(longLines + "\nsecond\n", 64);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].size(), 255u);
  EXPECT_EQ(lines[1], "second");
  // 100000 line ends would make far more than 64 lines; reading stops at the cap.
  EXPECT_EQ(DropFileLines(manyLines, 64).size(), 64u);
}

// Letter case does not matter, and a path may use either kind of slash. The whole last part must
// match, so DOOR32.SYS.bak is refused, as are DORINFO names with a sign, a blank or the number
// 99999. DORINFO without a number is accepted with node -1.
TEST(DropFileReaderTest, KindOfAName) {
  struct Case {
    const char* name;
    std::optional<DropFileKind> kind;
    std::int32_t node;
  };
  const Case cases[] = {
      {"EXITINFO.BBS", DropFileKind::kExitInfo, -1},
      {"door32.sys", DropFileKind::kDoor32, -1},
      {"/srv/bbs/node1/Door.Sys", DropFileKind::kDoorSys, -1},
      {"C:\\RA\\DORINFO1.DEF", DropFileKind::kDorInfo, 1},
      {"dorinfo12.def", DropFileKind::kDorInfo, 12},
      {"DORINFO.DEF", DropFileKind::kDorInfo, -1},
      {"DORINFO-1.DEF", std::nullopt, -1},
      {"DORINFO 1.DEF", std::nullopt, -1},
      {"DORINFO99999.DEF", std::nullopt, -1},
      {"DOOR32.SYS.bak", std::nullopt, -1},
      {"/srv/bbs/node1", std::nullopt, -1},
      {"", std::nullopt, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // 77 is a value no row expects, so a call that recognises the name but leaves the node unset
    // fails the check below.
    std::int32_t node = 77;
    EXPECT_EQ(DropFileKindOf(c.name, node), c.kind);
    // For a name that is not recognised, the node is left unchecked, so the -1 in those rows only
    // fills the position.
    if (c.kind) {
      EXPECT_EQ(node, c.node);
    }
  }
}

}  // namespace

}  // namespace dudazir
