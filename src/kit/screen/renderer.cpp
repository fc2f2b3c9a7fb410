#include "kit/screen/renderer.h"

#include <strings.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cctype>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <limits>

namespace dudazir {

namespace {

// Screen limits the kit's own cursor sequences clamp to. The window may be
// smaller (it normally ends at row 24): a target beyond it is then ignored
// by GotoXY. The other modes clamp to the window itself, as a terminal does
// to its screen.
constexpr std::int64_t kMaxRow = 25;
constexpr std::int64_t kMaxCol = 80;
constexpr int kTabWidth = 8;

// ANSI colour index (0 black, 1 red, ... 7 white) to PC colour number.
constexpr std::uint8_t kAnsiToPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};

constexpr std::uint8_t kEsc = 0x1B, kCan = 0x18, kSub = 0x1A;

// RendererState::Sequence: what the sequence being read holds.
constexpr std::uint8_t kSeqQuery = 1;         // "?" first: a private mode of the DEC kind
constexpr std::uint8_t kSeqEquals = 2;        // "=" first: a mode of the BBS terminal's
constexpr std::uint8_t kSeqIntermediate = 4;  // intermediates seen: only more of them, or the final, may follow
constexpr std::uint8_t kSeqDropped = 8;       // read to its final, never carried out

// RendererState::Modes.
constexpr std::uint8_t kModeWrapOff = 1;       // ESC[?7l
constexpr std::uint8_t kModeDeferred = 2;      // ESC[=4h
constexpr std::uint8_t kModeReverse = 4;       // SGR 7 as a mode: LocalAttr holds the colours swapped
constexpr std::uint8_t kModeSavedReverse = 8;  // the reverse mode saved with the cursor

enum class FormFeed : std::uint8_t { kBlackHome, kClear, kLineFeed };
enum class Reverse : std::uint8_t { kDropsIntensity, kKeepsIntensity, kMode };

// What a mode does where terminals differ; one row per MirrorMode. Beyond
// these, the kit's rules take their finals in PartFinal (the cursor kept to
// 25 x 80, a target outside the window ignored) and the terminals' in
// TerminalFinal (the cursor kept inside the window, as on a screen).
struct Rules {
  // ED and EL take 0, 1 and 2; else the whole window, and to the end of the
  // line, whatever the parameter.
  bool erases;
  bool clearHomes;    // ESC[2J homes the cursor
  bool tabStops;      // TAB goes to the next stop of eight; else it writes eight spaces
  FormFeed formFeed;  // FF: a black background and home, a clear, or a line feed
  bool vtFeeds;       // the caller's terminal takes VT as a line feed before the kit's clear reaches it
  bool editing;       // CHA CNL CPL ICH DCH IL DL ECH, scrolling regions, ESC[?7h/l, ESC 7 and ESC 8
  bool bbsModes;      // ESC[=4h/l
  bool queryIgnored;  // "?" is ignored wherever it stands, and the sequence carried out without it
  bool deferred;      // the wrap is deferred (without ESC[=4h)
  // SGR 7: a swap that drops the intensity, one that keeps it, or a mode of
  // its own (with SGR 22 25 27 39 49 90-97 100-107, and 38 and 48 with
  // their arguments, as the xterm family has them).
  Reverse reverse;
  bool controlsInside;  // controls inside a sequence are carried out and ESC starts afresh; else they end it, unshown
  bool controlGlyphs;   // controls that nothing acts on show as their glyphs; else they show nothing
  bool saveKeepsAttr;   // a save keeps the attribute too, and a restore before any save homes
};

constexpr Rules kRules[] = {
    // part: the kit's own rules.
    {.erases = false,
     .clearHomes = true,
     .tabStops = false,
     .formFeed = FormFeed::kBlackHome,
     .vtFeeds = false,
     .editing = false,
     .bbsModes = false,
     .queryIgnored = true,
     .deferred = false,
     .reverse = Reverse::kDropsIntensity,
     .controlsInside = false,
     .controlGlyphs = true,
     .saveKeepsAttr = false},
    // bbs: the BBS terminal's.
    {.erases = true,
     .clearHomes = true,
     .tabStops = true,
     .formFeed = FormFeed::kClear,
     .vtFeeds = false,
     .editing = true,
     .bbsModes = true,
     .queryIgnored = false,
     .deferred = false,
     .reverse = Reverse::kKeepsIntensity,
     .controlsInside = false,
     .controlGlyphs = true,
     .saveKeepsAttr = false},
    // xterm: the xterm family's.
    {.erases = true,
     .clearHomes = false,
     .tabStops = true,
     .formFeed = FormFeed::kLineFeed,
     .vtFeeds = true,
     .editing = true,
     .bbsModes = false,
     .queryIgnored = false,
     .deferred = true,
     .reverse = Reverse::kMode,
     .controlsInside = true,
     .controlGlyphs = false,
     .saveKeepsAttr = true},
};

const Rules& RulesOf(const RendererState& state) { return kRules[static_cast<std::size_t>(state.Mode)]; }

// Bytes that, outside a sequence, are stored in a cell as they are and
// change no state: everything but ESC and the controls that the plain
// character handling or the window act on (NUL BEL BS TAB LF VT FF CR).
constexpr std::array<bool, 256> kStoredAsIs = [] {
  std::array<bool, 256> t{};
  t.fill(true);
  for (const int c : {0, 7, 8, 9, 10, 11, 12, 13, 27}) t[static_cast<std::size_t>(c)] = false;
  return t;
}();
// The same where no control shows as a glyph.
constexpr std::array<bool, 256> kStoredNoControls = [] {
  std::array<bool, 256> t{};
  t.fill(true);
  for (std::size_t c = 0; c < 0x20; ++c) t[c] = false;
  return t;
}();

// Where the run of bytes stored as they are, from a byte known to be one,
// ends: eight bytes at a time while none of them is a control character.
std::size_t StoredRunEnd(const std::uint8_t* bytes, std::size_t at, std::size_t size,
                         const std::array<bool, 256>& stored) {
  constexpr std::uint64_t kOnes = 0x0101010101010101ull;
  std::size_t end = at + 1;
  for (;;) {
    for (; end + 8 <= size; end += 8) {
      std::uint64_t word;
      std::memcpy(&word, bytes + end, 8);
      // The high bit of each byte below 0x20; the lowest one set is exact
      // (a borrow only runs upwards), and it is the first such byte.
      const std::uint64_t below = (word - kOnes * 0x20) & ~word & (kOnes * 0x80);
      if (below != 0) {
        end += static_cast<std::size_t>(std::countr_zero(below)) / 8;
        break;
      }
    }
    while (end < size && bytes[end] >= 0x20) ++end;
    // Most controls end the run; the others show as their glyphs.
    if (end < size && stored[bytes[end]]) {
      ++end;
      continue;
    }
    return end;
  }
}

// The characters a sequence collects as its parameters.
constexpr bool IsParamChar(std::uint8_t c) { return (c >= '0' && c <= '9') || c == ';'; }
constexpr bool IsIntermediate(std::uint8_t c) { return c >= 0x20 && c <= 0x2F; }
constexpr bool IsFinal(std::uint8_t c) { return c >= 0x40 && c <= 0x7E; }

bool SameLetters(std::string_view a, std::string_view b) {
  return a.size() == b.size() && ::strncasecmp(a.data(), b.data(), a.size()) == 0;
}

void Reset(RendererState& state) {
  state.AnsiState = AnsiText;
  state.AnsiParams.Clear();
  state.Sequence = 0;
}

// Reads leading digits as a decimal number, saturating: a parameter of
// hundreds of digits is only "very large", which every use clamps.
std::int32_t ReadDecimal(const char* digits, std::size_t count) {
  std::int64_t value = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const char c = digits[i];
    if (c < '0' || c > '9') break;
    value = value * 10 + (c - '0');
    if (value > std::numeric_limits<std::int32_t>::max()) return std::numeric_limits<std::int32_t>::max();
  }
  return static_cast<std::int32_t>(value);
}

