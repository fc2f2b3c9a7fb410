/*
 * Runs both directions of a console link in memory, feeding message bytes straight to the readers.
 * Attach, key, typing, window and list messages go through ConsoleMessageReader and come out as
 * events. The other way, the presenter draws into ScreenEncoder, and ScreenMessageReader applies
 * the resulting packets to a CellModel or reports them as events. A message is a type byte, a
 * two-byte length with the low byte first, then the payload. Readers remember earlier feeds, so
 * the refusal tests mostly give each bad message a reader of its own.
 */
#include "kit/console/console_protocol.h"

#include <gtest/gtest.h>

#include <string>

#include <dudazir/key_codes.h>
#include "fakes/recording_terminal.h"
#include "kit/screen/presenter.h"
#include "support/console_peer.h"

namespace dudazir {

namespace {

using peer::Bytes;
using peer::Msg;
using peer::U16;

std::string Attach(int rows = 25, int cols = 80) { return peer::AttachMsg(rows, cols); }

// A terminal that encodes what the presenter draws, as a console's link does.
class EncodingTerminal : public RecordingTerminal {
 public:
  // Both tests hand the same model to this constructor and to the presenter, so encoder and
  // presenter work from one picture of what the console already shows.
  explicit EncodingTerminal(const CellModel* shown) { encoder.SetShown(shown); }
  void Draw(int row, int col, std::uint8_t ch, std::uint8_t attr) override { encoder.Cell(row, col, ch, attr); }
  void PlaceCursor(int row, int col) override { encoder.Cursor(row, col); }
  // One packet per flush, which lets the tests tell the first screen (packets[0]) from the later
  // changes (packets[1]).
  void Flush() override { packets.push_back(encoder.Take()); }
  ScreenEncoder encoder;
  std::vector<std::string> packets;
};

// Each row starts seven characters further into the 76-character prose, so neighbouring rows
// differ and a cell written to the wrong row shows up. Rows 1, 7, 13 and 19 are 0x1E, the other
// text rows 0x07 and row 25 0x1F, which makes nine runs of one attribute.
CellModel TextScreen(int shift) {
  CellModel m;
  const std::string prose = "The news of the week: the file areas have been tidied and a new door added. ";
  for (int row = 1; row <= 24; ++row)
    for (int col = 1; col <= 80; ++col)
      m.CellAt(row, col) = {
          static_cast<std::uint8_t>(prose[static_cast<std::size_t>((row * 7 + col + shift) % prose.size())]),
          row % 6 == 1 ? std::uint8_t{0x1E} : std::uint8_t{0x07}};
  for (int col = 1; col <= 80; ++col) m.CellAt(25, col) = {static_cast<std::uint8_t>(0xB3), 0x1F};
  // Column first, then row, the reverse of CellAt: this is row 7, column 12.
  m.SetCursor(12, 7);
  return m;
}

TEST(MessageSplitterTest, AMessageSplitAcrossFeedsComesOutWhole) {
  const std::string all = Msg('K', U16(65)) + Msg('T', "abc");
  MessageSplitter split;
  std::vector<MessageSplitter::Message> out;
  // One byte per feed is the hardest split: the five bytes of the key and the six of the text
  // arrive in eleven feeds, cutting through both lengths and both payloads.
  for (std::size_t i = 0; i < all.size(); ++i) {
    std::vector<MessageSplitter::Message> got;
    ASSERT_TRUE(split.Feed(Bytes(all.substr(i, 1)), got));
    for (auto& m : got) {
      // Copied out: the payload is valid only until the next feed.
      EXPECT_TRUE(m.type == 'K' || m.type == 'T');
      if (m.type == 'T') {
        EXPECT_EQ(std::string(m.payload.begin(), m.payload.end()), "abc");
      }
      // The copy still refers to the splitter's payload, so once the loop moves on only the number
      // of entries in out may be relied on.
      out.push_back(m);
    }
  }
  EXPECT_EQ(out.size(), 2u);
}

TEST(MessageSplitterTest, ALengthOverTheLimitIsRefusedBeforeAnyOfItIsKept) {
  MessageSplitter split;
  std::vector<MessageSplitter::Message> out;
  std::string head = "T";
  // The limit plus one has to fit in 16 bits, or the cast would wrap to a small length. No payload
  // follows, so the refusal must come from the three header bytes alone.
  PutU16(head, static_cast<std::uint16_t>(ConsoleMsg::kMaxPayload + 1));
  EXPECT_FALSE(split.Feed(Bytes(head), out));
}

TEST(ConsoleMessageReaderTest, AttachThenKeysTypingAndAWindowChange) {
  ConsoleMessageReader reader;
  std::vector<ConsoleEvent> ev;
  ASSERT_TRUE(reader.Feed(Bytes(Attach(40, 120) + Msg('K', U16('x')) + Msg('K', U16(KeyCode::F(1))) + Msg('T', "ls\r") +
                                Msg('Z', U16(30) + U16(100))),
                          ev));
  ASSERT_EQ(ev.size(), 5u);
  EXPECT_EQ(ev[0].kind, ConsoleEvent::Kind::kAttach);
  EXPECT_EQ(ev[0].rows, 40);
  EXPECT_EQ(ev[0].cols, 120);
  EXPECT_EQ(ev[1].key, 'x');
  EXPECT_EQ(ev[2].key, KeyCode::F(1));
  EXPECT_EQ(ev[3].typed, "ls\r");
  EXPECT_EQ(ev[4].kind, ConsoleEvent::Kind::kWindow);
  EXPECT_EQ(ev[4].rows, 30);
  EXPECT_TRUE(reader.Attached());
}

TEST(ConsoleMessageReaderTest, KeysBeforeAnAttachAreNotTheProtocol) {
  ConsoleMessageReader reader;
  std::vector<ConsoleEvent> ev;
  EXPECT_FALSE(reader.Feed(Bytes(Msg('K', U16('x'))), ev));
  EXPECT_TRUE(ev.empty());
}

TEST(ConsoleMessageReaderTest, NothingOfAFeedWithGarbageIsActedOn) {
  ConsoleMessageReader reader;
  std::vector<ConsoleEvent> ev;
  ASSERT_TRUE(reader.Feed(Bytes(Attach()), ev));
  // Drops the attach event, so that the empty check below speaks for the second feed only.
  ev.clear();
  EXPECT_FALSE(reader.Feed(Bytes(Msg('K', U16('a')) + Msg('?', "x")), ev));
  EXPECT_TRUE(ev.empty()) << "the good key before the garbage is dropped too";
}

// The accepted codes are not one unbroken range: 256 is refused although function keys pass. Each
// value gets a new reader, so an earlier refusal cannot be what fails it.
TEST(ConsoleMessageReaderTest, KeyCodesOutsideTheKitsAreRefused) {
  for (int bad : {0, 256, 512, 65535}) {
    ConsoleMessageReader reader;
    std::vector<ConsoleEvent> ev;
    EXPECT_FALSE(reader.Feed(Bytes(Attach() + Msg('K', U16(static_cast<std::uint16_t>(bad)))), ev)) << bad;
  }
  ConsoleMessageReader reader;
  std::vector<ConsoleEvent> ev;
  // The frame is complete with its length of 1, so this is refused for the key's size and not left
  // waiting for a second byte.
  EXPECT_FALSE(reader.Feed(Bytes(Attach() + Msg('K', "x")), ev)) << "a key of one byte";
}

// Unlike a key, a list request needs no attach before it. Afterwards even a well-formed attach is
// refused.
TEST(ConsoleMessageReaderTest, AListRequestIsTheLastMessage) {
  ConsoleMessageReader reader;
  std::vector<ConsoleEvent> ev;
  EXPECT_TRUE(reader.Feed(Bytes(Msg('L')), ev));
  ASSERT_EQ(ev.size(), 1u);
  EXPECT_EQ(ev[0].kind, ConsoleEvent::Kind::kList);
  EXPECT_FALSE(reader.Feed(Bytes(Attach()), ev));
}

TEST(ConsoleMessageReaderTest, AnAttachOfAnotherVersionOrNoWindowIsRefused) {
  ConsoleMessageReader a, b;
  std::vector<ConsoleEvent> ev;
  // The payload is a version byte, then rows and columns. The 25 by 80 window is the one Attach()
  // sends by default, leaving the version as the only thing wrong.
  EXPECT_FALSE(a.Feed(Bytes(Msg('A', std::string(1, '\x09') + U16(25) + U16(80))), ev));
  EXPECT_FALSE(b.Feed(Bytes(Attach(0, 80)), ev));
}

// The size limit holds only if runs carry on across row ends. A cell message costs 6 bytes besides
// its characters (header 3, position 2, attribute 1) and the cursor message 5, so nine runs need
// 2000 + 54 + 5 = 2059 bytes, under the 2077 allowed. A message per row would add 150 and fail.
TEST(ScreenEncoderTest, APresentedScreenReadsBackAsTheSameModel) {
  const CellModel now = TextScreen(0);
  CellModel shown;
  EncodingTerminal term(&shown);
  PresentAll(now, shown, term);
  ASSERT_EQ(term.packets.size(), 1u);
  CellModel console;
  ScreenMessageReader reader(console);
  std::vector<ScreenEvent> ev;
  ASSERT_TRUE(reader.Feed(Bytes(term.packets[0]), ev));
  EXPECT_TRUE(ev.empty());
  EXPECT_EQ(console.Cells(), now.Cells());
  EXPECT_EQ(console.CursorRow(), 7);
  EXPECT_EQ(console.CursorCol(), 12);
  // One message per run of an attribute: far fewer than one per cell.
  EXPECT_LT(term.packets[0].size(), 2000u + 12 * 6 + 5);
}

TEST(ScreenEncoderTest, ChangesAfterTheFirstScreenSendOnlyTheirCellsAndShortGapsAreFilled) {
  CellModel now = TextScreen(0), shown;
  EncodingTerminal term(&shown);
  PresentAll(now, shown, term);
  CellModel console;
  ScreenMessageReader reader(console);
  std::vector<ScreenEvent> ev;
  ASSERT_TRUE(reader.Feed(Bytes(term.packets[0]), ev));

  now.CellAt(3, 10).ch = '#';
  now.CellAt(3, 13).ch = '#';  // two cells apart, same attribute: one message
  now.CellAt(20, 70) = {'@', 0x4F};
  // Compares with what PresentAll left in shown, so only the three edited cells count as changed.
  // Columns 10 to 13 of row 3 travel as one run, the unchanged 11 and 12 included; row 20 needs a
  // message of its own.
  Present(now, shown, term);
  ASSERT_EQ(term.packets.size(), 2u);
  const std::string& p = term.packets[1];
  int cellMessages = 0;
  for (std::size_t at = 0; at + 3 <= p.size();) {
    // The bytes go through uint8_t first because a plain char may be signed, and a length byte of
    // 0x80 or more would then spoil the sum.
    const std::size_t len = static_cast<std::uint8_t>(p[at + 1]) | (static_cast<std::uint8_t>(p[at + 2]) << 8);
    if (p[at] == ConsoleMsg::kCells) ++cellMessages;
    at += 3 + len;
  }
  EXPECT_EQ(cellMessages, 2);
  // The same reader and model as for the first packet: the second holds only changes and means
  // nothing without the screen before it.
  ASSERT_TRUE(reader.Feed(Bytes(p), ev));
  EXPECT_EQ(console.Cells(), now.Cells());
}

TEST(ScreenMessageReaderTest, NoWriteOutsideTheScreen) {
  CellModel console;
  const CellModel before = console;
  ScreenMessageReader reader(console);
  std::vector<ScreenEvent> ev;
  // Positions count from 0 across 25 rows of 80, so 1999 is the last cell: 'a' would fit and 'b'
  // would land on 2000.
  std::string cells = U16(1999);
  cells += '\x07';
  cells += "ab";  // one past the last cell
  EXPECT_FALSE(reader.Feed(Bytes(Msg('C', cells)), ev));
  EXPECT_EQ(console, before) << "none of it written";
  ScreenMessageReader r2(console);
  EXPECT_FALSE(r2.Feed(Bytes(Msg('C', U16(2000) + "\x07" + "a")), ev));
  ScreenMessageReader r3(console);
  // Row and column are one byte each, counted from 0, so 0x19 is row 26 and 0x50 column 81. The
  // explicit length keeps the zero byte, which would otherwise end the string.
  EXPECT_FALSE(r3.Feed(Bytes(Msg('X', std::string("\x19\x00", 2))), ev)) << "row 26";
  ScreenMessageReader r4(console);
  EXPECT_FALSE(r4.Feed(Bytes(Msg('X', std::string("\x00\x50", 2))), ev)) << "column 81";
  EXPECT_EQ(console, before);
}

TEST(ScreenMessageReaderTest, TheNodesEntryAndTheProgramMessagesComeBackAsEvents) {
  NodeInfo info;
  info.node = 7;
  info.pid = 4242;
  info.caller = "Ada Lindqvist";
  info.door = "moxnews";
  info.doing = "Viewing Mox News";
  info.since = "2026-12-25 10:00:00";
  CellModel console;
  ScreenMessageReader reader(console);
  std::vector<ScreenEvent> ev;
  ASSERT_TRUE(reader.Feed(
      Bytes(InfoMessage(info) + Msg('P') + Msg('O', "hi\r\n") + Msg('E') + Msg('B', std::string(1, '\0'))), ev));
  ASSERT_EQ(ev.size(), 5u);
  EXPECT_EQ(ev[0].kind, ScreenEvent::Kind::kInfo);
  EXPECT_EQ(ev[0].info.node, 7);
  EXPECT_EQ(ev[0].info.pid, 4242u);
  EXPECT_EQ(ev[0].info.caller, "Ada Lindqvist");
  EXPECT_EQ(ev[0].info.since, "2026-12-25 10:00:00");
  EXPECT_EQ(ev[1].kind, ScreenEvent::Kind::kProgram);
  EXPECT_EQ(ev[2].output, "hi\r\n");
  EXPECT_EQ(ev[3].kind, ScreenEvent::Kind::kProgramEnd);
  EXPECT_EQ(ev[4].kind, ScreenEvent::Kind::kBye);
}

TEST(ScreenMessageReaderTest, AnEntryCarriesTheBoardsNameWhenThereIsOneAndNotesComeBackAsEvents) {
  NodeInfo info;
  info.node = 1;
  info.board = "Mox BBS";
  CellModel console;
  ScreenMessageReader reader(console);
  std::vector<ScreenEvent> ev;
  ASSERT_TRUE(reader.Feed(Bytes(InfoMessage(info) + InfoMessage(NodeInfo{}) +
                                Msg(ConsoleMsg::kNote, "the sysop is running a program") + Msg(ConsoleMsg::kNote)),
                          ev));
  ASSERT_EQ(ev.size(), 4u);
  EXPECT_EQ(ev[0].info.board, "Mox BBS");
  EXPECT_EQ(ev[1].info.board, "") << "an entry of four texts, as an older node sends";
  EXPECT_EQ(ev[2].kind, ScreenEvent::Kind::kNote);
  EXPECT_EQ(ev[2].output, "the sysop is running a program");
  EXPECT_EQ(ev[3].kind, ScreenEvent::Kind::kNote);
  EXPECT_EQ(ev[3].output, "");
  // 255 is the most a one-byte length can say, so 256 is the first size refused. An empty note, as
  // above, is still an event.
  EXPECT_FALSE(ScreenMessageReader(console).Feed(Bytes(Msg(ConsoleMsg::kNote, std::string(256, 'x'))), ev))
      << "a note longer than a text is not the protocol";
}

TEST(ScreenMessageReaderTest, AnEntryWithATextRunningPastItsEndIsRefused) {
  std::string info = InfoMessage(NodeInfo{});
  // Only the text's own length byte changes. The message length still matches, so the frame
  // arrives whole and the refusal has to come from reading the entry.
  info[info.size() - 1] = '\x05';  // the last text says 5 bytes and has none
  CellModel console;
  ScreenMessageReader reader(console);
  std::vector<ScreenEvent> ev;
  EXPECT_FALSE(reader.Feed(Bytes(info), ev));
}

}  // namespace

}  // namespace dudazir
