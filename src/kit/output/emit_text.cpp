#include "kit/output/emit_text.h"

#include <algorithm>

#include "kit/drivers/caller_line.h"
#include "kit/drivers/local_screen.h"
#include "kit/input/carrier.h"
#include "kit/input/keys.h"
#include "kit/screen/cell_model.h"
#include "kit/screen/renderer.h"
#include "kit/state/kit_state.h"
#include "util/formatting.h"
#include "util/string_helpers.h"

namespace dudazir {

const std::array<std::string_view, 16> ForegroundSgr = {"0;30", "0;34", "0;32", "0;36", "0;31", "0;35", "0;33", "0;37",
                                                        "1;30", "1;34", "1;32", "1;36", "1;31", "1;35", "1;33", "1;37"};
const std::array<std::string_view, 8> BackgroundSgr = {"40", "44", "42", "46", "41", "45", "43", "47"};

namespace {

// Wiring, not state: set once at start.
ShortString (*Expander)(std::string_view) = nullptr;
// What a text is searched for before it goes out as it stands: VT, whose
// clear re-enters EmitText while the text is drawn, and the bytes the
// expander acts on (at most three); no triggers: it sees every text.
std::array<char, 4> Watched = {'\v'};
std::size_t WatchedCount = 1;
bool ExpanderSeesAll = true;

// True when the text can go out as the caller gave it: the expander would
// change nothing in it (it holds none of the bytes the expander acts on),
// and it holds no VT (the outer text is then drawn from a copy of its own, as
// it always was). A screen file's text is most of what is sent, and holds
// none of them.
bool LeftAsItStands(std::string_view text) {
  if (text.empty()) return true;
  if (Expander && ExpanderSeesAll) return false;
  return FindFirstByteOf(text, {Watched.data(), Expander ? WatchedCount : 1}) == std::string_view::npos;
}

}  // namespace

void SetTextExpander(ShortString (*expand)(std::string_view text), std::string_view triggers) {
  Expander = expand;
  ExpanderSeesAll = triggers.empty() || triggers.size() >= Watched.size();
  WatchedCount = ExpanderSeesAll ? 1 : 1 + triggers.size();
  if (!ExpanderSeesAll) std::copy(triggers.begin(), triggers.end(), Watched.begin() + 1);
}

void EmitText(std::string_view text) {
  WatchTick();
  // A text the expander would give back as it stands is not copied through it.
  ShortString expanded;  // only its length is set until it is assigned
  std::string_view out = text.substr(0, ShortString::kMax);
  if (!LeftAsItStands(out)) {
    expanded = Expander ? Expander(text) : ShortString(text);
    out = expanded.view();
  }
  if (!Session.LocalMode)
    WriteLineBlock(static_cast<std::uint16_t>(out.size()), reinterpret_cast<const std::uint8_t*>(out.data()));
  RenderLocal(out);
  OwnOutput().CurrentFg = static_cast<std::int16_t>(LocalScreen.LocalAttr & 15);
  OwnOutput().CurrentBg = static_cast<std::int16_t>((LocalScreen.LocalAttr >> 4) & 15);
  CheckCarrier();
}

bool SetMacroExpansion(bool on) {
  const bool was = Output.MacrosEnabled;
  OwnOutput().MacrosEnabled = on;
  return was;
}

void InstallOutputStage() { SetClearBothScreens(&ClearScreen); }

void WriteColour(std::int32_t background, std::int32_t foreground, std::int32_t /*third*/, std::string_view text) {
  const bool macros = Output.MacrosEnabled;
  OwnOutput().MacrosEnabled = false;
  // A background of 8-15 carries the blink bit, which is never sent: it is
  // taken as its colour 0-7.
  background &= 7;
  ShortString seq("\x1b[");
  bool added = false;
  if (Output.CurrentFg != foreground) {
    seq += ForegroundSgr[static_cast<std::size_t>(foreground) & 15];
    added = true;
    if (foreground < 8) OwnOutput().CurrentBg = 0;
  }
  if (Output.CurrentBg != background) {
    if (added) seq += ';';
    seq += BackgroundSgr[static_cast<std::size_t>(background)];
  }
  if (seq.size() > 2) {
    seq += 'm';
    EmitText(seq.view());
  }
  OwnOutput().MacrosEnabled = macros;
  EmitText(text);
}

void WriteLineColour(std::int32_t background, std::int32_t foreground, std::int32_t third, std::string_view text) {
  ShortString line(text);
  line += "\r\n";
  WriteColour(background, foreground, third, line.view());
}

void SetColour(std::int32_t background, std::int32_t foreground, std::int32_t third) {
  // Even with no text, EmitText still runs its tick and carrier checks.
  WriteColour(background, foreground, third, {});
}

void ClearScreen() {
  EmitText("\x1b[0m");
  EmitText("\x1b[2J");
}

void GotoRowCol(std::int16_t row, std::int16_t column) {
  ShortString seq("\x1b[");
  seq += NumToStr(row);
  seq += ';';
  seq += NumToStr(column);
  seq += 'f';
  EmitText(seq.view());
}

}  // namespace dudazir