// Reads a sequence's parameters in place, one at a time, as TakeParam takes
// them from the front: the characters up to the next semicolon as a number,
// and 0 once none is left.
class ParamReader {
 public:
  explicit ParamReader(std::string_view params) : params_(params) {}
  bool Done() const { return at_ >= params_.size(); }
  std::int32_t Next() {
    // Only digits and semicolons are ever collected.
    std::int64_t value = 0;
    for (; at_ < params_.size() && params_[at_] != ';'; ++at_)
      value = std::min<std::int64_t>(value * 10 + (params_[at_] - '0'), std::numeric_limits<std::int32_t>::max());
    if (at_ < params_.size()) ++at_;  // the semicolon
    return static_cast<std::int32_t>(value);
  }
  // A count for the relative moves: absent or 0 means 1.
  std::int64_t NextCount() {
    const std::int32_t n = Next();
    return n == 0 ? 1 : n;
  }

 private:
  std::string_view params_;
  std::size_t at_ = 0;
};

int WindowWidth(const CellModel& m) { return m.WindowRight() - m.WindowLeft() + 1; }
int WindowHeight(const CellModel& m) { return m.WindowBottom() - m.WindowTop() + 1; }

// Moves to a window position clamped to the window.
void MoveClamped(CellModel& model, std::int64_t col, std::int64_t row) {
  model.GotoXY(static_cast<int>(std::clamp<std::int64_t>(col, 1, WindowWidth(model))),
               static_cast<int>(std::clamp<std::int64_t>(row, 1, WindowHeight(model))));
}

// The row n rows up or down, stopping at the scrolling region's edge for a
// cursor inside the region (or beyond that edge of it), else at the window's.
std::int64_t RowUp(const CellModel& m, std::int64_t n) {
  const std::int64_t row = m.WhereY();
  return std::max<std::int64_t>(row - n, row >= m.RegionTop() ? m.RegionTop() : 1);
}
std::int64_t RowDown(const CellModel& m, std::int64_t n) {
  const std::int64_t row = m.WhereY();
  return std::min<std::int64_t>(row + n, row <= m.RegionBottom() ? m.RegionBottom() : WindowHeight(m));
}

// Colours with their foreground and background fields (bits 0-2, 4-6) exchanged.
constexpr std::uint8_t Swapped(std::uint8_t a) {
  return static_cast<std::uint8_t>((a & 0x88) | ((a & 0x07) << 4) | ((a >> 4) & 0x07));
}

// Applies one SGR parameter to LocalAttr, where SGR 7 exchanges the colours.
template <Reverse kReverse>
void ApplyRendition(CellModel& model, std::int32_t n) {
  std::uint8_t& attr = model.LocalAttr;
  if (n == 0) {
    model.LowVideo();
    model.TextColor(7);
    model.TextBackground(0);
  } else if (n == 1) {
    model.HighVideo();
  } else if (n == 5) {
    attr |= 0x80;
  } else if (n == 7) {
    if constexpr (kReverse == Reverse::kDropsIntensity) model.LowVideo();
    attr = Swapped(attr);
  } else if (n >= 30 && n <= 37) {
    attr = static_cast<std::uint8_t>((attr & 0xF8) | kAnsiToPc[n - 30]);
  } else if (n >= 40 && n <= 47) {
    model.TextBackground(kAnsiToPc[n - 40]);
  }
}

// A colour of the 256 (38;5;n, 48;5;n): the first sixteen are the ANSI
// colours and their bright forms; the others have no PC colour and are ignored.
void ApplyIndexed(std::uint8_t& a, bool foreground, std::int32_t index) {
  if (index < 0 || index > 15) return;
  const std::uint8_t pc = kAnsiToPc[index & 7];
  if (foreground)
    a = static_cast<std::uint8_t>((a & (index > 7 ? 0xF0 : 0xF8)) | pc | (index > 7 ? 0x08 : 0));
  else
    a = static_cast<std::uint8_t>((a & 0x8F) | (pc << 4));
}

