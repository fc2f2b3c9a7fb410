// The messages between a node and dudazir-console (DESIGN.md, "The sysop
// console of a headless node").
//
// A message is a type byte, a 16-bit little-endian payload length and the
// payload; each packet on the socket holds whole messages. The readers take
// whatever a peer sends: they stop at the first thing that is not the
// protocol, and the one for the screen never writes outside 80 x 25.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "kit/screen/cell_model.h"

namespace dudazir {

namespace ConsoleMsg {
inline constexpr std::uint8_t kVersion = 1;
// The longest payload either side accepts.
inline constexpr std::size_t kMaxPayload = 8192;

// From a console to the node.
inline constexpr char kList = 'L';    // -: the node's entry of the list, then the node closes
inline constexpr char kAttach = 'A';  // u8 version, u16 rows, u16 cols (the console's window)
inline constexpr char kKey = 'K';     // u16 kit key code: 1-255 a byte, 257-511 256 + a scan code
inline constexpr char kTyped = 'T';   // bytes typed for a child program, 1 or more
inline constexpr char kWindow = 'Z';  // u16 rows, u16 cols: the console's window changed

// From the node to a console.
inline constexpr char kWelcome = 'W';         // u8 version, i16 node
inline constexpr char kInfo = 'I';            // i16 node, u32 pid, then four or five texts (u8 length, code page 437)
inline constexpr char kCells = 'C';           // u16 position (row * 80 + col, 0-based), u8 attribute, the characters
inline constexpr char kCursor = 'X';          // u8 row 0-24, u8 col 0-79
inline constexpr char kProgram = 'P';         // -: a child program starts, relayed to this console
inline constexpr char kOutput = 'O';          // what the child wrote, 1 or more bytes
inline constexpr char kProgramEnd = 'E';      // -: the child has ended; the whole screen follows
inline constexpr char kNote = 'N';            // a line to show over the screen (code page 437, 0-255 bytes; none: gone)
inline constexpr char kBye = 'B';             // u8 reason, one of these:
inline constexpr std::uint8_t kByeEnded = 0;  // the door has ended
inline constexpr std::uint8_t kByeFull = 1;   // every console place is taken by a console that reads
inline constexpr std::uint8_t kByeReplaced = 2;  // a new console took the place of this one, which read nothing
}  // namespace ConsoleMsg

// Appends one message; the payload is cut to kMaxPayload.
void PutConsoleMessage(std::string& out, char type, std::string_view payload);
// One message on its own.
std::string ConsoleMessage(char type, std::string_view payload = {});
void PutU16(std::string& out, std::uint16_t v);

// A node's entry in the list.
struct NodeInfo {
  int node = 0;
  std::uint32_t pid = 0;
  std::string caller, door, doing, since;  // code page 437, each at most 255 bytes
  std::string board;                       // the board's name, when the host gives one (the fifth text)
};
std::string InfoMessage(const NodeInfo& info);

// Splits a byte stream into messages. A message may span feeds; its type
// and length are checked as soon as its head is there, before any of its
// payload is kept or waited for.
class MessageSplitter {
 public:
  struct Message {
    char type;
    std::span<const std::uint8_t> payload;
  };
  // Which heads the reader takes: a known type, and a length it can have.
  using HeadCheck = bool (*)(char type, std::size_t length);
  explicit MessageSplitter(HeadCheck check = nullptr) : check_(check) {}
  // Appends the complete messages to `out` (valid until the next Feed);
  // false at a head that is not the protocol.
  bool Feed(std::span<const std::uint8_t> bytes, std::vector<Message>& out);

 private:
  HeadCheck check_;
  std::vector<std::uint8_t> buffer_;
  std::size_t used_ = 0;  // bytes of buffer_ already handed out
};

// What a console asks of the node.
struct ConsoleEvent {
  enum class Kind { kList, kAttach, kKey, kTyped, kWindow } kind;
  int key = 0;
  int rows = 0, cols = 0;
  std::string typed;
};

// The door's reader of console messages. The first message must be a list
// request or an attach; a list request is the last; keys need an attach.
class ConsoleMessageReader {
 public:
  // False when the bytes are not the protocol: the console is dropped, and
  // nothing it sent in that feed is acted on.
  bool Feed(std::span<const std::uint8_t> bytes, std::vector<ConsoleEvent>& events);
  bool Attached() const { return stage_ == Stage::kAttached; }

 private:
  enum class Stage { kHello, kAttached, kListed };
  static bool HeadOk(char type, std::size_t length);
  MessageSplitter split_{&HeadOk};
  Stage stage_ = Stage::kHello;
  std::vector<MessageSplitter::Message> messages_;
};

// Turns the presenter's cell draws into cell messages: consecutive cells of
// one attribute go in one message, and a short gap of unchanged cells of the
// same attribute is filled from `shown` so that the message goes on.
class ScreenEncoder {
 public:
  // What the console shows, as the presenter keeps it; may be null.
  void SetShown(const CellModel* shown) { shown_ = shown; }
  void Cell(int row, int col, std::uint8_t ch, std::uint8_t attr);  // 0-based
  void Cursor(int row, int col);
  // The messages since the last Take, as one packet; empty when none.
  std::string Take();
  bool Empty() const { return out_.empty() && runLen_ == 0 && !cursorDue_; }

 private:
  void EndRun();
  const CellModel* shown_ = nullptr;
  std::string out_;
  std::string run_;
  int runStart_ = 0, runLen_ = 0;
  std::uint8_t runAttr_ = 0;
  bool cursorDue_ = false;
  int cursorRow_ = 0, cursorCol_ = 0;
};

// What the node told a console, besides the cells.
struct ScreenEvent {
  enum class Kind { kWelcome, kInfo, kProgram, kOutput, kProgramEnd, kNote, kBye } kind;
  int node = 0;
  int reason = 0;
  NodeInfo info;
  std::string output;  // kOutput: the child's bytes; kNote: the note's text
};

// The console's reader of screen messages: cells and the cursor go into the
// model, always inside its 80 x 25 cells; everything else comes back as events.
class ScreenMessageReader {
 public:
  explicit ScreenMessageReader(CellModel& model) : model_(model) {}
  // False when the bytes are not the protocol (the console then leaves).
  bool Feed(std::span<const std::uint8_t> bytes, std::vector<ScreenEvent>& events);
  // Cells written since the last call, and whether the cursor moved.
  int TakeCellsWritten() {
    const int n = cellsWritten_;
    cellsWritten_ = 0;
    return n;
  }

 private:
  bool Apply(const MessageSplitter::Message& m, std::vector<ScreenEvent>& events);
  static bool HeadOk(char type, std::size_t length);
  CellModel& model_;
  MessageSplitter split_{&HeadOk};
  std::vector<MessageSplitter::Message> messages_;
  int cellsWritten_ = 0;
};

}  // namespace dudazir
