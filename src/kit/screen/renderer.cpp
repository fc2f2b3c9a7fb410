#include "kit/screen/renderer.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <limits>

namespace dudazir {

namespace {

// Screen limits the cursor sequences clamp to. The window may be smaller (it
// normally ends at row 24): a target beyond it is then ignored by GotoXY.
constexpr std::int64_t kMaxRow = 25;
constexpr std::int64_t kMaxCol = 80;
constexpr int kTabWidth = 8;

// ANSI colour index (0 black, 1 red, ... 7 white) to PC colour number.
constexpr std::uint8_t kAnsiToPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// Bytes that, outside a sequence, are stored in a cell as they are and
// change no state: everything but ESC and the controls that the plain
// character handling or the window act on (NUL BEL BS TAB LF VT FF CR).
constexpr std::array<bool, 256> kStoredAsIs = [] {
  std::array<bool, 256> t{};
  t.fill(true);
  for (const int c : {0, 7, 8, 9, 10, 11, 12, 13, 27}) t[static_cast<std::size_t>(c)] = false;
  return t;
}();

// Where the run of bytes stored as they are, from a byte known to be one,
// ends: eight bytes at a time while none of them is a control character.
std::size_t StoredRunEnd(const std::uint8_t* bytes, std::size_t at, std::size_t size) {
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
    if (end < size && kStoredAsIs[bytes[end]]) {
      ++end;
      continue;
    }
    return end;
  }
}

// The characters a sequence collects as its parameters.
constexpr bool IsParamChar(std::uint8_t c) { return (c >= '0' && c <= '9') || c == ';'; }

void Reset(RendererState& state) {
  state.AnsiState = AnsiText;
  state.AnsiParams.Clear();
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

// Applies one SGR parameter to LocalAttr.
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
    model.LowVideo();
    const std::uint8_t fg = attr & 0x07, bg = (attr >> 4) & 0x07;
    attr = static_cast<std::uint8_t>((attr & 0x88) | (fg << 4) | bg);
  } else if (n >= 30 && n <= 37) {
    attr = static_cast<std::uint8_t>((attr & 0xF8) | kAnsiToPc[n - 30]);
  } else if (n >= 40 && n <= 47) {
    model.TextBackground(kAnsiToPc[n - 40]);
  }
}

// Every parameter in turn; none at all reads as one 0, and a final semicolon adds none.
void SelectGraphicRendition(CellModel& model, std::string_view params) {
  if (params.empty()) {
    ApplyRendition(model, 0);
    return;
  }
  for (ParamReader reader(params); !reader.Done();) ApplyRendition(model, reader.Next());
}

void PlainChar(CellModel& model, const RendererState& state, std::uint8_t ch) {
  switch (ch) {
    case 0:  // NUL
    case 7:  // BEL: the local screen does not beep
      return;
    case 9:  // TAB: no tab stops, eight spaces that wrap like any text
      for (int i = 0; i < kTabWidth; ++i) model.WriteChar(' ');
      return;
    case 11:  // VT: clear both screens
      if (state.ClearBothScreens) {
        // Re-enters this renderer, which is in AnsiText now and leaves it so.
        state.ClearBothScreens();
      } else {
        model.LocalAttr = 0x07;
        model.ClrScr();
      }
      return;
    case 12:  // FF: black background and home, nothing cleared
      model.TextBackground(0);
      model.GotoXY(1, 1);
      return;
    default:
      model.WriteChar(ch);
  }
}

// Carries out the character that ends a sequence, with the parameters it
// collected, and returns to plain text. params may be the state's own.
void FinalChar(CellModel& model, RendererState& state, std::string_view params, std::uint8_t ch) {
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
      SelectGraphicRendition(model, params);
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

void SequenceChar(CellModel& model, RendererState& state, std::uint8_t ch) {
  if (IsParamChar(ch)) {
    state.AnsiParams.Append(static_cast<char>(ch));  // lost once 255 are held
    return;
  }
  if (ch == '?') return;  // private modes: ignored, the sequence ends at its final letter
  FinalChar(model, state, state.AnsiParams.view(), ch);
}

void Step(CellModel& model, RendererState& state, std::uint8_t ch) {
  switch (state.AnsiState) {
    case AnsiText:
      if (ch == 27)
        state.AnsiState = AnsiEscape;
      else
        PlainChar(model, state, ch);
      return;
    case AnsiEscape:
      if (ch == '[') {
        state.AnsiState = AnsiSequence;
        state.AnsiParams.Clear();
      } else {
        state.AnsiState = AnsiText;  // neither the ESC nor this character is shown
      }
      return;
    default:
      SequenceChar(model, state, ch);
      return;
  }
}

}  // namespace

std::int32_t TakeParam(ShortString& params) {
  std::size_t semi = 0;
  while (semi < params.size() && params[semi] != ';') ++semi;
  const std::int32_t value = ReadDecimal(params.data(), semi);
  params.Erase(0, semi + 1);
  return value;
}

void RenderInto(CellModel& model, RendererState& state, std::string_view text) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  const std::size_t size = text.size();
  std::size_t at = 0;
  // The state is read afresh at every step: a VT re-enters the renderer
  // through the pipeline while this loop runs.
  while (at < size) {
    const std::uint8_t ch = bytes[at];
    if (state.AnsiState == AnsiText) {
      if (kStoredAsIs[ch]) {
        const std::size_t end = StoredRunEnd(bytes, at, size);
        model.WriteRun(bytes + at, end - at);
        at = end;
        continue;
      }
      if (ch == 27 && at + 1 < size && bytes[at + 1] == '[') {
        // A whole sequence in this text, without "?" and with no more
        // parameters than the state could hold, is carried out from the
        // text itself.
        const std::size_t first = at + 2;
        std::size_t end = first;
        while (end < size && IsParamChar(bytes[end])) ++end;
        if (end < size && bytes[end] != '?' && end - first <= ShortString::kMax) {
          FinalChar(model, state, text.substr(first, end - first), bytes[end]);
          at = end + 1;
          continue;
        }
      }
    } else if (state.AnsiState == AnsiSequence && IsParamChar(ch)) {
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