// The renditions of the xterm family that the kit's rules do not know,
// applied to the colours as they are before any reverse.
void ApplyMoreRenditions(std::uint8_t& a, bool& reverse, std::int32_t n) {
  if (n == 22) {
    a &= static_cast<std::uint8_t>(~0x08);
  } else if (n == 25) {
    a &= static_cast<std::uint8_t>(~0x80);
  } else if (n == 27) {
    reverse = false;
  } else if (n == 39) {
    a = static_cast<std::uint8_t>((a & 0xF8) | 7);
  } else if (n == 49) {
    a &= 0x8F;
  } else if (n >= 90 && n <= 97) {
    a = static_cast<std::uint8_t>((a & 0xF0) | 0x08 | kAnsiToPc[n - 90]);
  } else if (n >= 100 && n <= 107) {
    a = static_cast<std::uint8_t>((a & 0x8F) | (kAnsiToPc[n - 100] << 4));  // no bright background
  }
}

// Every parameter in turn; none at all reads as one 0, and a final semicolon adds none.
template <Reverse kReverse>
void SelectRendition(CellModel& model, std::string_view params) {
  if (params.empty()) {
    ApplyRendition<kReverse>(model, 0);
    return;
  }
  for (ParamReader reader(params); !reader.Done();) ApplyRendition<kReverse>(model, reader.Next());
}

// The same in a terminal's rules: the BBS terminal's swap, or the xterm
// family's reverse mode and further renditions.
void SelectGraphicRendition(CellModel& model, RendererState& state, const Rules& rules, std::string_view params) {
  if (rules.reverse != Reverse::kMode) {
    SelectRendition<Reverse::kKeepsIntensity>(model, params);
    return;
  }
  // Reverse is a mode: the colours are changed as they are before it, and
  // shown swapped while it lasts.
  bool reverse = (state.Modes & kModeReverse) != 0;
  std::uint8_t a = reverse ? Swapped(model.LocalAttr) : model.LocalAttr;
  if (params.empty()) {
    a = 0x07;
    reverse = false;
  }
  for (ParamReader reader(params); !reader.Done();) {
    const std::int32_t n = reader.Next();
    if (n == 0) {
      a = 0x07;
      reverse = false;
    } else if (n == 1) {
      a |= 0x08;
    } else if (n == 5) {
      a |= 0x80;
    } else if (n == 7) {
      reverse = true;
    } else if (n >= 30 && n <= 37) {
      a = static_cast<std::uint8_t>((a & 0xF8) | kAnsiToPc[n - 30]);
    } else if (n >= 40 && n <= 47) {
      a = static_cast<std::uint8_t>((a & 0x8F) | (kAnsiToPc[n - 40] << 4));
    } else if (n == 38 || n == 48) {
      // 5;n, a colour of the 256, or 2;r;g;b, a direct colour, which has no PC colour.
      const std::int32_t kind = reader.Next();
      if (kind == 5) {
        ApplyIndexed(a, n == 38, reader.Next());
      } else if (kind == 2) {
        for (int i = 0; i < 3; ++i) reader.Next();
      }
    } else {
      ApplyMoreRenditions(a, reverse, n);
    }
  }
  model.LocalAttr = reverse ? Swapped(a) : a;
  state.Modes = static_cast<std::uint8_t>(reverse ? state.Modes | kModeReverse : state.Modes & ~kModeReverse);
}

CellModel::Wrap WrapOf(const RendererState& state, const Rules& rules) {
  if (state.Modes & kModeWrapOff) return CellModel::Wrap::kOff;
  if (rules.deferred || (state.Modes & kModeDeferred)) return CellModel::Wrap::kDeferred;
  return CellModel::Wrap::kAtOnce;
}

// ED: 0 from the cursor to the end of the window, 1 from its start to the
// cursor, 2 all of it.
void EraseInDisplay(CellModel& model, const RendererState& state, const Rules& rules, std::int32_t n) {
  if (!rules.erases) {
    model.ClrScr();
    return;
  }
  switch (n) {
    case 0:
      model.EraseColumns(model.WhereXPastEdge(), WindowWidth(model));
      model.EraseRows(model.WhereY() + 1, WindowHeight(model));
      return;
    case 1:
      model.EraseRows(1, model.WhereY() - 1);
      model.EraseColumns(1, model.WhereXPastEdge());
      return;
    case 2:
      if (rules.clearHomes || state.HomeAfterClear)
        model.ClrScr();
      else
        model.EraseRows(1, WindowHeight(model));
      return;
    default:  // 3 and above: the scrollback, which the mirror does not keep
      return;
  }
}

// EL: 0 from the cursor to the end of the row, 1 from its start to the cursor, 2 all of it.
void EraseInLine(CellModel& model, const Rules& rules, std::int32_t n) {
  if (!rules.erases) {
    model.ClrEol();
    return;
  }
  if (n == 0)
    model.EraseColumns(model.WhereXPastEdge(), WindowWidth(model));
  else if (n == 1)
    model.EraseColumns(1, model.WhereXPastEdge());
  else if (n == 2)
    model.EraseColumns(1, WindowWidth(model));
}

void SaveCursor(const CellModel& model, RendererState& state, const Rules& rules) {
  state.SavedCursorX = static_cast<std::uint8_t>(model.WhereX());
  state.SavedCursorY = static_cast<std::uint8_t>(model.WhereY());
  if (rules.saveKeepsAttr) {
    state.SavedAttr = model.LocalAttr;
    state.Modes = static_cast<std::uint8_t>((state.Modes & ~kModeSavedReverse) |
                                            (state.Modes & kModeReverse ? kModeSavedReverse : 0));
  }
}

