#include "kit/console/console_protocol.h"

#include <algorithm>

#include <dudazir/key_codes.h>

namespace dudazir {

namespace {

constexpr int kCells = CellModel::kRows * CellModel::kCols;
// Unchanged cells of the run's attribute taken into a run rather than
// starting a new message (whose head is 6 bytes).
constexpr int kMaxGap = 5;
// A run is cut before it makes a message longer than this.
constexpr int kMaxRun = 2048;

// Low byte first: 208, 7 reads as 2000. The caller makes sure that two bytes are there.
std::uint16_t U16(std::span<const std::uint8_t> p, std::size_t at) {
  return static_cast<std::uint16_t>(p[at] | (p[at + 1] << 8));
}

void PutText(std::string& out, std::string_view text) {
  // The length has to fit the one byte in front of the text, so a longer text is cut.
  const std::size_t n = std::min<std::size_t>(text.size(), 255);
  out += static_cast<char>(n);
  out.append(text.substr(0, n));
}

// Reads one length-prefixed text at `at`; false when it runs past the end.
bool TakeText(std::span<const std::uint8_t> p, std::size_t& at, std::string& text) {
  if (at >= p.size()) return false;
  const std::size_t n = p[at++];
  if (at + n > p.size()) return false;
  text.assign(reinterpret_cast<const char*>(p.data() + at), n);
  at += n;
  return true;
}

// Needs four bytes from `at` on. rows and cols are set even when the result is false.
bool WindowSize(std::span<const std::uint8_t> p, std::size_t at, int& rows, int& cols) {
  rows = U16(p, at);
  cols = U16(p, at + 2);
  return rows >= 1 && cols >= 1 && rows <= 4096 && cols <= 4096;
}

}  // namespace

void PutU16(std::string& out, std::uint16_t v) {
  out += static_cast<char>(v & 0xFF);
  out += static_cast<char>(v >> 8);
}

void PutConsoleMessage(std::string& out, char type, std::string_view payload) {
  // The cut also keeps the size within the 16-bit length field.
  payload = payload.substr(0, ConsoleMsg::kMaxPayload);
  out += type;
  PutU16(out, static_cast<std::uint16_t>(payload.size()));
  out.append(payload);
}

std::string ConsoleMessage(char type, std::string_view payload) {
  std::string out;
  PutConsoleMessage(out, type, payload);
  return out;
}

std::string InfoMessage(const NodeInfo& info) {
  std::string p;
  PutU16(p, static_cast<std::uint16_t>(info.node));
  for (int shift = 0; shift < 32; shift += 8) p += static_cast<char>((info.pid >> shift) & 0xFF);
  PutText(p, info.caller);
  PutText(p, info.door);
  PutText(p, info.doing);
  PutText(p, info.since);
  if (!info.board.empty()) PutText(p, info.board);
  return ConsoleMessage(ConsoleMsg::kInfo, p);
}

// --- MessageSplitter ---

bool MessageSplitter::Feed(std::span<const std::uint8_t> bytes, std::vector<Message>& out) {
  // Bytes already handed out are dropped only now, because the payloads of the previous feed are
  // spans into buffer_. The insert below may move the buffer too, so `all` is made after it.
  buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(used_));
  used_ = 0;
  buffer_.insert(buffer_.end(), bytes.begin(), bytes.end());
  const std::span<const std::uint8_t> all(buffer_);
  while (all.size() - used_ >= 3) {
    const std::size_t len = U16(all, used_ + 1);
    if (len > ConsoleMsg::kMaxPayload) return false;
    if (check_ && !check_(static_cast<char>(all[used_]), len)) return false;
    // An incomplete message stays in buffer_ for the next feed: a head that announces 5 bytes with
    // 2 of them present waits for the other 3.
    if (all.size() - used_ - 3 < len) break;
    out.push_back({static_cast<char>(all[used_]), all.subspan(used_ + 3, len)});
    used_ += 3 + len;
  }
  return true;
}

// --- ConsoleMessageReader ---

bool ConsoleMessageReader::HeadOk(char type, std::size_t length) {
  switch (type) {
    case ConsoleMsg::kList:
      return length == 0;
    case ConsoleMsg::kAttach:
      return length == 5;
    case ConsoleMsg::kKey:
      return length == 2;
    case ConsoleMsg::kTyped:
      return length >= 1 && length <= 4096;
    case ConsoleMsg::kWindow:
      return length == 4;
    default:
      return false;
  }
}

