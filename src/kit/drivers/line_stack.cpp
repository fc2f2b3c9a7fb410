#include "kit/drivers/line_stack.h"

#include <strings.h>
#include <algorithm>
#include <optional>
#include <string>

#include <dudazir/short_string.h>
#include "kit/drivers/dos_services.h"
#include "kit/drivers/links.h"
#include "kit/drivers/local_screen.h"
#include "kit/drivers/waits.h"
#include "kit/state/kit_state.h"
#include "platform/platform.h"
#include "util/formatting.h"

namespace dudazir {

namespace {

LineStackState& S() { return OwnSys().Stack; }

// Enough for the kernel to be handed a screen or two at a time: more saves
// little, and a purge or a give-up loses no more than this.
constexpr std::size_t kGatherBytes = 64 * 1024;
// A write stalled for this long (hundredths) runs the watch body on a clock
// of its own, every kStallWatchPeriod, so that the limits are served as in
// a wait for a key.
constexpr std::int32_t kStallWatchAfter = 100;
constexpr std::int32_t kStallWatchPeriod = 25;
// How long a caller who takes nothing may hold up the ending of the call,
// all its writes together.
constexpr std::int32_t kEndingGiveUp = 200;
// The most taken from the line into the key buffer at once.
constexpr std::size_t kReadBlock = 4096;
// How long the start of a UTF-8 character waits for its rest.
constexpr std::int32_t kCutCharacter = 50;
// The probe's limit.
constexpr std::int32_t kProbeLimit = 100;

std::int32_t Since(std::int32_t start) {
  std::int32_t d = ClockHundredths() - start;
  if (d < 0) d += 24 * 360000;  // past midnight
  return d;
}

bool Ending() { return S().ending || !Input.WatchArmed; }

void DropGathered() {
  S().out.clear();
  S().head = 0;
}

// The write loop of the block write: the first attempt goes at once; every
// further one first waits for the line to take more; every 24 attempts tick
// the watch. atLeastOnce: the line is offered the bytes even when there are
// none (a block write of nothing is still one write).
void Send(bool atLeastOnce) {
  LineStackState& s = S();
  if (!Sys.CurrentLine) {
    DropGathered();
    return;
  }
  if (s.head >= s.out.size() && !atLeastOnce) return;
  std::uint32_t attempts = 0;
  std::int32_t stalledAt = -1, lastBody = -1;
  do {
    if (++attempts > 1) {
      WaitForLineRoom();
      if (stalledAt < 0) stalledAt = ClockHundredths();
      if (Ending()) {
        // One bound for the whole ending, not one per write: from the first
        // stall of the ending on, the caller has kEndingGiveUp to take
        // what is sent; after that whatever he does not take at once is
        // dropped.
        if (s.stallBudgetFrom < 0) s.stallBudgetFrom = ClockHundredths();
        if (s.gaveUp || Since(s.stallBudgetFrom) >= kEndingGiveUp) {
          s.gaveUp = true;
          DropGathered();
          return;
        }
      } else if (Since(stalledAt) >= kStallWatchAfter && (lastBody < 0 || Since(lastBody) >= kStallWatchPeriod)) {
        lastBody = ClockHundredths();
        TickWatchNow();
      }
    }
    if (attempts == 25) {
      attempts = 1;
      if (Host.HostFilesLoaded) TickWatch();
    }
    // The tick may have ended the session's line (local mode after a carrier
    // loss), or sent what was gathered from inside itself.
    if (!Sys.CurrentLine) {
      DropGathered();
      return;
    }
    if (s.head > s.out.size()) s.head = s.out.size();
    s.head +=
        Sys.CurrentLine->Write({reinterpret_cast<const std::uint8_t*>(s.out.data()) + s.head, s.out.size() - s.head});
  } while (s.head < s.out.size());
  DropGathered();
}

// Bytes that go to the caller as they are (telnet's answers, the probe).
void GatherRaw(std::string_view bytes) {
  S().out.append(bytes);
  if (!S().traits.gather) Send(false);
}

void TakeKey(int b) {
  LineStackState& s = S();
  if (s.charset == Charset::kUtf8) {
    const bool waiting = s.utf8.Pending();
    b = s.utf8.Take(static_cast<std::uint8_t>(b));
    if (!waiting && s.utf8.Pending()) s.utf8Since = ClockHundredths();
    if (b < 0) return;
  }
  s.keys.push_back(static_cast<std::uint8_t>(b));
}

void TakeFromCaller(int b) {
  LineStackState& s = S();
  if (s.traits.telnet) {
    b = s.telnet.Take(static_cast<std::uint8_t>(b));
    if (!s.telnet.Replies().empty()) {
      GatherRaw(s.telnet.Replies());
      s.telnet.Replies().clear();
    }
    if (b < 0) return;
  }
  if (s.traits.socket || s.traits.telnet) {
    b = s.lineEnds.Take(static_cast<std::uint8_t>(b));
    if (b < 0) return;
  }
  if (s.probing) {
    s.probeBytes += static_cast<char>(b);
    return;
  }
  TakeKey(b);
}

}  // namespace

Charset CharsetSetting() {
  const std::string setting = Plat().env->Get("DUDAZIR_CHARSET").value_or("");
  if (const char* v = setting.c_str(); *v) {
    if (::strcasecmp(v, "utf8") == 0 || ::strcasecmp(v, "utf-8") == 0) return Charset::kUtf8;
    if (::strcasecmp(v, "auto") == 0) return Charset::kAuto;
    if (::strcasecmp(v, "cp437") == 0) return Charset::kCp437;
  }
  return CharsetFromDropFile(Session.DropFileTerminal);
}

Charset CharsetFromDropFile(CallerTerminal terminal) {
  // No drop file names a character set: each says which emulation the
  // caller chose, and every one of them (ANSI, Avatar, RIP, plain ASCII, 7
  // bits) is drawn in code page 437 by the terminals that choose it. A host
  // that said UTF-8 would set it here.
  switch (terminal) {
    default:
      return Charset::kCp437;
  }
}

std::string_view CharsetName(Charset c) {
  switch (c) {
    case Charset::kUtf8:
      return "UTF-8";
    case Charset::kAuto:
      return "auto";
    default:
      return "CP437";
  }
}

std::optional<MirrorMode> MirrorSetting() {
  const std::string setting = Plat().env->Get("DUDAZIR_MIRROR").value_or("");
  if (::strcasecmp(setting.c_str(), "auto") == 0) return std::nullopt;
  return MirrorFromName(setting).value_or(MirrorMode::kPart);
}

namespace {

// Whether every clear the caller gets is followed by a home (see
// AppendHomingClears).
bool HomesAfterClears(const LineStackState& s) { return s.charset == Charset::kUtf8 || s.traits.relayed; }

// The local screen follows the mirror chosen; where the line adds a home
// after every clear, the caller's cursor goes home on a clear whatever the
// terminal's own rule.
void ApplyMirror() {
  const LineStackState& s = S();
  SetLocalMirror(s.mirror, HomesAfterClears(s));
}

}  // namespace

void MirrorInLocalMode() {
  LineStackState& s = S();
  const std::optional<MirrorMode> setting = MirrorSetting();
  s.mirrorAuto = !setting;
  s.mirror = setting.value_or(MirrorMode::kPart);
  ApplyMirror();
}

void StackOpened() {
  LineStackState& s = S();
  const LineTraits traits = Sys.CurrentLine ? Sys.CurrentLine->Traits() : LineTraits{};
  s = LineStackState{};
  s.traits = traits;
  s.setting = CharsetSetting();
  s.charset = s.setting == Charset::kUtf8 ? Charset::kUtf8 : Charset::kCp437;
  const std::optional<MirrorMode> mirror = MirrorSetting();
  s.mirrorAuto = !mirror;
  s.mirror = mirror.value_or(MirrorMode::kPart);
  if (s.traits.telnet) {
    GatherRaw(TelnetFilter::Offer());
    if (s.mirrorAuto) {  // the terminal's type, asked with the other options
      s.telnet.AskTerminalType();
      GatherRaw(s.telnet.Replies());
      s.telnet.Replies().clear();
    }
  }
  s.probePending = s.setting == Charset::kAuto || (s.mirrorAuto && s.traits.telnet);
  // Auto with nothing to ask (no telnet, no probe): the kit's rules.
  if (s.mirrorAuto && !s.probePending) s.mirrorLogPending = true;
  ApplyMirror();
}

namespace {

// The door's screens are drawn for terminals that home the cursor on a
// clear (ESC[2J), as ANSI.SYS did and BBS terminals still do; the terminals
// UTF-8 callers use (xterm and its kind) clear without moving it, so what
// follows a clear (a restored screen, a chat, the closing title) would land
// wherever the cursor was. For them every clear is followed by a home; so it
// is on a line the host relays, which may pass the door's code page 437 on
// to such a terminal, converted (a home after a clear changes nothing on a
// terminal that homes anyway). `append` encodes a piece of the text.
template <typename Append>
void AppendHomingClears(LineStackState& s, std::string_view text, Append append) {
  constexpr std::string_view kClear = "\x1b[2J";
  std::size_t from = 0, i = 0;
  auto home = [&](std::size_t end) {  // the clear ends at end: a home goes after it
    append(text.substr(from, end - from));
    s.out += "\x1b[H";
    from = end;
  };
  // A clear begun at the end of the last block.
  while (s.clearMatched > 0 && i < text.size()) {
    if (text[i] == kClear[s.clearMatched]) {
      ++i;
      if (++s.clearMatched == kClear.size()) {
        home(i);
        s.clearMatched = 0;
      }
    } else {
      s.clearMatched = 0;  // an ESC here starts afresh below
    }
  }
  // The rest: each J that ends a clear (most sequences are not one, and a
  // screen's text has few J's).
  for (std::size_t j = i; (j = text.find('J', j)) != std::string_view::npos; ++j)
    if (j >= i + 3 && text.compare(j - 3, 3, kClear.substr(0, 3)) == 0) home(j + 1);
  // A clear that the next block may complete: the longest end of this one
  // that begins it.
  for (std::size_t n = std::min<std::size_t>(kClear.size() - 1, text.size() - i); n > 0 && s.clearMatched == 0; --n)
    if (text.substr(text.size() - n) == kClear.substr(0, n)) s.clearMatched = static_cast<std::uint8_t>(n);
  append(text.substr(from));
}

}  // namespace

void StackWrite(const std::uint8_t* data, std::size_t count) {
  LineStackState& s = S();
  const std::string_view text(reinterpret_cast<const char*>(data), count);
  if (s.charset == Charset::kUtf8) {
    // UTF-8 has no 255 for telnet to double.
    AppendHomingClears(s, text, [&s](std::string_view piece) { AppendCp437AsUtf8(s.out, piece); });
  } else if (HomesAfterClears(s)) {
    AppendHomingClears(s, text, [&s](std::string_view piece) {
      if (s.traits.telnet)
        AppendTelnetData(s.out, {reinterpret_cast<const std::uint8_t*>(piece.data()), piece.size()});
      else
        s.out.append(piece);
    });
  } else if (s.traits.telnet) {
    AppendTelnetData(s.out, {data, count});
  } else {
    s.out.append(text);
  }
  if (!s.traits.gather) {
    Send(true);
  } else if (s.out.size() - s.head >= kGatherBytes) {
    Send(false);
  }
}

void FlushLineOutput() { Send(false); }

bool LineOutputWaiting() { return S().head < S().out.size(); }

bool StackCarrier() {
  if (!Sys.CurrentLine) return false;
  if (!LineOutputWaiting()) S().lastCarrier = Sys.CurrentLine->Carrier();
  return S().lastCarrier;
}

namespace {

// A line whose bytes need no decoding is read as it is: nothing is taken
// from it before the door reads the key.
bool PassThrough() {
  const LineStackState& s = S();
  return s.keys.empty() && !s.traits.telnet && !s.traits.socket && s.charset == Charset::kCp437 && !s.probing;
}

}  // namespace

bool StackInputReady() {
  LineStackState& s = S();
  if (!s.keys.empty()) return true;
  Line* line = Sys.CurrentLine.get();
  if (!line) return false;
  if (PassThrough()) return line->InputReady();
  // What the line has, a block at a time, into the key buffer: a caller who
  // floods costs one read per block, and the bytes are decoded in one go.
  std::uint8_t block[kReadBlock];
  while (s.keys.empty()) {
    const std::size_t n = line->ReadSome(block, sizeof block);
    if (n == 0) break;
    for (std::size_t i = 0; i < n; ++i) TakeFromCaller(block[i]);
  }
  // The rest of a character that never came: it is dropped, and nothing waits for it.
  if (s.keys.empty() && s.utf8.Pending() && Since(s.utf8Since) >= kCutCharacter) s.utf8.Drop();
  return !s.keys.empty();
}

std::uint8_t StackRead() {
  if (PassThrough() && Sys.CurrentLine) {
    const int b = Sys.CurrentLine->Read();
    return static_cast<std::uint8_t>(b < 0 ? 0 : b);
  }
  if (!StackInputReady()) return 0;
  const std::uint8_t b = S().keys.front();
  S().keys.pop_front();
  return b;
}

void StackUnread(std::uint8_t b) { S().keys.push_front(b); }

void StackPurgeInput() {
  LineStackState& s = S();
  s.keys.clear();
  s.telnet.Resync();
  s.lineEnds.Reset();
  s.utf8.Drop();
  if (Sys.CurrentLine) Sys.CurrentLine->PurgeInput();
}

int CallerColumns() { return S().telnet.Columns(); }
int CallerRows() { return S().telnet.Rows(); }

void StackEnding(bool ending) {
  LineStackState& s = S();
  s.ending = ending;
  if (!ending) {
    s.stallBudgetFrom = -1;
    s.gaveUp = false;
  }
}

namespace {

// Reads the caller's bytes while the probe runs: cursor position reports
// (ESC [ row ; col R) are taken; every other complete key, sequences like
// ESC [ A or ESC [ 3 ~ included, is kept for the door in order; a sequence
// that only looks like a report (broken, or cut short by the time limit) is
// garbage and dropped, never taken as keys.
class ProbeReader {
 public:
  struct Report {
    int row = 0, col = 0;
  };