void RestoreCursor(CellModel& model, RendererState& state, const Rules& rules) {
  if (!rules.saveKeepsAttr) {
    // Before any save, (0, 0) lies outside the window: nothing moves.
    model.GotoXY(state.SavedCursorX, state.SavedCursorY);
    return;
  }
  if (state.SavedCursorX == 0) {  // nothing saved yet: home, in the first colours
    MoveClamped(model, 1, 1);
    model.LocalAttr = 0x07;
    state.Modes &= static_cast<std::uint8_t>(~kModeReverse);
    return;
  }
  MoveClamped(model, state.SavedCursorX, state.SavedCursorY);
  model.LocalAttr = state.SavedAttr;
  state.Modes =
      static_cast<std::uint8_t>((state.Modes & ~kModeReverse) | (state.Modes & kModeSavedReverse ? kModeReverse : 0));
}

void PlainChar(CellModel& model, RendererState& state, const Rules& rules, std::uint8_t ch) {
  switch (ch) {
    case 0:  // NUL
    case 7:  // BEL: the local screen does not beep
      return;
    case 9:  // TAB
      if (!rules.tabStops) {
        // No tab stops: eight spaces that wrap like any text.
        for (int i = 0; i < kTabWidth; ++i) model.WriteChar(' ');
      } else if (!model.WrapPending()) {
        // To the next stop, or the last column; nothing is written.
        const int next = (model.WhereX() - 1) / kTabWidth * kTabWidth + kTabWidth + 1;
        model.GotoXY(std::min(next, WindowWidth(model)), model.WhereY());
      }
      return;
    case 11:  // VT: clear both screens
      if (rules.vtFeeds) model.WriteChar('\n');
      if (state.ClearBothScreens) {
        // Re-enters this renderer, which is in AnsiText now and leaves it so.
        state.ClearBothScreens();
      } else {
        // What ESC[0m ESC[2J do.
        model.LocalAttr = 0x07;
        state.Modes &= static_cast<std::uint8_t>(~kModeReverse);
        EraseInDisplay(model, state, rules, 2);
      }
      return;
    case 12:  // FF
      switch (rules.formFeed) {
        case FormFeed::kBlackHome:  // black background and home, nothing cleared
          model.TextBackground(0);
          model.GotoXY(1, 1);
          return;
        case FormFeed::kClear:
          model.ClrScr();
          return;
        case FormFeed::kLineFeed:
          model.WriteChar('\n');
          return;
      }
      return;
    case 8:
    case 10:
    case 13:
      model.WriteChar(ch);
      return;
    default:
      if (ch < 0x20 && !rules.controlGlyphs) return;
      if (const CellModel::Wrap wrap = WrapOf(state, rules); wrap == CellModel::Wrap::kAtOnce)
        model.WriteChar(ch);
      else
        model.WriteRun(&ch, 1, wrap);
  }
}

// The sequences of the BBS terminal and the xterm family beyond the kit's own.
void EditingFinal(CellModel& model, ParamReader& reader, std::uint8_t ch) {
  switch (ch) {
    case 'G':  // CHA: column n of this row
      MoveClamped(model, reader.NextCount(), model.WhereY());
      return;
    case 'E':  // CNL: n rows down, to the first column
      MoveClamped(model, 1, RowDown(model, reader.NextCount()));
      return;
    case 'F':  // CPL: n rows up, to the first column
      MoveClamped(model, 1, RowUp(model, reader.NextCount()));
      return;
    case '@':  // ICH
      model.InsertChars(static_cast<int>(std::min<std::int64_t>(reader.NextCount(), CellModel::kCols)));
      return;
    case 'P':  // DCH
      model.DeleteChars(static_cast<int>(std::min<std::int64_t>(reader.NextCount(), CellModel::kCols)));
      return;
    case 'X': {  // ECH: n cells from the cursor become blanks; nothing moves
      const std::int64_t from = model.WhereXPastEdge();
      model.EraseColumns(static_cast<int>(from),
                         static_cast<int>(std::min<std::int64_t>(from + reader.NextCount() - 1, CellModel::kCols)));
      return;
    }
    case 'L':  // IL
      model.InsertLines(static_cast<int>(std::min<std::int64_t>(reader.NextCount(), CellModel::kRows)));
      return;
    case 'M':  // DL
      model.DeleteLines(static_cast<int>(std::min<std::int64_t>(reader.NextCount(), CellModel::kRows)));
      return;
    case 'r': {  // DECSTBM: top;bottom of the scrolling region, then home
      const std::int64_t height = WindowHeight(model);
      std::int64_t top = reader.Next(), bottom = reader.Next();
      if (top == 0) top = 1;
      if (bottom == 0 || bottom > height) bottom = height;
      if (top >= bottom) return;
      model.SetRegion(static_cast<int>(top), static_cast<int>(bottom));
      MoveClamped(model, 1, 1);
      return;
    }
    default:
      return;
  }
}

// A sequence with a private marker: ESC[?7h / ESC[?7l (wrap on, off) where
// the mode knows the DEC modes; ESC[=4h / ESC[=4l (deferred wrap on, off)
// where it knows the BBS terminal's. Every other one is dropped.
void PrivateFinal(RendererState& state, const Rules& rules, std::string_view params, std::uint8_t ch) {
  if (ch != 'h' && ch != 'l') return;
  auto set = [&state](std::uint8_t bit, bool on) {
    state.Modes = static_cast<std::uint8_t>(on ? state.Modes | bit : state.Modes & ~bit);
  };
  for (ParamReader reader(params); !reader.Done();) {
    const std::int32_t n = reader.Next();
    if ((state.Sequence & kSeqQuery) && rules.editing && n == 7) set(kModeWrapOff, ch == 'l');
    if ((state.Sequence & kSeqEquals) && rules.bbsModes && n == 4) set(kModeDeferred, ch == 'h');
  }
}