bool ConsoleMessageReader::Feed(std::span<const std::uint8_t> bytes, std::vector<ConsoleEvent>& events) {
  messages_.clear();
  if (stage_ == Stage::kListed && !bytes.empty()) return false;  // a list request is the last message
  if (!split_.Feed(bytes, messages_)) return false;
  // Events are gathered here and passed on only once the whole feed has proved good, so a bad
  // message also discards the good ones before it.
  std::vector<ConsoleEvent> got;
  for (const MessageSplitter::Message& m : messages_) {
    const std::span<const std::uint8_t> p = m.payload;
    ConsoleEvent e{};
    // Catches a message behind the list request in the same feed; the check at the top catches
    // bytes that come in a later one.
    if (stage_ == Stage::kListed) return false;
    if (stage_ == Stage::kHello) {
      if (m.type == ConsoleMsg::kList && p.empty()) {
        e.kind = ConsoleEvent::Kind::kList;
        stage_ = Stage::kListed;
      } else if (m.type == ConsoleMsg::kAttach && p.size() == 5 && p[0] == ConsoleMsg::kVersion &&
                 WindowSize(p, 1, e.rows, e.cols)) {
        e.kind = ConsoleEvent::Kind::kAttach;
        stage_ = Stage::kAttached;
      } else {
        return false;
      }
      got.push_back(std::move(e));
      continue;
    }
    // Once attached, a second attach or a list request falls to the default and is refused.
    switch (m.type) {
      case ConsoleMsg::kKey: {
        if (p.size() != 2) return false;
        e.key = U16(p, 0);
        // A byte, or 256 + a scan code; 0 and 256 would read as a lead-in with no key.
        if (e.key <= 0 || e.key == KeyCode::kExtended || e.key > KeyCode::kExtended + 255) return false;
        e.kind = ConsoleEvent::Kind::kKey;
        break;
      }
      case ConsoleMsg::kTyped:
        if (p.empty()) return false;
        e.kind = ConsoleEvent::Kind::kTyped;
        e.typed.assign(reinterpret_cast<const char*>(p.data()), p.size());
        break;
      case ConsoleMsg::kWindow:
        if (p.size() != 4 || !WindowSize(p, 0, e.rows, e.cols)) return false;
        e.kind = ConsoleEvent::Kind::kWindow;
        break;
      default:
        return false;
    }
    got.push_back(std::move(e));
  }
  for (ConsoleEvent& e : got) events.push_back(std::move(e));
  return true;
}

// --- ScreenEncoder ---

void ScreenEncoder::EndRun() {
  if (runLen_ == 0) return;
  std::string p;
  PutU16(p, static_cast<std::uint16_t>(runStart_));
  p += static_cast<char>(runAttr_);
  p += run_;
  PutConsoleMessage(out_, ConsoleMsg::kCells, p);
  run_.clear();
  runLen_ = 0;
}

// Adds the cell to the open run when it follows on directly or after a short gap; otherwise the
// run is closed and a new one starts. Positions are counted across the whole screen, so a run may
// go on from the end of one row into the next.
void ScreenEncoder::Cell(int row, int col, std::uint8_t ch, std::uint8_t attr) {
  if (row < 0 || row >= CellModel::kRows || col < 0 || col >= CellModel::kCols) return;
  const int pos = row * CellModel::kCols + col;
  if (runLen_ > 0 && attr == runAttr_ && runLen_ < kMaxRun) {
    const int end = runStart_ + runLen_;
    if (pos == end) {
      run_ += static_cast<char>(ch);
      ++runLen_;
      return;
    }
    // Unchanged cells between: the console has them already, so sending them
    // again costs their bytes and saves a message head.
    if (shown_ && pos > end && pos - end <= kMaxGap && runLen_ + (pos - end) < kMaxRun) {
      bool same = true;
      for (int p = end; p < pos && same; ++p) same = shown_->Cells()[static_cast<std::size_t>(p)].attr == attr;
      if (same) {
        for (int p = end; p < pos; ++p) run_ += static_cast<char>(shown_->Cells()[static_cast<std::size_t>(p)].ch);
        run_ += static_cast<char>(ch);
        runLen_ += pos - end + 1;
        return;
      }
    }
  }
  EndRun();
  runStart_ = pos;
  runAttr_ = attr;
  run_ += static_cast<char>(ch);
  runLen_ = 1;
}

// Only the last position before a Take is sent.
void ScreenEncoder::Cursor(int row, int col) {
  cursorRow_ = std::clamp(row, 0, CellModel::kRows - 1);
  cursorCol_ = std::clamp(col, 0, CellModel::kCols - 1);
  cursorDue_ = true;
}

std::string ScreenEncoder::Take() {
  // The open run is closed first, so the cursor message comes after all the cells of the packet.
  EndRun();
  if (cursorDue_) {
    const char p[2] = {static_cast<char>(cursorRow_), static_cast<char>(cursorCol_)};
    PutConsoleMessage(out_, ConsoleMsg::kCursor, std::string_view(p, 2));
    cursorDue_ = false;
  }
  std::string packet;
  packet.swap(out_);
  return packet;
}

