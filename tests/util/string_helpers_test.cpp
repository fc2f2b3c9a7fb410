/*
 * Pins down the text helpers: letter-case tables and the conversions built on them, search and
 * replace without regard to case, number reading, scrambling, and the search for the first byte of
 * a set. Fixed tables cover the edge cases, such as empty input and results cut at 255 bytes. The
 * byte search is instead compared with the standard library's answer on generated texts. The tests
 * keep no state between them.
 */
#include "util/string_helpers.h"

#include <gtest/gtest.h>

#include <string>

namespace dudazir {

namespace {

const std::string kUpperAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
const std::string kLowerAlphabet = "abcdefghijklmnopqrstuvwxyz";

// Pairs a table with the function expected to follow it, so that one row tests both: letters
// through the function, other bytes directly in the table.
struct TableCase {
  const char* name;
  const CaseTable* table;
  ShortString (*convert)(std::string_view);
  const char* letters;  // what A-Z and a-z both become
};

TEST(CaseTablesTest, LettersFollowTheirRuleAndNothingElseChanges) {
  const TableCase cases[] = {
      {"upper", &kUpperTable, UpperCase, "ABCDEFGHIJKLMNOPQRSTUVWXYZ"},
      {"lower", &kLowerTable, LowerCase, "abcdefghijklmnopqrstuvwxyz"},
      {"style E", &kStyleETable, VowelLowerStyle, "aBCDeFGHijKLMNoPQRSTuVWXYZ"},
      {"style S", &kStyleSTable, VowelUpperStyle, "AbcdEfghIjklmnOpqrstUvwxyz"},
      {"style F", &kStyleFTable, FixedMixStyle, "aBCdEFghIJklMNopQRstUVwxYZ"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.convert(kUpperAlphabet), c.letters);
    EXPECT_EQ(c.convert(kLowerAlphabet), c.letters);
    // The counter is an int because an 8-bit one would wrap from 255 to 0 and the loop would not
    // end.
    for (int b = 0; b < 256; ++b) {
      const bool letter = (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z');
      if (!letter) {
        EXPECT_EQ((*c.table)[b], b) << "byte " << b;
      }
    }
    EXPECT_EQ(c.convert(""), "");
    const ShortString longText(std::string(255, 'q'));
    EXPECT_EQ(c.convert(longText).size(), 255u);
  }
}

struct ConvertCase {
  ShortString (*convert)(std::string_view);
  const char* text;
  const char* want;
};

TEST(CaseTablesTest, ExamplesOfEachConversion) {
  // The literals are split after \x8E because a hexadecimal escape takes in all hex digits that
  // follow, and "b" is one. NameCase raises a letter that follows a non-letter, which is why "2nd"
  // becomes "2Nd" and the letter after byte 0x8E is raised too.
  const ConvertCase cases[] = {
      {UpperCase,
       "\x8E"
       "bC",
       "\x8E"
       "BC"},
      {LowerCase,
       "\x8E"
       "bC\x99",
       "\x8E"
       "bc\x99"},
      {VowelLowerStyle, "Jumping Jack", "juMPiNG jaCK"},
      {VowelUpperStyle, "Jumping Jack", "jUmpIng jAck"},
      {FixedMixStyle, "abcdef", "aBCdEF"},
      {NameCase, "jOHN o'neil-SMITH", "John O'Neil-Smith"},
      {NameCase, "2nd", "2Nd"},
      {NameCase, "", ""},
      {NameCase, "a", "A"},
      {NameCase,
       "\x8E"
       "ab",
       "\x8E"
       "Ab"},
      {NameCase, "  two  blanks", "  Two  Blanks"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(c.convert(c.text), c.want);
  }
}

struct ReplaceCase {
  const char* name;
  std::string text, search, replacement, want;
};

TEST(ReplaceTextTest, ReplacesEveryOccurrenceIgnoringCase) {
  // Text joined by a deletion is searched again: taking "/T=" out of "/T/T==" at position 2 leaves
  // "/T=", which goes as well. Inserted text is not searched again, or "a" to "aa" would not end;
  // "aaa" gives six letters. In the growing case 200 letters would become 400, so the result stops
  // at 255.
  const ReplaceCase cases[] = {
      {"switch removed", "/b19200", "/B", "", "19200"},
      {"occurrence formed by a deletion", "/T/T==", "/T=", "", ""},
      {"formed twice over", "aabb", "ab", "", ""},
      {"empty search leaves the text", "abc", "", "x", "abc"},
      {"empty text", "", "a", "b", ""},
      {"no occurrence", "abc", "d", "e", "abc"},
      {"replacement unchanged", "Hello hello", "HELLO", "Hi", "Hi Hi"},
      {"longer replacement", "aXa", "x", "yy", "ayya"},
      {"replacement holding the search text ends", "aaa", "a", "aa", "aaaaaa"},
      {"same length holding it, other case", "abab", "AB", "ab", "abab"},
      {"replacement holding it in other case", "x", "X", "xX", "xX"},
      {"grows to the cut", std::string(200, 'a'), "a", "bb", std::string(255, 'b')},
      {"only 1 char left", "ab", "b", "", "a"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ReplaceText(c.text, c.search, c.replacement), c.want);
  }
}

// Positions count from 0 in the whole text, not from the starting point: searching from 2 still
// answers 4. An empty search text is not found, unlike with std::string::find.
TEST(FindNoCaseTest, FindsFromAPositionIgnoringCase) {
  EXPECT_EQ(FindNoCase("abcABC", "bc", 0), 1u);
  EXPECT_EQ(FindNoCase("abcABC", "BC", 2), 4u);
  EXPECT_EQ(FindNoCase("abcABC", "bc", 5), std::string_view::npos);
  EXPECT_EQ(FindNoCase("abc", "", 0), std::string_view::npos);
  EXPECT_EQ(FindNoCase("ab", "abc", 0), std::string_view::npos);
  EXPECT_EQ(FindNoCase("x@y@Z", "@z", 0), 3u);
  // Bytes above ASCII must match exactly; 0x8E does not pass for 0x84.
  EXPECT_EQ(FindNoCase("\x8E\x84", "\x84", 0), 1u);
}

struct NumberCase {
  const char* text;
  bool valid;
  std::int32_t value;
};

TEST(StrToNumTest, ReadsDecimalAndHexadecimalNumbers) {
  // Leading blanks, one sign and then "$" for hexadecimal are accepted in that order, so " -$10"
  // is -16. A tab in front, a blank behind or a missing digit makes the whole text invalid.
  // Decimal numbers must fit the signed 32-bit range, while hexadecimal ones may use all 32 bits.
  const NumberCase cases[] = {
      {"  42", true, 42},
      {"$1F", true, 31},
      {"$1f", true, 31},
      {"-7", true, -7},
      {"+7", true, 7},
      {" -$10", true, -16},
      {"0", true, 0},
      {"2147483647", true, 2147483647},
      {"-2147483648", true, -2147483647 - 1},
      {"$7FFFFFFF", true, 2147483647},
      {"$FFFFFFFF", true, -1},  // hexadecimal spells the 32-bit pattern
      {"42 ", false, 0},
      {"", false, 0},
      {"   ", false, 0},
      {"-", false, 0},
      {"$", false, 0},
      {"-$", false, 0},
      {"2147483648", false, 0},
      {"-2147483649", false, 0},
      {"$100000000", false, 0},
      {"1x", false, 0},
      {"4 2", false, 0},
      {"\t5", false, 0},
      {"$G", false, 0},
      {"--1", false, 0},
      {"99999999999999999999999", false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    std::int32_t value = 12345;
    EXPECT_EQ(TryStrToNum(c.text, value), c.valid);
    // What a failed call leaves in value is not checked, so callers should not rely on it.
    if (c.valid) {
      EXPECT_EQ(value, c.value);
    }
    EXPECT_EQ(StrToNum(c.text), c.valid ? c.value : kInvalidNumber);
  }
}

TEST(UnscrambleTest, TwiceGivesBackTheText) {
  // Starting at 1 gives 255 bytes, exactly what a ShortString holds; the text of zero bytes below
  // covers the value left out.
  std::string every;
  for (int b = 1; b < 256; ++b) every += static_cast<char>(b);
  for (const std::string& text : {std::string("Runtime help"), std::string(), every, std::string(255, '\0')}) {
    SCOPED_TRACE(text.size());
    const ShortString once = Unscramble(text);
    ASSERT_EQ(once.size(), text.size());
    for (std::size_t i = 0; i < text.size(); ++i)
      EXPECT_EQ((static_cast<std::uint8_t>(once[i]) ^ static_cast<std::uint8_t>(text[i])) & 0x80, 0x80)
          << "every scrambled byte has its top bit flipped";
    EXPECT_EQ(Unscramble(once.view()), text);
    EXPECT_EQ(Unscramble(text), once) << "the same at every call";
  }
}

TEST(UnscrambleTest, KeyChangesAlongTheText) {
  // Under XOR a zero byte comes out as the key byte itself, so this text lays the key open for
  // comparison.
  const ShortString key = Unscramble(std::string(32, '\0'));
  int distinct = 0;
  for (std::size_t i = 1; i < key.size(); ++i) distinct += key[i] != key[0];
  EXPECT_GT(distinct, 0) << "not one byte XORed everywhere";
}

TEST(AddBackslashTest, AppendsOneWhenMissing) {
  EXPECT_EQ(AddBackslash("D:\\RA"), "D:\\RA\\");
  EXPECT_EQ(AddBackslash("D:\\RA\\"), "D:\\RA\\");
  EXPECT_EQ(AddBackslash(""), "\\");
  // A forward slash does not count as the separator here.
  EXPECT_EQ(AddBackslash("dir/"), "dir/\\");
  EXPECT_EQ(AddBackslash(std::string(254, 'd')).size(), 255u);
}

// The first byte of a set, wherever it stands against the sixteen-byte
// blocks the search takes, in texts of every length up to a few blocks.
TEST(StringHelpersTest, FindFirstByteOfMatchesAByteByByteSearch) {
  const std::string_view sets[] = {"@", "\r\x1a", "\v@\x01", "\r\x1a\n\xff"};
  // A fixed start value repeats the same texts on each run, so a failure can be reproduced. The
  // unsigned arithmetic may wrap without harm.
  unsigned seed = 3;
  for (std::size_t len = 0; len <= 70; ++len) {
    for (int round = 0; round < 20; ++round) {
      std::string text(len, 'a');
      // Filler is a to z, which none of the sets contains, so a match can come only from a planted
      // byte.
      for (char& c : text) c = static_cast<char>('a' + (seed = seed * 1103515245u + 12345u) % 26);
      for (const std::string_view set : sets) {
        std::string t = text;
        // Up to two bytes of the set planted anywhere, or none.
        for (int k = 0; k < 2 && len > 0; ++k)
          if ((seed = seed * 1103515245u + 12345u) % 3 != 0) t[(seed >> 8) % len] = set[(seed >> 4) % set.size()];
        SCOPED_TRACE(std::to_string(len) + " bytes, set of " + std::to_string(set.size()));
        EXPECT_EQ(FindFirstByteOf(t, set), t.find_first_of(set));
      }
    }
  }
  EXPECT_EQ(FindFirstByteOf("abc", ""), std::string_view::npos);
  // The view needs its explicit length of 1, since "\0" read as a C string would be empty. Forty
  // letters put the zero byte at index 40, inside the third block of sixteen.
  EXPECT_EQ(FindFirstByteOf(std::string(40, 'x') + std::string(1, '\0'), std::string_view("\0", 1)), 40u);
}

}  // namespace

}  // namespace dudazir