// The finals of the terminals' rules: the cursor moves clamp to the window
// (and the scrolling region), the erases take their parameters, and the
// editing sequences are carried out.
void TerminalFinal(CellModel& model, RendererState& state, const Rules& rules, std::string_view params,
                   std::uint8_t ch) {
  ParamReader reader(params);
  switch (ch) {
    case 'A':  // CUU
      MoveClamped(model, model.WhereX(), RowUp(model, reader.NextCount()));
      return;
    case 'B':  // CUD
      MoveClamped(model, model.WhereX(), RowDown(model, reader.NextCount()));
      return;
    case 'C':  // CUF, counted from one past the edge while a wrap is owed
      MoveClamped(model, model.WhereXPastEdge() + reader.NextCount(), model.WhereY());
      return;
    case 'D':  // CUB, likewise
      MoveClamped(model, model.WhereXPastEdge() - reader.NextCount(), model.WhereY());
      return;
    case 'H':
    case 'f': {  // CUP / HVP: row;col, 1-based
      const std::int64_t row = reader.NextCount(), col = reader.NextCount();
      MoveClamped(model, col, row);
      return;
    }
    case 'J':  // ED
      EraseInDisplay(model, state, rules, reader.Next());
      return;
    case 'K':  // EL
      EraseInLine(model, rules, reader.Next());
      return;
    case 'm':  // SGR
      SelectGraphicRendition(model, state, rules, params);
      return;
    case 's':  // save cursor
      SaveCursor(model, state, rules);
      return;
    case 'u':  // restore cursor
      RestoreCursor(model, state, rules);
      return;
    default:
      EditingFinal(model, reader, ch);
      return;
  }
}

// Carries out the character that ends a sequence (one without a private
// marker) in the kit's own rules, with the parameters it collected, and
// returns to plain text; params may be the state's own. The cursor moves
// clamp to 25 x 80 and do nothing outside the window, the clears take no
// parameter, and the renditions change LocalAttr as they come.
void PartFinal(CellModel& model, RendererState& state, std::string_view params, std::uint8_t ch) {
  ParamReader reader(params);
  switch (ch) {
    case 'A': {  // CUU
      const std::int64_t n = reader.NextCount();
      model.GotoXY(model.WhereX(), static_cast<int>(std::max<std::int64_t>(model.WhereY() - n, 1)));
      break;
    }
    case 'B': {  // CUD
      const std::int64_t n = reader.NextCount();
      model.GotoXY(model.WhereX(), static_cast<int>(std::min<std::int64_t>(model.WhereY() + n, kMaxRow)));
      break;
    }
    case 'C': {  // CUF
      const std::int64_t n = reader.NextCount();
      model.GotoXY(static_cast<int>(std::min<std::int64_t>(model.WhereX() + n, kMaxCol)), model.WhereY());
      break;
    }
    case 'D': {  // CUB
      const std::int64_t n = reader.NextCount();
      model.GotoXY(static_cast<int>(std::max<std::int64_t>(model.WhereX() - n, 1)), model.WhereY());
      break;
    }
    case 'H':
    case 'f': {  // CUP / HVP: row;col, 1-based, kept inside the window
      const std::int64_t row = std::min(reader.NextCount(), kMaxRow);
      const std::int64_t col = std::min(reader.NextCount(), kMaxCol);
      model.GotoXY(static_cast<int>(col), static_cast<int>(row));
      break;
    }
    case 'J':  // ED: the whole window, whatever the parameter
      model.ClrScr();
      break;
    case 'K':  // EL: to the end of the line, whatever the parameter
      model.ClrEol();
      break;
    case 'm':  // SGR
      SelectRendition<Reverse::kDropsIntensity>(model, params);
      break;
    case 's':  // save cursor
      state.SavedCursorX = static_cast<std::uint8_t>(model.WhereX());
      state.SavedCursorY = static_cast<std::uint8_t>(model.WhereY());
      break;
    case 'u':  // restore cursor; before any save (0, 0) lies outside the window
      model.GotoXY(state.SavedCursorX, state.SavedCursorY);
      break;
    default:  // anything else ends the sequence unshown
      break;
  }
  Reset(state);
}

// The same in the terminals' rules.
void TerminalFinalChar(CellModel& model, RendererState& state, std::string_view params, std::uint8_t ch) {
  TerminalFinal(model, state, RulesOf(state), params, ch);
  Reset(state);
}

// The final in the state's rules (the callers know them: a text keeps one mode).
void FinalChar(CellModel& model, RendererState& state, bool part, std::string_view params, std::uint8_t ch) {
  if (part)
    PartFinal(model, state, params, ch);
  else
    TerminalFinalChar(model, state, params, ch);
}

// A control carried out inside a sequence, which goes on afterwards. A VT
// re-enters the renderer through the pipeline, which must find it in plain
// text: the sequence read so far waits meanwhile.
void ControlInside(CellModel& model, RendererState& state, const Rules& rules, std::uint8_t ch) {
  if (ch != 11) {
    PlainChar(model, state, rules, ch);
    return;
  }
  const std::uint8_t ansiState = state.AnsiState, sequence = state.Sequence;
  const ShortString params = state.AnsiParams;
  Reset(state);
  PlainChar(model, state, rules, ch);
  state.AnsiState = ansiState;
  state.Sequence = sequence;
  state.AnsiParams = params;
}

// A byte inside a sequence or an escape that is none of its parameters,
// intermediates or final. Returns true when the sequence goes on.
bool StrayByte(CellModel& model, RendererState& state, const Rules& rules, std::uint8_t ch) {
  if (!rules.controlsInside) return false;  // it ends the sequence, and is not carried out
  if (ch == kEsc) {                         // a new escape begins
    state.AnsiState = AnsiEscape;
    state.AnsiParams.Clear();
    state.Sequence = 0;
    return true;
  }
  if (ch == kCan || ch == kSub) return false;  // they cancel the sequence
  if (ch >= 0x20) return true;                 // DEL and bytes above it are ignored
  ControlInside(model, state, rules, ch);
  return true;
}

