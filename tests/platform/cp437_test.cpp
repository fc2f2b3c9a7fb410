/*
 * Pins the mapping between code page 437 bytes and Unicode in both directions, and the UTF-8 text
 * built from it. A table checks known glyphs, while loops over the whole byte range check what
 * must hold for the page: no control characters, one blank shared by two bytes, one column for
 * each glyph.
 */
#include "platform/cp437.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cwchar>
#include <set>
#include <string>

namespace dudazir {

namespace {

TEST(Cp437Test, KnownGlyphs) {
  struct {
    std::uint8_t ch;
    char32_t cp;
  } const cases[] = {{0x00, U' '},      {0x01, U'\u263A'}, {0x07, U'\u2022'}, {0x0D, U'\u266A'}, {0x1B, U'\u2190'},
                     {0x1F, U'\u25BC'}, {'A', U'A'},       {0x7F, U'\u2302'}, {0x80, U'\u00C7'}, {0xB3, U'\u2502'},
                     {0xC4, U'\u2500'}, {0xDB, U'\u2588'}, {0xE1, U'\u00DF'}, {0xFE, U'\u25A0'}, {0xFF, U'\u00A0'}};
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.ch));
    EXPECT_EQ(Cp437ToUnicode(c.ch), c.cp);
  }
}

TEST(Cp437Test, NoByteShowsAsAControlCharacterAndGlyphsAreDistinct) {
  std::set<char32_t> seen;
  for (int b = 0; b < 256; ++b) {
    SCOPED_TRACE(b);
    const char32_t cp = Cp437ToUnicode(static_cast<std::uint8_t>(b));
    EXPECT_FALSE(cp < 0x20 || (cp >= 0x7F && cp < 0xA0)) << "a control character reaches the terminal";
    seen.insert(cp);
    // Every byte but the blank 0 comes back from its glyph.
    if (b != 0) {
      EXPECT_EQ(UnicodeToCp437(cp), b);
    }
  }
  EXPECT_EQ(seen.size(), 256u - 1);  // 0 and 32 share the blank
}

TEST(Cp437Test, CodePointsWithoutAByte) {
  EXPECT_EQ(UnicodeToCp437(U'\u20AC'), -1);
  EXPECT_EQ(UnicodeToCp437(U'\U0001F600'), -1);
  // Byte 9 shows as a picture, so no byte yields a tab, yet the tab's code point still gives 9
  // rather than -1.
  EXPECT_EQ(UnicodeToCp437(U'\t'), 9);
}

}  // namespace

namespace {

TEST(Cp437Test, EveryGlyphTakesOneColumn) {
  // A glyph of two columns (or none) would shift the rest of its row on the sysop's terminal.
  const char* old = std::setlocale(LC_CTYPE, nullptr);
  // Copied, because a later setlocale may overwrite the string behind the pointer.
  const std::string saved = old ? old : "C";
  if (!std::setlocale(LC_CTYPE, "C.UTF-8")) GTEST_SKIP() << "no UTF-8 locale here";
  for (int b = 0; b < 256; ++b) {
    SCOPED_TRACE(b);
    // wcwidth goes by LC_CTYPE, hence the UTF-8 locale set first.
    EXPECT_EQ(::wcwidth(static_cast<wchar_t>(Cp437ToUnicode(static_cast<std::uint8_t>(b)))), 1);
  }
  std::setlocale(LC_CTYPE, saved.c_str());
}

}  // namespace

TEST(Cp437Test, TextIsTheUtf8OfItsGlyphs) {
  // The literal is split because \xB3b would be read as one longer hex escape.
  EXPECT_EQ(Cp437ToUtf8("a\xB3"
                        "b"),
            "a\xE2\x94\x82"
            "b");
  EXPECT_EQ(Cp437ToUtf8("\x1b[2J"), "\xE2\x86\x90[2J") << "no control byte reaches the terminal";
  EXPECT_EQ(Cp437ToUtf8("J\x94rg"), "J\xC3\xB6rg");
}

}  // namespace dudazir
