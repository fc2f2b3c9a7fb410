/*
 * Turns "@Xbf" codes into SGR sequences and lays out texts that still hold such codes. The title
 * bar is built with codes in it and sent through EmitText, whose expander ends in the translation
 * here. CurrentFg and CurrentBg carry the colours from one text to the next, so a code that
 * changes nothing sends nothing.
 */
#include "kit/output/colour_codes.h"

#include "kit/output/emit_text.h"
#include "kit/state/kit_state.h"
#include "util/string_helpers.h"

namespace dudazir {

void TranslateColourCodes(ShortString& text) {
  std::size_t from = 0;
  for (;;) {
    const std::size_t at = text.Find("@X", from);
    if (at == ShortString::npos) return;
    ShortString digits("$");
    digits += text.Substr(at + 2, 2);
    const std::int32_t v = StrToNum(digits.view());
    text.Erase(at, 4);

    ShortString seq("\x1b[");
    bool added = false;
    const std::int16_t f = static_cast<std::int16_t>(v & 15);
    if (f != Output.CurrentFg) {
      OwnOutput().CurrentFg = f;
      seq += ForegroundSgr[static_cast<std::size_t>(f)];
      added = true;
      // Foregrounds 0-7 begin with "0;", which resets the background too. Going from 15 on 1 to
      // "@X17" therefore gives "0;37;44", the background sent again.
      if (OwnOutput().CurrentFg < 8) OwnOutput().CurrentBg = 0;
    }
    // A background digit 8-F is the blink bit of a PC attribute, which is
    // never sent: it is taken as its colour 0-7.
    const std::int16_t b = static_cast<std::int16_t>((v >> 4) & 7);
    if (b != Output.CurrentBg) {
      OwnOutput().CurrentBg = b;
      if (added) seq += ';';
      seq += BackgroundSgr[static_cast<std::size_t>(b)];
    }
    seq += 'm';
    // Three characters are ESC, "[" and "m" alone: no colour changed, and sent like that they
    // would reset both.
    if (seq.size() > 3) {
      text.Insert(at, seq.view());
      from = at + seq.size();
    } else {
      // Nothing inserted: an "@" before the code and an "X" after it may now
      // form the next code.
      from = at > 0 ? at - 1 : 0;
    }
  }
}

std::int32_t CountOccurrences(std::string_view text, std::string_view pattern) {
  if (pattern.empty()) return 0;
  ShortString t(text);
  std::int32_t count = 0;
  for (;;) {
    const std::size_t at = t.Find(pattern);
    if (at == ShortString::npos) return count;
    // Erasing can bring a new match together, which counts too: "@@XX" holds "@X" twice.
    t.Erase(at, pattern.size());
    ++count;
  }
}

ShortString PadVisible(std::string_view text, int width) {
  const std::size_t n = static_cast<std::size_t>(4 * CountOccurrences(text, "@X"));
  // Each code takes four unseen characters: "@X0FHello" at width 10 is filled to 14.
  const std::size_t target = static_cast<std::size_t>(width < 0 ? 0 : width) + n;
  ShortString out(text);
  do {
    if (!out.Append(' ')) break;
  } while (out.size() < target);
  out.Truncate(target);
  return out;
}

void DrawTitleBar(int row, int style, std::string_view title, char fill) {
  const ShortString rule(80, fill);
  const int len = static_cast<int>(title.size());
  const int column = (80 - len) / 2;
  GotoRowCol(static_cast<std::int16_t>(row), 1);
  // A title of 20 characters gives column 30: the left rule fills columns 1 to 29, the title 30 to
  // 49, the right rule 50 to 80.
  if (style == 1) {
    EmitText((ShortString("@X08") + PadVisible(rule.view(), column - 1)).view());
    GotoRowCol(static_cast<std::int16_t>(row), static_cast<std::int16_t>(len + column));
    EmitText(PadVisible(rule.view(), 81 - (len + column)).view());
  } else {
    EmitText((ShortString("@X08") + rule).view());
  }
  // Style 0 puts the title above the rule and the cursor below it; style 2 does the reverse.
  const int titleRow = style == 0 ? row - 1 : style == 1 ? row : row + 1;
  GotoRowCol(static_cast<std::int16_t>(titleRow), static_cast<std::int16_t>(column));
  EmitText((ShortString("@X0F") + ShortString(title)).view());
  GotoRowCol(static_cast<std::int16_t>(style == 2 ? row - 1 : row + 1), 1);
}

}  // namespace dudazir
