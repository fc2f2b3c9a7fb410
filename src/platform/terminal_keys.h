// Turns the bytes a terminal sends for keys (xterm, the Linux console, tmux,
// rxvt) into the kit's key codes: a code page 437 byte, or 256 + the BIOS
// scan code of an extended key. It knows nothing of curses; the time is
// passed in so that a lone ESC can be told from the start of a sequence.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>

#include <dudazir/key_codes.h>

namespace dudazir {

// The key of "ESC [ n ~" (Home, Ins, Del, End, PgUp, PgDn, F1-F12), of
// "ESC [ ... X" or "ESC O X" by its final letter (the cursor keys, Home,
// End, F1-F4); -1 for none. The caller's key decoder shares them.
int TildeKeyCode(int n);
int FinalLetterKeyCode(char final);

// 256 + the scan code of Alt and a letter (either case) or digit; -1 for other characters.
int AltKeyCode(char ch);

class KeyDecoder {
 public:
  // How long an ESC waits for the rest of a sequence before it is a key of its own.
  static constexpr long kEscapeWaitMs = 50;

  void Feed(std::string_view bytes, long nowMs);
  // The next key, or -1 when none is complete yet.
  int Next(long nowMs);
  bool Ready(long nowMs);
  // True while bytes wait that do not yet make a key.
  bool Pending() const { return !pending_.empty(); }

 private:
  enum class Match { kKey, kIncomplete, kDrop };
  // Decodes one key from the front of pending_; sets used to the bytes it takes.
  Match Decode(int& key, std::size_t& used) const;
  Match DecodeEscape(std::size_t at, int& key, std::size_t& used) const;
  Match DecodeUtf8(int& key, std::size_t& used) const;
  void Pump(long nowMs);

  std::string pending_;
  long pendingSince_ = 0;
  std::deque<int> keys_;
};

}  // namespace dudazir
