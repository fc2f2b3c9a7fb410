#include "kit/macros/macros.h"

#include <algorithm>
#include <cstring>

#include "kit/input/carrier.h"
#include "kit/macros/code_table.h"
#include "kit/macros/who_is_online.h"
#include "kit/output/colour_codes.h"
#include "kit/state/kit_state.h"
#include "platform/platform.h"
#include "util/formatting.h"
#include "util/string_helpers.h"

namespace dudazir {

namespace {

constexpr char kShield = '\x01';  // stops a code being recognised; removed at the end
constexpr int kMaxWidth = 255;

enum class Align { kLeft, kCentre, kRight };

struct Modifiers {
  int width = 0;
  Align align = Align::kLeft;
  char style = 0;  // U D N E S F, 0 for none
};

void TakeModifier(Modifiers& m, char c) {
  if (c >= '0' && c <= '9') {
    // Anything past the cap gives the cap; stop growing before it overflows.
    if (m.width <= 100000) m.width = m.width * 10 + (c - '0');
    return;
  }
  switch (c) {
    case 'C':
      m.align = Align::kCentre;
      break;
    case 'R':
      m.align = Align::kRight;
      break;
    case 'U':
    case 'D':
    case 'N':
    case 'E':
    case 'S':
    case 'F':
      m.style = c;
      break;
    default:
      break;  // ignored, the lower-case letters too
  }
}

ShortString Styled(std::string_view value, char style) {
  switch (style) {
    case 'U':
      return UpperCase(value);
    case 'D':
      return LowerCase(value);
    case 'N':
      return NameCase(value);
    case 'E':
      return VowelLowerStyle(value);
    case 'S':
      return VowelUpperStyle(value);
    case 'F':
      return FixedMixStyle(value);
    default:
      return ShortString(value);
  }
}

// Pads or cuts to exactly width characters, every character counted.
ShortString PadShown(std::string_view text, int width) {
  ShortString out(text);
  const auto w = static_cast<std::size_t>(width);
  if (out.size() < w) out.Append(w - out.size(), ' ');
  out.Truncate(w);
  return out;
}

ShortString Formatted(std::string_view value, const Modifiers& m, bool shielded) {
  ShortString out = Styled(value, m.style);
  if (m.width <= 0) return out;
  std::int64_t width = std::int64_t{m.width} + Macro.ExtraWidth;
  if (width > kMaxWidth) width = kMaxWidth;
  if (width < 0) width = 0;
  const int w = static_cast<int>(width);
  switch (m.align) {
    case Align::kCentre:
      return AlignCentre(out.view(), w);
    case Align::kRight:
      return AlignRight(out.view(), w);
    case Align::kLeft:
      break;
  }
  // A shielded value is shown exactly as it stands, colour codes included,
  // so every character counts towards the width.
  return shielded ? PadShown(out.view(), w) : PadVisible(out.view(), w);
}

// The longest code name ("@USERON10DOING") and some room.
constexpr std::size_t kLongestName = 16;

// A code could begin before the value and end inside it only if an "@"
// stands shortly before it; only then does the value need a leading shield,
// which would otherwise take room from a full text.
bool NeedsLeadingShield(const ShortString& text, std::size_t p) {
  const std::size_t from = p > kLongestName ? p - kLongestName : 0;
  return std::memchr(text.data() + from, '@', p - from) != nullptr;
}

ShortString Shielded(std::string_view value, bool leading) {
  ShortString out;
  if (leading) out.Append(kShield);
  for (const char c : value) {
    if (!out.Append(c)) break;
    if (c == '@' && !out.Append(kShield)) break;
  }
  return out;
}

// Every occurrence of name ("@NAME") with its modifiers and closing "@"
// becomes value. The search goes on after each inserted value, so a value
// that holds its own code is not looked at again.
void ReplaceEvery(ShortString& text, std::string_view name, std::string_view value, bool shielded) {
  if (text.empty() || name.empty()) return;
  std::size_t from = 0;
  for (;;) {
    const std::size_t p = FindNoCase(text.view(), name, from);
    if (p == ShortString::npos) return;
    text.Erase(p, name.size());
    Modifiers m;
    bool closed = false, anyModifier = false;
    while (p < text.size()) {
      const char c = text[p];
      text.Erase(p, 1);
      if (c == '@') {
        closed = true;
        break;
      }
      anyModifier = true;
      TakeModifier(m, c);
    }
    ShortString inserted;
    if (closed) {
      inserted = Formatted(value, m, shielded);
    } else if (!anyModifier) {
      inserted = value;  // the name ended the text: taken as closed, unformatted
    } else {
      return;  // modifiers ran to the end of the text: they and the name are gone
    }
    if (shielded) inserted = Shielded(inserted.view(), NeedsLeadingShield(text, p));
    text.Insert(p, inserted.view());
    from = p + inserted.size();
  }
}

// The group copy: which letters follow an "@" in the upper-case text.
// Which letters follow an "@" in the text, as upper case: bit n for 'A' + n.
// A code "@N..." can be found (without regard to case) only where bit N is set.
std::uint32_t LettersAfterAt(const ShortString& text) {
  std::uint32_t letters = 0;
  const char* p = text.data();
  const char* end = text.data() + text.size();
  while ((p = static_cast<const char*>(std::memchr(p, '@', static_cast<std::size_t>(end - p))))) {
    if (++p == end) break;
    const std::uint8_t c = UpperByte(static_cast<std::uint8_t>(*p));
    if (c >= 'A' && c <= 'Z') letters |= 1u << (c - 'A');
  }
  return letters;
}

bool HasLetter(std::uint32_t letters, char letter) { return (letters & (1u << (letter - 'A'))) != 0; }

struct GroupCopy {
  std::uint32_t letters = 0;  // LettersAfterAt of the upper-case text
  bool cursor = false;        // "@POS:" stands in it
  bool hangUp = false;        // "@MOXCLIK@" stood in the text as it was given

