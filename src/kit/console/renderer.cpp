#include "kit/console/renderer.h"

#include <algorithm>
#include <cstdint>
#include <limits>


namespace {

// Screen limits the cursor sequences clamp to. The window may be smaller (it
// normally ends at row 24): a target beyond it is then ignored by GotoXY.
constexpr std::int64_t kMaxRow = 25;
constexpr std::int64_t kMaxCol = 80;
constexpr int kTabWidth = 8;

// ANSI colour index (0 black, 1 red, ... 7 white) to PC colour number.
constexpr std::uint8_t kAnsiToPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};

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

// A count for the relative moves: absent or 0 means 1.
std::int64_t TakeCount(RendererState& state) {
  const std::int32_t n = TakeParam(state.AnsiParams);
  return n == 0 ? 1 : n;
}

void SelectGraphicRendition(CellModel& model, RendererState& state) {
  if (state.AnsiParams.empty()) state.AnsiParams = "0";
  while (!state.AnsiParams.empty()) {
    const std::int32_t n = TakeParam(state.AnsiParams);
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
  Reset(state);
}

void PlainChar(CellModel& model, const RendererState& state, std::uint8_t ch) {
  switch (ch) {
    case 0:   // NUL
    case 7:   // BEL: the local screen does not beep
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

void SequenceChar(CellModel& model, RendererState& state, std::uint8_t ch) {
  switch (ch) {
    case '0': case '1': case '2': case '3': case '4':
    case '5': case '6': case '7': case '8': case '9': case ';':
      state.AnsiParams.Append(static_cast<char>(ch));  // lost once 255 are held
      return;
    case '?':  // private modes: ignored, the sequence ends at its final letter
      return;
    case 'A': {  // CUU
      const std::int64_t n = TakeCount(state);
      model.GotoXY(model.WhereX(), static_cast<int>(std::max<std::int64_t>(model.WhereY() - n, 1)));
      break;
    }
    case 'B': {  // CUD
      const std::int64_t n = TakeCount(state);
      model.GotoXY(model.WhereX(), static_cast<int>(std::min<std::int64_t>(model.WhereY() + n, kMaxRow)));
      break;
    }
    case 'C': {  // CUF
      const std::int64_t n = TakeCount(state);
      model.GotoXY(static_cast<int>(std::min<std::int64_t>(model.WhereX() + n, kMaxCol)), model.WhereY());
      break;
    }
    case 'D': {  // CUB
      const std::int64_t n = TakeCount(state);
      model.GotoXY(static_cast<int>(std::max<std::int64_t>(model.WhereX() - n, 1)), model.WhereY());
      break;
    }
    case 'H':
    case 'f': {  // CUP / HVP: row;col, 1-based, kept inside the window
      const std::int64_t row = std::min(TakeCount(state), kMaxRow);
      const std::int64_t col = std::min(TakeCount(state), kMaxCol);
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
      SelectGraphicRendition(model, state);
      return;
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

void Step(CellModel& model, RendererState& state, std::uint8_t ch) {
  switch (state.AnsiState) {
    case AnsiText:
      if (ch == 27) state.AnsiState = AnsiEscape;
      else PlainChar(model, state, ch);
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
  const std::size_t semi = params.Find(';');
  if (semi == ShortString::npos) {
    const std::int32_t value = ReadDecimal(params.data(), params.size());
    params.Clear();
    return value;
  }
  const std::int32_t value = ReadDecimal(params.data(), semi);
  params.Erase(0, semi + 1);
  return value;
}

void RenderInto(CellModel& model, RendererState& state, std::string_view text) {
  // The state is read afresh at every character: a VT re-enters the renderer
  // through the pipeline while this loop runs.
  for (const char c : text) Step(model, state, static_cast<std::uint8_t>(c));
}

void RenderLocal(std::string_view text) { RenderInto(LocalScreen, Renderer, text); }

void RenderChar(std::uint8_t ch) { Step(LocalScreen, Renderer, ch); }