// --- ScreenMessageReader ---

bool ScreenMessageReader::HeadOk(char type, std::size_t length) {
  switch (type) {
    case ConsoleMsg::kWelcome:
      return length == 3;
    case ConsoleMsg::kInfo:
      return length >= 6 + 4 && length <= 6 + 5 * 256;
    case ConsoleMsg::kCells:
      return length >= 4 && length <= 3 + static_cast<std::size_t>(kCells);
    case ConsoleMsg::kCursor:
      return length == 2;
    case ConsoleMsg::kProgram:
    case ConsoleMsg::kProgramEnd:
      return length == 0;
    case ConsoleMsg::kOutput:
      return length >= 1;
    case ConsoleMsg::kNote:
      return length <= 255;
    case ConsoleMsg::kBye:
      return length == 1;
    default:
      return false;
  }
}

// Unlike the console message reader, this one applies messages as it goes: those ahead of a bad
// one have already changed the model and added their events when it returns false.
bool ScreenMessageReader::Feed(std::span<const std::uint8_t> bytes, std::vector<ScreenEvent>& events) {
  messages_.clear();
  if (!split_.Feed(bytes, messages_)) return false;
  for (const MessageSplitter::Message& m : messages_)
    if (!Apply(m, events)) return false;
  return true;
}

bool ScreenMessageReader::Apply(const MessageSplitter::Message& m, std::vector<ScreenEvent>& events) {
  const std::span<const std::uint8_t> p = m.payload;
  ScreenEvent e{};
  switch (m.type) {
    case ConsoleMsg::kCells: {
      if (p.size() < 4) return false;
      const std::size_t pos = U16(p, 0);
      const std::uint8_t attr = p[2];
      const std::size_t count = p.size() - 3;
      // Every cell inside the model, or none.
      if (pos >= static_cast<std::size_t>(kCells) || count > static_cast<std::size_t>(kCells) - pos) return false;
      auto& cells = model_.Cells();
      for (std::size_t i = 0; i < count; ++i) cells[pos + i] = dudazir::Cell{p[3 + i], attr};
      cellsWritten_ += static_cast<int>(count);
      return true;
    }
    case ConsoleMsg::kCursor:
      if (p.size() != 2 || p[0] >= CellModel::kRows || p[1] >= CellModel::kCols) return false;
      model_.SetCursor(p[1] + 1, p[0] + 1);
      return true;
    case ConsoleMsg::kWelcome:
      if (p.size() != 3 || p[0] != ConsoleMsg::kVersion) return false;
      e.kind = ScreenEvent::Kind::kWelcome;
      e.node = static_cast<std::int16_t>(U16(p, 1));
      break;
    case ConsoleMsg::kInfo: {
      if (p.size() < 6) return false;
      e.kind = ScreenEvent::Kind::kInfo;
      e.info.node = static_cast<std::int16_t>(U16(p, 0));
      e.info.pid = static_cast<std::uint32_t>(p[2]) | (static_cast<std::uint32_t>(p[3]) << 8) |
                   (static_cast<std::uint32_t>(p[4]) << 16) | (static_cast<std::uint32_t>(p[5]) << 24);
      std::size_t at = 6;
      if (!TakeText(p, at, e.info.caller) || !TakeText(p, at, e.info.door) || !TakeText(p, at, e.info.doing) ||
          !TakeText(p, at, e.info.since) || (at < p.size() && !TakeText(p, at, e.info.board)) || at != p.size())
        return false;
      e.node = e.info.node;
      break;
    }
    case ConsoleMsg::kProgram:
      if (!p.empty()) return false;
      e.kind = ScreenEvent::Kind::kProgram;
      break;
    case ConsoleMsg::kOutput:
      if (p.empty()) return false;
      e.kind = ScreenEvent::Kind::kOutput;
      e.output.assign(reinterpret_cast<const char*>(p.data()), p.size());
      break;
    case ConsoleMsg::kProgramEnd:
      if (!p.empty()) return false;
      e.kind = ScreenEvent::Kind::kProgramEnd;
      break;
    case ConsoleMsg::kNote:
      if (p.size() > 255) return false;
      e.kind = ScreenEvent::Kind::kNote;
      e.output.assign(reinterpret_cast<const char*>(p.data()), p.size());
      break;
    case ConsoleMsg::kBye:
      if (p.size() != 1) return false;
      e.kind = ScreenEvent::Kind::kBye;
      e.reason = p[0];
      break;
    default:
      return false;
  }
  events.push_back(std::move(e));
  return true;
}

}  // namespace dudazir