  explicit GroupCopy(const ShortString& text) {
    Refresh(text);
    hangUp = Has('H') && Has('M') && FindNoCase(text.view(), "@MOXCLIK@") != ShortString::npos;
  }
  void Refresh(const ShortString& text) {
    letters = LettersAfterAt(text);
    cursor = HasLetter(letters, 'P') && FindNoCase(text.view(), "@POS:") != ShortString::npos;
  }
  bool Has(char letter) const { return letter == 0 || HasLetter(letters, letter); }
};

bool Contains(const ShortString& text, std::string_view name) {
  return FindNoCase(text.view(), name) != ShortString::npos;
}

// "@POS:nn@": CR, ESC "[" nn "C". The closing character becomes "C",
// whatever it is, and the two characters between are not checked.
void ReplaceCursorCode(ShortString& text) {
  const std::size_t p = FindNoCase(text.view(), "@POS:");
  if (p == ShortString::npos) return;
  if (p + 7 < text.size()) text[p + 7] = 'C';
  text.Erase(p, 5);
  text.Insert(p, "\r\x1b[");
}

void SessionStage(ShortString& text) {
  GroupCopy group(text);
  for (const CodeGroup& g : kSessionGroups) {
    if (group.Has(g.letter))
      for (const SessionCode& code : g.codes) ReplaceShownCodeIfPresent(text, code.name, code.value);
    // The hang-up code counts only as the text was given, never as a value
    // brought it in, and only beside another "@H" code.
    if (g.letter == 'H' && group.hangUp) HangUp(0, 0);
    // The cursor codes come after group N, whether or not it was worked through.
    if (g.letter == 'N') {
      while (group.cursor) {
        ReplaceCursorCode(text);
        group.Refresh(text);
      }
    }
  }
  if (HasLetter(LettersAfterAt(text), 'W') && Contains(text, "@WHO@")) {
    ReplaceShownCode(text, "@WHO", "");
    if (Session.Hooks.OnWho) Session.Hooks.OnWho(1);
  }
  if (Host.Config.U8(ConfigRa::useron_enabled) != 0 && HasLetter(LettersAfterAt(text), 'U') &&
      Contains(text, "@USERON"))
    text = ExpandWhoIsOnline(text.view());
}

void SystemStage(ShortString& text) {
  // Most texts that reach this stage hold only colour codes: the searches
  // are made only for codes whose first letter follows some "@", looked at
  // afresh after each step that may have changed the text.
  std::uint32_t letters = LettersAfterAt(text);
  if (HasLetter(letters, 'S') && Contains(text, "@SYS")) {
    const DateTime now = Plat().clock->Now();
    auto two = [](int n) { return ZeroPad2(NumToStr(n).view()); };
    const ShortString hhmm = two(now.hour) + ":" + two(now.minute);
    ReplaceShownCode(text, "@SYSTIME", hhmm.view());
    ReplaceShownCode(text, "@SYSSTIME", (hhmm + ":" + two(now.second)).view());
    ReplaceShownCode(text, "@SYSDATE", (two(now.day) + "/" + two(now.month) + "/" + two(now.year % 100)).view());
    letters = LettersAfterAt(text);
  }
  if (HasLetter(letters, 'B')) {
    ReplaceShownCodeIfPresent(text, "@BAUD", [] { return NumToStr(Session.SessionSpeed); });
    letters = LettersAfterAt(text);
  }
  if (HasLetter(letters, 'V')) {
    ReplaceShownCodeIfPresent(text, "@VERSION", [] { return Session.DoorVersion; });
    letters = LettersAfterAt(text);
  }
  if (HasLetter(letters, 'D')) ReplaceShownCode(text, "@DOORVERSION", "DUDAZIR 0.70");
}

}  // namespace

void ReplaceShownCode(ShortString& text, std::string_view name, std::string_view value) {
  ReplaceEvery(text, name, value, /*shielded=*/true);
}

ShortString ExpandMacros(std::string_view text) {
  ShortString out(text);
  // No code is shorter than four characters; a shield may still stand in a short text.
  const bool anyCode = out.size() > 3 && std::memchr(out.data(), '@', out.size()) != nullptr;
  if (anyCode) {
    if (Host.HostFilesLoaded && Output.MacrosEnabled) SessionStage(out);
    if (out.Contains('@')) SystemStage(out);
    if (out.Contains('@')) TranslateColourCodes(out);
  }
  if (out.Contains(kShield)) {
    std::size_t w = 0;
    for (std::size_t r = 0; r < out.size(); ++r)
      if (out[r] != kShield) out[w++] = out[r];
    out.Truncate(w);
  }
  return out;
}

std::string_view ExpansionTriggers() {
  static constexpr char kTriggers[] = {'@', kShield};
  return {kTriggers, sizeof kTriggers};
}

std::size_t CodeLengthAt(std::string_view text, std::size_t pos) {
  if (pos >= text.size() || text[pos] != '@') return 0;
  const std::size_t left = text.size() - pos;
  if (left >= 2 && text[pos + 1] == 'X') return std::min<std::size_t>(4, left);  // as the translation deletes it
  const std::string_view rest = text.substr(pos);
  auto startsWith = [&](std::string_view name) {
    return rest.size() >= name.size() && FindNoCase(rest.substr(0, name.size()), name) == 0;
  };
  if (startsWith("@POS:")) return std::min<std::size_t>(8, left);
  // The codes outside the session groups, each by the start of its name.
  static constexpr std::string_view kOtherCodes[] = {"@SYSTIME",     "@SYSSTIME", "@SYSDATE", "@BAUD",   "@VERSION",
                                                     "@DOORVERSION", "@WHO",      "@USERON",  "@MOXCLIK"};
  std::size_t name = 0;
  for (const std::string_view code : kOtherCodes)
    if (startsWith(code)) name = std::max(name, code.size());
  for (const CodeGroup& g : kSessionGroups)
    for (const SessionCode& code : g.codes)
      if (startsWith(code.name)) name = std::max(name, code.name.size());
  if (name == 0) return 0;
  // The modifiers run to the closing "@", which belongs to the code.
  const std::size_t close = rest.find('@', name);
  return close == std::string_view::npos ? left : close + 1;
}

ShortString LiteralText(std::string_view text) {
  // An ESC of a caller's would start a sequence on the other callers'
  // terminals (a title, the clipboard, a remapped key): it shows as "^[".
  if (text.find('\x1b') == std::string_view::npos) return Shielded(text, /*leading=*/true);
  std::string shown;
  for (const char c : text) shown += c == '\x1b' ? std::string_view("^[") : std::string_view(&c, 1);
  return Shielded(shown, /*leading=*/true);
}

ShortString ReplaceAll(std::string_view text, std::string_view search, std::string_view replacement) {
  if (text.empty()) return {};
  if (search.size() > 3 && search.front() == '@' && search.back() == '@') return ReplaceCode(text, search, replacement);
  return ReplaceText(text, search, replacement);
}

ShortString ReplaceCode(std::string_view text, std::string_view code, std::string_view value) {
  ShortString out(text);
  if (code.size() < 2) return out;
  ReplaceEvery(out, code.substr(0, code.size() - 1), value, /*shielded=*/false);
  return out;
}

namespace {
// Puts blanks around text to make it width characters (capped at 255), the
// given share of them in front; a longer text keeps its first width characters.
ShortString AlignWithin(std::string_view text, int width, bool centre) {
  const auto w = static_cast<std::size_t>(width < 0 ? 0 : width > kMaxWidth ? kMaxWidth : width);
  ShortString out(text);
  if (out.size() >= w) {
    out.Truncate(w);
    return out;
  }
  const std::size_t blanks = w - out.size();
  // Centred, the blanks go in turns with the first at the end: an odd one lands there.
  const std::size_t front = centre ? blanks / 2 : blanks;
  out.Insert(0, ShortString(front, ' ').view());
  out.Append(blanks - front, ' ');
  return out;
}
}  // namespace

ShortString AlignCentre(std::string_view text, int width) { return AlignWithin(text, width, true); }
ShortString AlignRight(std::string_view text, int width) { return AlignWithin(text, width, false); }

}  // namespace dudazir
