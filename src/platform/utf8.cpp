#include "platform/utf8.h"

#include <array>

#include "platform/cp437.h"

namespace dudazir {

namespace {

// The UTF-8 of each byte's glyph, worked out once.
struct Encoded {
  std::uint8_t size;
  char bytes[3];
};

std::array<Encoded, 256> MakeTable() {
  std::array<Encoded, 256> t{};
  for (int b = 0; b < 256; ++b) {
    Encoded& e = t[static_cast<std::size_t>(b)];
    if (b < 0x7F) {
      e.size = 1;
      e.bytes[0] = static_cast<char>(b);
      continue;
    }
    const char32_t cp = Cp437ToUnicode(static_cast<std::uint8_t>(b));
    if (cp < 0x800) {
      e.size = 2;
      e.bytes[0] = static_cast<char>(0xC0 | (cp >> 6));
      e.bytes[1] = static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      e.size = 3;
      e.bytes[0] = static_cast<char>(0xE0 | (cp >> 12));
      e.bytes[1] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      e.bytes[2] = static_cast<char>(0x80 | (cp & 0x3F));
    }
  }
  return t;
}

const std::array<Encoded, 256> kTable = MakeTable();

}  // namespace

void AppendCp437AsUtf8(std::string& out, std::string_view cp437) {
  const std::size_t start = out.size();
  out.resize(start + cp437.size() * 3);
  char* w = out.data() + start;
  for (const char c : cp437) {
    const Encoded& e = kTable[static_cast<std::uint8_t>(c)];
    w[0] = e.bytes[0];
    w[1] = e.bytes[1];
    w[2] = e.bytes[2];
    w += e.size;
  }
  out.resize(static_cast<std::size_t>(w - out.data()));
}

int Utf8ToCp437::Take(std::uint8_t b) {
  if (need_ > 0) {
    if ((b & 0xC0) == 0x80) {
      cp_ = (cp_ << 6) | (b & 0x3F);
      if (--need_ > 0) return -1;
      if (cp_ < min_ || cp_ > 0x10FFFF || (cp_ >= 0xD800 && cp_ <= 0xDFFF)) return -1;
      const int b437 = UnicodeToCp437(cp_);
      // A picture of a control byte (a smiley, a note, an arrow) typed by
      // the caller is a character, not the control key it shares a byte
      // with: the note must not be Enter.
      return b437 < 0x20 || b437 == 0x7F ? -1 : b437;
    }
    need_ = 0;  // cut short: the character is dropped, b starts afresh
  }
  if (b < 0x80) return b;
  if (b >= 0xC2 && b <= 0xDF) {
    cp_ = b & 0x1F;
    need_ = 1;
    min_ = 0x80;
  } else if (b >= 0xE0 && b <= 0xEF) {
    cp_ = b & 0x0F;
    need_ = 2;
    min_ = 0x800;
  } else if (b >= 0xF0 && b <= 0xF4) {
    cp_ = b & 0x07;
    need_ = 3;
    min_ = 0x10000;
  }
  // A continuation byte with no lead, 0xC0, 0xC1 and 0xF5-0xFF start nothing.
  return -1;
}

}  // namespace dudazir
