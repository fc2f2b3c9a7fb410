// Code page 437 and a caller's UTF-8 terminal, as pure byte work: every byte
// 0x7F-0xFF the door sends becomes the UTF-8 of its glyph (controls and
// escape sequences stay bytes), and what the caller types in UTF-8 becomes
// its code page 437 byte.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace dudazir {

// Appends text (code page 437) as UTF-8: bytes below 0x7F as themselves.
void AppendCp437AsUtf8(std::string& out, std::string_view cp437);

// Reads a caller's UTF-8 a byte at a time. A character that code page 437
// cannot show is dropped, as is one whose byte is a control (the pictures of
// the control range: typed, they are characters, not keys), and so is every malformed sequence (an overlong
// form, a surrogate, a code point past U+10FFFF, a stray continuation byte,
// 0xC0, 0xC1, 0xF5-0xFF, a sequence cut by another lead byte).
class Utf8ToCp437 {
 public:
  // The code page 437 byte completed by b, or -1 (none yet, or dropped).
  int Take(std::uint8_t b);
  // True while the start of a character waits for the rest of it.
  bool Pending() const { return need_ > 0; }
  // Gives up on a character cut short (its rest never came).
  void Drop() { need_ = 0; }

 private:
  char32_t cp_ = 0;
  int need_ = 0;      // continuation bytes still to come
  char32_t min_ = 0;  // the smallest code point of this length (no overlong forms)
};

}  // namespace dudazir