void EscapeChar(CellModel& model, RendererState& state, std::uint8_t ch) {
  const Rules& rules = RulesOf(state);
  if (IsIntermediate(ch)) {  // ESC ( B and the like: read to their final
    state.Sequence |= kSeqIntermediate;
    return;
  }
  if (ch >= 0x30 && ch <= 0x7E) {
    if (ch == '[' && !(state.Sequence & kSeqIntermediate)) {
      state.AnsiState = AnsiSequence;
      state.AnsiParams.Clear();
      state.Sequence = 0;
      return;
    }
    if (rules.editing && !(state.Sequence & kSeqIntermediate)) {
      if (ch == '7') SaveCursor(model, state, rules);     // DECSC
      if (ch == '8') RestoreCursor(model, state, rules);  // DECRC
    }
    Reset(state);  // neither the ESC nor this character is shown
    return;
  }
  if (ch >= 0x80 || !StrayByte(model, state, rules, ch)) Reset(state);
}

void SequenceChar(CellModel& model, RendererState& state, std::uint8_t ch) {
  if (IsParamChar(ch)) {
    if (state.Sequence & kSeqIntermediate)
      state.Sequence |= kSeqDropped;  // a parameter after an intermediate: malformed
    else
      state.AnsiParams.Append(static_cast<char>(ch));  // lost once 255 are held
    return;
  }
  if (ch >= 0x3A && ch <= 0x3F) {  // ":" and "<" to "?": the other parameter bytes
    // The kit's rules ignore "?" wherever it stands (so private modes such
    // as ESC[?7h end, silently, at their final letter); the terminals take
    // "?" or "=" first as a private marker. Anything else here, or after an
    // intermediate, keeps the sequence from being carried out.
    if (ch == '?' && RulesOf(state).queryIgnored && !(state.Sequence & kSeqIntermediate)) return;
    const bool marker = (ch == '?' || ch == '=') && state.AnsiParams.empty() && state.Sequence == 0;
    if (marker)
      state.Sequence = ch == '?' ? kSeqQuery : kSeqEquals;
    else
      state.Sequence |= kSeqDropped;
    return;
  }
  if (IsIntermediate(ch)) {
    state.Sequence |= kSeqIntermediate;
    return;
  }
  if (IsFinal(ch)) {
    if (state.Sequence & (kSeqQuery | kSeqEquals)) PrivateFinal(state, RulesOf(state), state.AnsiParams.view(), ch);
    if (state.Sequence & (kSeqIntermediate | kSeqDropped | kSeqQuery | kSeqEquals))
      Reset(state);
    else
      FinalChar(model, state, state.Mode == MirrorMode::kPart, state.AnsiParams.view(), ch);
    return;
  }
  if (!StrayByte(model, state, RulesOf(state), ch)) Reset(state);
}

void Step(CellModel& model, RendererState& state, std::uint8_t ch) {
  switch (state.AnsiState) {
    case AnsiText:
      if (ch == kEsc) {
        state.AnsiState = AnsiEscape;
        state.Sequence = 0;
      } else {
        PlainChar(model, state, RulesOf(state), ch);
      }
      return;
    case AnsiEscape:
      EscapeChar(model, state, ch);
      return;
    default:
      SequenceChar(model, state, ch);
      return;
  }
}

}  // namespace

std::string_view MirrorName(MirrorMode mode) {
  switch (mode) {
    case MirrorMode::kBbs:
      return "bbs";
    case MirrorMode::kXterm:
      return "xterm";
    default:
      return "part";
  }
}

std::optional<MirrorMode> MirrorFromName(std::string_view name) {
  for (const MirrorMode m : {MirrorMode::kPart, MirrorMode::kBbs, MirrorMode::kXterm})
    if (SameLetters(name, MirrorName(m))) return m;
  return std::nullopt;
}

std::optional<MirrorMode> MirrorForTerminalType(std::string_view name) {
  for (const std::string_view prefix : {"xterm", "screen", "tmux", "putty"})
    if (SameLetters(name.substr(0, prefix.size()), prefix)) return MirrorMode::kXterm;
  if (SameLetters(name, "linux")) return MirrorMode::kXterm;
  // vt1xx and vt2xx, alone or before a suffix: vt100, vt102, vt220, vt100-am.
  if (name.size() >= 5 && SameLetters(name.substr(0, 2), "vt") && (name[2] == '1' || name[2] == '2') &&
      std::isdigit(static_cast<unsigned char>(name[3])) && std::isdigit(static_cast<unsigned char>(name[4])) &&
      (name.size() == 5 || name[5] == '-'))
    return MirrorMode::kXterm;
  for (const std::string_view bbs : {"ansi-bbs", "syncterm", "cterm", "ansi", "pcansi"})
    if (SameLetters(name, bbs)) return MirrorMode::kBbs;
  return std::nullopt;
}

bool IsBbsTerminalAttributes(std::string_view params) {
  constexpr std::string_view kCterm = "=67;84;101;114;109";
  return params.substr(0, kCterm.size()) == kCterm && (params.size() == kCterm.size() || params[kCterm.size()] == ';');
}

void SetMirrorMode(RendererState& state, MirrorMode mode) {
  if (state.Mode == mode) return;
  state.Mode = mode;
  state.Modes = 0;
}

std::int32_t TakeParam(ShortString& params) {
  std::size_t semi = 0;
  while (semi < params.size() && params[semi] != ';') ++semi;
  const std::int32_t value = ReadDecimal(params.data(), semi);
  params.Erase(0, semi + 1);
  return value;
}

