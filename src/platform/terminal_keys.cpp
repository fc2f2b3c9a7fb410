#include "platform/terminal_keys.h"

#include <cctype>

#include "platform/cp437.h"

namespace dudazir {

namespace {

constexpr char kEsc = '\x1b';

// Function key n (1-12) with a modifier: 0 none, 1 shift, 2 ctrl, 3 alt.
int FunctionKey(int n, int mod) {
  if (n == 11) return mod == 0 ? KeyCode::kF11 : -1;
  if (n == 12) return mod == 0 ? KeyCode::kF12 : -1;
  if (n < 1 || n > 10) return -1;
  static constexpr int kBase[4] = {KeyCode::kF1, KeyCode::kShiftF1, KeyCode::kCtrlF1, KeyCode::kAltF1};
  return kBase[mod] + n - 1;
}

// The xterm modifier parameter (1 + shift 1 + alt 2 + ctrl 4) as one of the
// four the BIOS tells apart; alt wins, as on the PC keyboard.
int Modifier(int param) {
  if (param < 2) return 0;
  const int bits = param - 1;
  if (bits & 2) return 3;
  if (bits & 4) return 2;
  if (bits & 1) return 1;
  return 0;
}

// Keys of "CSI n ~".
int TildeKey(int n, int mod) {
  switch (n) {
    case 1:
    case 7:
      return KeyCode::kHome;
    case 2:
      return KeyCode::kIns;
    case 3:
      return KeyCode::kDel;
    case 4:
    case 8:
      return KeyCode::kEnd;
    case 5:
      return KeyCode::kPgUp;
    case 6:
      return KeyCode::kPgDn;
    case 11:
    case 12:
    case 13:
    case 14:
    case 15:
      return FunctionKey(n - 10, mod);
    case 17:
    case 18:
    case 19:
    case 20:
    case 21:
      return FunctionKey(n - 11, mod);
    case 23:
    case 24:
      return FunctionKey(n - 12, mod);
    default:
      return -1;
  }
}

// Keys named by a final letter (CSI or SS3).
int LetterKey(char final, int mod) {
  switch (final) {
    case 'A':
      return KeyCode::kUp;
    case 'B':
      return KeyCode::kDown;
    case 'C':
      return KeyCode::kRight;
    case 'D':
      return KeyCode::kLeft;
    case 'H':
      return KeyCode::kHome;
    case 'F':
      return KeyCode::kEnd;
    case 'P':
      return FunctionKey(1, mod);
    case 'Q':
      return FunctionKey(2, mod);
    case 'R':
      return FunctionKey(3, mod);
    case 'S':
      return FunctionKey(4, mod);
    case 'Z':
      return KeyCode::kShiftTab;
    default:
      return -1;
  }
}

}  // namespace

int TildeKeyCode(int n) { return TildeKey(n, 0); }
int FinalLetterKeyCode(char final) { return LetterKey(final, 0); }

int AltKeyCode(char ch) {
  if ((ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z')) return KeyCode::Alt(ch);
  // Alt and the digits 1-9, 0, "-" and "=": scan codes 0x78-0x83.
  if (ch >= '1' && ch <= '9') return KeyCode::kExtended + 0x78 + (ch - '1');
  if (ch == '0') return KeyCode::kExtended + 0x81;
  if (ch == '-') return KeyCode::kExtended + 0x82;
  if (ch == '=') return KeyCode::kExtended + 0x83;
  return -1;
}

void KeyDecoder::Feed(std::string_view bytes, long nowMs) {
  if (bytes.empty()) return;
  if (pending_.empty()) pendingSince_ = nowMs;
  pending_.append(bytes);
  Pump(nowMs);
}

bool KeyDecoder::Ready(long nowMs) {
  Pump(nowMs);
  return !keys_.empty();
}

int KeyDecoder::Next(long nowMs) {
  Pump(nowMs);
  if (keys_.empty()) return -1;
  const int k = keys_.front();
  keys_.pop_front();
  return k;
}

void KeyDecoder::Pump(long nowMs) {
  while (!pending_.empty()) {
    int key = -1;
    std::size_t used = 0;
    const Match m = Decode(key, used);
    if (m == Match::kIncomplete) {
      if (nowMs - pendingSince_ < kEscapeWaitMs) return;
      // The rest never came: the first byte is a key of its own (a lone ESC),
      // or a broken character that is dropped.
      if (pending_[0] == kEsc) keys_.push_back(27);
      pending_.erase(0, 1);
      continue;
    }
    if (m == Match::kKey && key >= 0) keys_.push_back(key);
    pending_.erase(0, used);
    pendingSince_ = nowMs;
  }
}

KeyDecoder::Match KeyDecoder::Decode(int& key, std::size_t& used) const {
  const auto b = static_cast<unsigned char>(pending_[0]);
  if (b == kEsc) return DecodeEscape(0, key, used);
  used = 1;
  if (b == 0x7F) {  // the Backspace key of most terminals
    key = 8;
    return Match::kKey;
  }
  if (b < 0x80) {
    key = b;
    return Match::kKey;
  }
  return DecodeUtf8(key, used);
}

KeyDecoder::Match KeyDecoder::DecodeUtf8(int& key, std::size_t& used) const {
  const auto b = static_cast<unsigned char>(pending_[0]);
  std::size_t len;
  char32_t cp;
  if ((b & 0xE0) == 0xC0)
    len = 2, cp = b & 0x1F;
  else if ((b & 0xF0) == 0xE0)
    len = 3, cp = b & 0x0F;
  else if ((b & 0xF8) == 0xF0)
    len = 4, cp = b & 0x07;
  else {
    used = 1;  // not the start of a character
    return Match::kDrop;
  }
  for (std::size_t i = 1; i < len; ++i) {
    if (i >= pending_.size()) return Match::kIncomplete;
    const auto c = static_cast<unsigned char>(pending_[i]);
    if ((c & 0xC0) != 0x80) {
      used = i;
      return Match::kDrop;
    }
    cp = (cp << 6) | (c & 0x3F);
  }
  used = len;
  const int ch = UnicodeToCp437(cp);
  if (ch < 0) return Match::kDrop;  // no code page 437 character shows it
  key = ch;
  return Match::kKey;
}

KeyDecoder::Match KeyDecoder::DecodeEscape(std::size_t at, int& key, std::size_t& used) const {
  const std::string_view s(pending_);
  if (at + 1 >= s.size()) return Match::kIncomplete;
  const char second = s[at + 1];
  if (second == '[' || second == 'O') {
    std::size_t i = at + 2;
    // The Linux console's F1-F5: ESC [ [ A-E.
    if (second == '[' && i < s.size() && s[i] == '[') {
      if (i + 1 >= s.size()) return Match::kIncomplete;
      used = i + 2 - at;
      const char f = s[i + 1];
      if (f >= 'A' && f <= 'E') {
        key = FunctionKey(f - 'A' + 1, 0);
        return Match::kKey;
      }
      return Match::kDrop;
    }
    int params[4] = {0, 0, 0, 0};
    int count = 0;
    bool any = false;
    for (; i < s.size(); ++i) {
      const char c = s[i];
      if (c >= '0' && c <= '9') {
        if (count < 4) params[count] = std::min(params[count] * 10 + (c - '0'), 9999);
        any = true;
      } else if (c == ';' || c == ':') {
        ++count;
      } else if (c >= 0x20 && c <= 0x3F) {
        // intermediate and private bytes: part of a sequence we do not know
      } else {
        break;
      }
    }
    if (i >= s.size()) return Match::kIncomplete;
    used = i + 1 - at;
    const char final = s[i];
    if (static_cast<unsigned char>(final) < 0x40 || static_cast<unsigned char>(final) > 0x7E) {
      used = i - at;  // a broken sequence: drop it, keep the byte that broke it
      return Match::kDrop;
    }
    const int mod = Modifier(count >= 1 ? params[1] : 0);
    key = final == '~' ? (any ? TildeKey(params[0], mod) : -1) : LetterKey(final, mod);
    return key >= 0 ? Match::kKey : Match::kDrop;
  }
  if (second == kEsc) {
    // ESC before a whole sequence is Alt with that key (rxvt, some tmux setups).
    if (at + 2 < s.size() && (s[at + 2] == '[' || s[at + 2] == 'O')) {
      int inner = -1;
      std::size_t innerUsed = 0;
      const Match m = DecodeEscape(at + 1, inner, innerUsed);
      if (m == Match::kIncomplete) return m;
      used = innerUsed + 1;
      if (m == Match::kDrop) return m;
      key = inner >= KeyCode::kF1 && inner < KeyCode::kF1 + 10 ? inner - KeyCode::kF1 + KeyCode::kAltF1 : inner;
      return Match::kKey;
    }
    if (at + 2 >= s.size()) return Match::kIncomplete;
    key = 27;  // ESC pressed twice: the first is a key of its own
    used = 1;
    return Match::kKey;
  }
  // Alt and a character.
  const int alt = AltKeyCode(second);
  if (alt >= 0) {
    key = alt;
    used = 2;
    return Match::kKey;
  }
  key = 27;  // ESC and then an ordinary key
  used = 1;
  return Match::kKey;
}

}  // namespace dudazir