  void Take(char c) {
    switch (state_) {
      case kText:
        if (c == '\x1b') {
          seq_ = c;
          state_ = kEsc;
        } else {
          keys_ += c;
        }
        return;
      case kEsc:
        seq_ += c;
        if (c == '[') {
          state_ = kCsi;
        } else {
          keys_ += seq_;  // ESC and a key: the key decoder's business
          state_ = kText;
        }
        return;
      case kCsi:
        if ((c >= '0' && c <= '9') || c == ';' || (seq_.size() == 2 && (c == '?' || c == '=' || c == '>'))) {
          if (seq_.size() < kSeqKept) seq_ += c;
          return;
        }
        state_ = kText;
        if (c == 'c' && seq_.size() > 2) {  // Device Attributes: the terminal's, never a key
          attributes_ = seq_.substr(2);
          return;
        }
        if (seq_.size() > 2 && (seq_[2] == '?' || seq_[2] == '=' || seq_[2] == '>')) return;  // an answer, no key
        if (c == 'R') {
          TakeReport();
          return;
        }
        if (c >= 0x40 && c <= 0x7E) {
          if (seq_.size() == 2 || c == '~') {
            keys_ += seq_;
            keys_ += c;
          }
          return;  // otherwise a broken report, dropped whole
        }
        // Cut by a byte no sequence holds: what came before is dropped, and
        // the byte starts afresh.
        Take(c);
        return;
    }
  }