namespace {

// The colour sequence of a state's rules (SGR), as its final carries it out.
void RenditionOfRules(CellModel& model, RendererState& state, std::string_view params) {
  if (state.Mode == MirrorMode::kPart)
    SelectRendition<Reverse::kDropsIntensity>(model, params);
  else
    SelectGraphicRendition(model, state, RulesOf(state), params);
}

// What a colour sequence does, in most of them: it keeps some bits of the
// colours and sets others, and it leaves the reverse mode (where the rules
// have one) as it was, or turns it on or off. Worked out once per parameter
// text and mode (a screen uses a few dozen) by carrying the sequence out on
// probes, and remembered by its text. A sequence that does anything else
// (a reverse that exchanges the fields) is carried out as it comes.
struct Rendition {
  std::uint64_t lo = ~0ull, hi = ~0ull;  // the parameter bytes, the first in the lowest byte of lo
  std::uint8_t key = 0xFF;               // how many they are, and the mode (above them); none matches at first
  std::uint8_t keep = 0xFF, set = 0;     // on the colours as they are before any reverse
  std::int8_t reverse = -1;              // the reverse mode after it: -1 as before, 0 off, 1 on
};
// A cache of a pure function of the parameter text and the mode, nothing
// the screen keeps; room for the few hundred texts a collection of screens
// uses.
std::array<Rendition, 1024> Renditions;

bool ReverseOn(const RendererState& state) { return (state.Modes & kModeReverse) != 0; }

void SetReverse(RendererState& state, bool on) {
  state.Modes = static_cast<std::uint8_t>(on ? state.Modes | kModeReverse : state.Modes & ~kModeReverse);
}

// The colours before any reverse: the attribute as it is, or unswapped
// while the xterm family's reverse mode lasts.
std::uint8_t Unreversed(const RendererState& state, std::uint8_t attr) {
  return state.Mode == MirrorMode::kXterm && ReverseOn(state) ? Swapped(attr) : attr;
}

void ApplyKnown(CellModel& model, RendererState& state, const Rendition& r) {
  const std::uint8_t a = static_cast<std::uint8_t>((Unreversed(state, model.LocalAttr) & r.keep) | r.set);
  if (r.reverse >= 0) SetReverse(state, r.reverse == 1);
  model.LocalAttr = Unreversed(state, a);
}

// Works out r for a parameter text by carrying the sequence out on probes:
// every bit of the colours alone (and none and all), in and out of the
// reverse mode where the rules have one, so that only a sequence that truly
// keeps and sets bits is taken for one. The model and state are put back as
// they were; false when it is no such sequence.
bool WorkOutByProbes(CellModel& model, RendererState& state, std::string_view params, Rendition& r) {
  const std::uint8_t attr = model.LocalAttr, modes = state.Modes;
  // The colours before any reverse, and the reverse mode, after the sequence.
  auto after = [&](std::uint8_t colours, bool reversed) {
    SetReverse(state, reversed);
    model.LocalAttr = Unreversed(state, colours);
    RenditionOfRules(model, state, params);
    return std::pair{Unreversed(state, model.LocalAttr), ReverseOn(state)};
  };
  const bool modeOfItsOwn = state.Mode == MirrorMode::kXterm;
  const auto [zero, off] = after(0x00, false);
  const auto [ones, offOnes] = after(0xFF, false);
  const bool on = modeOfItsOwn ? after(0x00, true).second : true;
  r.set = zero;
  r.keep = static_cast<std::uint8_t>(ones & ~zero);
  // The reverse mode as it was (-1), set off (0) or on (1); set the other
  // way round from what it was (-2) fits no cache.
  const int reverse = !modeOfItsOwn || (!off && on) ? -1 : (off == on ? (off ? 1 : 0) : -2);
  r.reverse = static_cast<std::int8_t>(reverse);
  bool fits = r.reverse != -2 && off == offOnes;
  for (int bit = 0; fits && bit < 8; ++bit)
    for (const bool reversed : {false, true}) {
      if (reversed && !modeOfItsOwn) continue;
      const auto colours = static_cast<std::uint8_t>(1 << bit);
      const auto [got, rev] = after(colours, reversed);
      fits = fits && got == ((colours & r.keep) | r.set) && rev == (r.reverse < 0 ? reversed : r.reverse == 1);
    }
  model.LocalAttr = attr;
  state.Modes = modes;
  return fits;
}

// What one parameter alone does, per mode: worked out once by probes.
struct ParamEffect {
  Rendition effect;
  bool known = false, fits = false;
};
// A cache of a pure function of the parameter and the mode.
std::array<std::array<ParamEffect, 128>, 3> ParamEffects;

// Works out r parameter by parameter, as the rules carry a sequence out:
// each one's effect, worked out alone, after the one before it. The xterm
// family's 38 and 48 take the parameters after them as arguments: a text
// holding them is worked out whole.
bool WorkOut(CellModel& model, RendererState& state, std::string_view params, Rendition& r) {
  r.keep = 0xFF;
  r.set = 0;
  r.reverse = -1;
  auto take = [&](std::int32_t n) {
    ParamEffect computed;
    ParamEffect* e = &computed;
    if (n >= 0 && n < 128) e = &ParamEffects[static_cast<std::size_t>(state.Mode)][static_cast<std::size_t>(n)];
    if (!e->known) {
      char digits[16];
      const char* end = std::to_chars(digits, digits + sizeof digits, n).ptr;
      e->fits =
          WorkOutByProbes(model, state, std::string_view(digits, static_cast<std::size_t>(end - digits)), e->effect);
      e->known = true;
    }
    r.keep = static_cast<std::uint8_t>(r.keep & e->effect.keep);
    r.set = static_cast<std::uint8_t>((r.set & e->effect.keep) | e->effect.set);
    if (e->effect.reverse >= 0) r.reverse = e->effect.reverse;
    return e->fits;
  };
  if (params.empty()) return take(0);  // none at all reads as one 0
  for (ParamReader reader(params); !reader.Done();) {
    const std::int32_t n = reader.Next();
    if (state.Mode == MirrorMode::kXterm && (n == 38 || n == 48)) return WorkOutByProbes(model, state, params, r);
    if (!take(n)) return false;
  }
  return true;
}

constexpr std::uint64_t kOnes = 0x0101010101010101ull;

// How many of the eight bytes of word, the lowest first, come before the
// first that is neither a digit nor a semicolon (8: none is).
std::size_t ParamBytes(std::uint64_t word) {
  const std::uint64_t t = word ^ (kOnes * 0x30);  // digits 0-9, ';' 0x0B, ':' 0x0A
  // The high bit of each byte whose t is 12 or more (its own top bit kept
  // apart, so that nothing borrows across bytes), and of each whose t is
  // 0x0A; the lowest one set is exact, a borrow only running upwards.
  const std::uint64_t high = kOnes * 0x80;
  const std::uint64_t big = (((t | high) - kOnes * 0x0C) | t) & high;
  const std::uint64_t u = t ^ (kOnes * 0x0A);
  const std::uint64_t colon = (u - kOnes) & ~u & high;
  const std::uint64_t stop = big | colon;
  return stop != 0 ? static_cast<std::size_t>(std::countr_zero(stop)) / 8 : 8;
}

// The parameter bytes (digits and semicolons) at p, which has sixteen
// bytes to read: how many there are, or 16 when all sixteen are.
std::size_t ParamsAt(const std::uint8_t* p, std::uint64_t& lo, std::uint64_t& hi) {
  std::memcpy(&lo, p, 8);
  std::memcpy(&hi, p + 8, 8);
  std::size_t n = ParamBytes(lo);
  if (n == 8) n += ParamBytes(hi);
  return n;
}

// A colour sequence whose n parameter bytes (fewer than sixteen) begin at p
// and are lo and hi, read by ParamsAt: carried out from what it was worked
// out to do. False when it is no such sequence and is read as any other.
bool KnownRendition(CellModel& model, RendererState& state, const std::uint8_t* p, std::size_t n, std::uint64_t lo,
                    std::uint64_t hi) {
  if (n < 8) {
    lo = n == 0 ? 0 : lo & (~0ull >> (64 - 8 * n));
    hi = 0;
  } else {
    hi = n == 8 ? 0 : hi & (~0ull >> (64 - 8 * (n - 8)));
  }
  const auto key = static_cast<std::uint8_t>(n | static_cast<std::size_t>(state.Mode) << 4);
  Rendition& r = Renditions[((lo * 0x9E3779B97F4A7C15ull) ^ (hi * 0xC2B2AE3D27D4EB4Full) ^ key) >> 54];
  if (r.lo != lo || r.hi != hi || r.key != key) {
    Rendition worked;
    if (!WorkOut(model, state, std::string_view(reinterpret_cast<const char*>(p), n), worked)) return false;
    worked.lo = lo;
    worked.hi = hi;
    worked.key = key;
    r = worked;
  }
  ApplyKnown(model, state, r);
  return true;
}

}  // namespace