  // At the time limit: a lone ESC is the caller's key; the start of a
  // report is garbage.
  void End() {
    if (state_ == kEsc) keys_ += seq_;
    state_ = kText;
  }

  int Reports() const { return count_; }
  // The parameters of the Device Attributes answer, marker included; empty without one.
  const std::string& Attributes() const { return attributes_; }
  const Report& First() const { return first_; }
  const Report& Second() const { return second_; }
  const std::string& Keys() const { return keys_; }

 private:
  void TakeReport() {
    const std::string_view params = std::string_view(seq_).substr(2);
    const std::size_t semi = params.find(';');
    if (semi == std::string_view::npos || semi == 0 || semi + 1 == params.size()) return;
    Report r;
    for (char d : params.substr(0, semi)) {
      if (d == ';') return;
      r.row = std::min(r.row * 10 + (d - '0'), 9999);
    }
    for (char d : params.substr(semi + 1)) {
      if (d == ';') return;
      r.col = std::min(r.col * 10 + (d - '0'), 9999);
    }
    if (count_ == 0) first_ = r;
    if (count_ == 1) second_ = r;
    if (count_ < 2) ++count_;
  }

  // Enough of a sequence for a report or the longest answer to Device Attributes.
  static constexpr std::size_t kSeqKept = 40;
  enum State { kText, kEsc, kCsi };
  State state_ = kText;
  std::string seq_;
  std::string attributes_;
  std::string keys_;
  Report first_, second_;
  int count_ = 0;
};

// The two bytes of "é": one column on a UTF-8 terminal, two glyphs on a
// code page 437 one. The Device Attributes request goes first: a terminal
// answers in order, so whatever it says comes before the first report.
constexpr std::string_view kProbe = "\x1b[6n\xC3\xA9\x1b[6n";
constexpr std::string_view kAttributes = "\x1b[c";

// What DUDAZIR_MIRROR=auto picks: the BBS terminal by its attributes, else
// whatever the terminal's type names, else the kit's rules.
MirrorMode ChosenMirror(const LineStackState& s) {
  if (s.bbsTerminalAnswered) return MirrorMode::kBbs;
  return MirrorForTerminalType(s.telnet.TerminalType()).value_or(MirrorMode::kPart);
}

ShortString CursorTo(int row, int col) {
  ShortString s("\x1b[");
  s += NumToStr(row);
  s += ';';
  s += NumToStr(col);
  s += 'H';
  return s;
}

// The charset probe's answer: the character set, and the marks erased.
void EndCharsetProbe(const ProbeReader& reader) {
  LineStackState& s = S();
  const bool answered = reader.Reports() >= 2;
  const auto& a = reader.First();
  const auto& b = reader.Second();
  s.charset = answered && b.row == a.row && b.col == a.col + 1 ? Charset::kUtf8 : Charset::kCp437;
  // The marks erased: back to where the probe began, blanks over what it
  // drew, and back again. Without a report, two backspaces (the glyphs a
  // terminal that ignores the question draws).
  if (reader.Reports() >= 1) {
    const int drawn = answered && b.row == a.row && b.col > a.col ? std::min(b.col - a.col, 4) : 2;
    ShortString erase = CursorTo(a.row, a.col);
    erase += ShortString(static_cast<std::size_t>(drawn), ' ').view();
    erase += CursorTo(a.row, a.col).view();
    GatherRaw(erase.view());
  } else {
    GatherRaw("\b\b  \b\b");
  }
  s.charsetLogPending = true;
}

}  // namespace

void ProbeCallerTerminal() {
  LineStackState& s = S();
  s.probePending = false;
  if (!Sys.CurrentLine) return;
  const bool charset = s.setting == Charset::kAuto;
  s.probing = true;
  s.probeBytes.clear();
  if (charset) {
    if (s.mirrorAuto) GatherRaw(kAttributes);
    GatherRaw(kProbe);
  }
  ProbeReader reader;
  const std::int32_t start = ClockHundredths();
  for (;;) {
    StackInputReady();
    for (char c : s.probeBytes) reader.Take(c);
    s.probeBytes.clear();
    const std::int32_t left = kProbeLimit - Since(start);
    const bool told = (!charset || reader.Reports() >= 2) && s.telnet.TerminalTypeSettled();
    if (told || left <= 0 || !Sys.CurrentLine || !Sys.CurrentLine->Carrier()) break;
    TickWatch();  // a stop signal or a Ctrl-Break is served meanwhile
    WaitForInput(std::min<std::int32_t>(left, 5) * 10, WakeOn::kLine);
  }
  reader.End();
  s.probing = false;
  if (charset) EndCharsetProbe(reader);
  // Keys typed meanwhile, in the character set now known.
  for (char c : reader.Keys()) TakeKey(static_cast<std::uint8_t>(c));
  if (s.mirrorAuto) {
    s.bbsTerminalAnswered = IsBbsTerminalAttributes(reader.Attributes());
    s.mirror = ChosenMirror(s);
    s.mirrorLogPending = true;
  }
  ApplyMirror();
}

std::optional<ShortString> TakeMirrorLogLine() {
  LineStackState& s = S();
  if (!s.mirrorLogPending) return std::nullopt;
  s.mirrorLogPending = false;
  ShortString line("MOX-DOOR :  mirror ");
  line += MirrorName(s.mirror);
  if (s.bbsTerminalAnswered) {
    line += " (the BBS terminal's attributes)";
  } else if (!s.telnet.TerminalType().empty()) {
    line += " (terminal type ";
    line += s.telnet.TerminalType();
    line += ')';
  } else {
    line += " (nothing known of the terminal)";
  }
  return line;
}

std::optional<ShortString> TakeCharsetLogLine() {
  LineStackState& s = S();
  if (!s.charsetLogPending) return std::nullopt;
  s.charsetLogPending = false;
  ShortString line("MOX-DOOR :  caller's terminal ");
  line += CharsetName(s.charset);
  line += " (probed)";
  return line;
}

}  // namespace dudazir