void RenderInto(CellModel& model, RendererState& state, std::string_view text) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  const std::size_t size = text.size();
  const Rules& rules = RulesOf(state);
  const std::array<bool, 256>& stored = rules.controlGlyphs ? kStoredAsIs : kStoredNoControls;
  const bool part = state.Mode == MirrorMode::kPart;
  std::size_t at = 0;
  // The state is read afresh at every step: a VT re-enters the renderer
  // through the pipeline while this loop runs.
  while (at < size) {
    const std::uint8_t ch = bytes[at];
    if (state.AnsiState == AnsiText) {
      if (stored[ch]) {
        const std::size_t end = StoredRunEnd(bytes, at, size, stored);
        // The kit's rules know no other wrap than at once.
        const CellModel::Wrap wrap = part ? CellModel::Wrap::kAtOnce : WrapOf(state, rules);
        model.WriteRunWithin(bytes + at, end - at, size - at, wrap);
        at = end;
        continue;
      }
      if (ch == kEsc && at + 1 < size && bytes[at + 1] == '[') {
        // A whole sequence in this text, of digits and semicolons alone and
        // with no more of them than the state could hold, is carried out
        // from the text itself.
        const std::size_t first = at + 2;
        // The parameters read sixteen bytes at a time (near the text's end
        // from a copy, whose zeros end them); most of a screen's sequences
        // are colours, carried out from what their parameters were worked
        // out to do.
        std::size_t end = first;
        std::size_t n = 16;
        if (first < size) {
          const std::uint8_t* from = bytes + first;
          std::array<std::uint8_t, 16> last{};
          if (size - first < last.size())
            from = static_cast<const std::uint8_t*>(std::memcpy(last.data(), from, size - first));
          std::uint64_t lo = 0, hi = 0;
          n = ParamsAt(from, lo, hi);
          if (n < 16 && from[n] == 'm' && KnownRendition(model, state, from, n, lo, hi)) {
            at = first + n + 1;
            continue;
          }
        }
        if (n < 16)
          end = first + n;
        else
          while (end < size && IsParamChar(bytes[end])) ++end;
        if (end < size && IsFinal(bytes[end]) && end - first <= ShortString::kMax) {
          FinalChar(model, state, part, text.substr(first, end - first), bytes[end]);
          at = end + 1;
          continue;
        }
      }
    } else if (state.AnsiState == AnsiSequence && IsParamChar(ch) && !(state.Sequence & kSeqIntermediate)) {
      std::size_t end = at + 1;
      while (end < size && IsParamChar(bytes[end])) ++end;
      // What does not fit in the 255 is lost, as it would be a byte at a time.
      state.AnsiParams.Append(text.substr(at, end - at));
      at = end;
      continue;
    }
    Step(model, state, ch);
    ++at;
  }
}

void RenderCharInto(CellModel& model, RendererState& state, std::uint8_t ch) { Step(model, state, ch); }

}  // namespace dudazir
