/*
 * Converts case, searches and replaces text, parses numbers, unscrambles stored texts and
 * completes directory names. Case work runs through 256-entry tables indexed by byte; the same
 * upper and lower tables drive the search that ignores case, on which replacement is built.
 * Functions that return text work on a ShortString copy and leave their input alone.
 */
#include "util/string_helpers.h"

#include <cstring>

#include "util/random.h"

namespace dudazir {

namespace {

// Builds a table from the case each letter (A-Z) takes.
constexpr CaseTable MakeTable(const char* lowerLetters, bool othersUpper, bool keepCase, bool toUpper) {
  CaseTable t{};
  // Every byte starts as itself, so digits, punctuation and bytes from 0x80 up pass through
  // unchanged.
  for (int i = 0; i < 256; ++i) t[i] = static_cast<std::uint8_t>(i);
  for (int l = 0; l < 26; ++l) {
    const char upper = static_cast<char>('A' + l);
    bool lower;
    // With keepCase all letters take the one case toUpper names, and the letter list and
    // othersUpper are ignored.
    if (keepCase) {
      lower = !toUpper;
    } else {
      bool listed = false;
      for (const char* p = lowerLetters; *p; ++p) listed |= (*p == upper);
      // The list changes meaning with othersUpper: listed letters are the lower ones when it is
      // set, the upper ones when it is not.
      lower = othersUpper ? listed : !listed;
    }
    const std::uint8_t to = static_cast<std::uint8_t>(lower ? 'a' + l : 'A' + l);
    // Both cases of a letter map to the same result, so the case of the input never matters.
    t['A' + l] = to;
    t['a' + l] = to;
  }
  return t;
}

}  // namespace

const CaseTable kUpperTable = MakeTable("", false, true, true);
const CaseTable kLowerTable = MakeTable("", false, true, false);
// Style E: A, E, I, J, O, U lower; every other letter upper.
const CaseTable kStyleETable = MakeTable("AEIJOU", true, false, false);
// Style S: a, e, i, o, u upper; every other letter, J included, lower.
const CaseTable kStyleSTable = MakeTable("AEIOU", false, false, false);
// Style F: A D G H K L O P S T W X lower; the rest upper.
const CaseTable kStyleFTable = MakeTable("ADGHKLOPSTWX", true, false, false);

ShortString Translate(std::string_view text, const CaseTable& table) {
  ShortString out(text);
  // The index goes through uint8_t because a plain char may be signed, and a byte from 0x80 up
  // would then index below the table.
  for (std::size_t i = 0; i < out.size(); ++i) out[i] = static_cast<char>(table[static_cast<std::uint8_t>(out[i])]);
  return out;
}

ShortString UpperCase(std::string_view text) { return Translate(text, kUpperTable); }
ShortString LowerCase(std::string_view text) { return Translate(text, kLowerTable); }
ShortString VowelLowerStyle(std::string_view text) { return Translate(text, kStyleETable); }
ShortString VowelUpperStyle(std::string_view text) { return Translate(text, kStyleSTable); }
ShortString FixedMixStyle(std::string_view text) { return Translate(text, kStyleFTable); }

namespace {
bool IsAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
char UpperAscii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }
}  // namespace

ShortString NameCase(std::string_view text) {
  ShortString out = LowerCase(text);
  if (out.empty()) return out;
  out[0] = UpperAscii(out[0]);
  // A letter after any non-letter is raised, so "o'neil" becomes "O'Neil". Digits count as
  // non-letters too: "2nd" becomes "2Nd".
  bool afterNonLetter = false;
  for (std::size_t i = 0; i < out.size(); ++i) {
    if (afterNonLetter) {
      out[i] = UpperAscii(out[i]);
      afterNonLetter = false;
    }
    if (!IsAsciiLetter(out[i])) afterNonLetter = true;
  }
  return out;
}

std::size_t FindFirstByteOf(std::string_view text, std::string_view set) {
  // A set of more than four bytes gives npos, just like no match, so callers must keep to four.
  if (text.empty() || set.empty() || set.size() > 4) return std::string_view::npos;
  // The C library's search for one byte is as fast as the machine allows;
  // each one after the first looks only before what was found.
  std::size_t end = text.size();
  // For "ab;c," and the set ",;" the comma is found at 4, then the semicolon is sought in the
  // first four bytes only and found at 2.
  for (const char c : set)
    if (const void* at = std::memchr(text.data(), c, end))
      end = static_cast<std::size_t>(static_cast<const char*>(at) - text.data());
  return end == text.size() ? std::string_view::npos : end;
}

std::size_t FindNoCase(std::string_view text, std::string_view needle, std::size_t from) {
  // This check also keeps the subtraction for the last start position from wrapping below zero.
  if (needle.empty() || needle.size() > text.size()) return std::string_view::npos;
  const std::uint8_t first = kUpperTable[static_cast<std::uint8_t>(needle[0])];
  // For a first byte that is not a letter both forms are equal, and the second memchr below is
  // skipped.
  const std::uint8_t firstLower = kLowerTable[first];
  const std::size_t last = text.size() - needle.size();
  for (std::size_t i = from; i <= last; ++i) {
    const std::uint8_t c = static_cast<std::uint8_t>(text[i]);
    if (c != first && c != firstLower) {
      // Skip ahead to the next byte that may start a match.
      const void* a = std::memchr(text.data() + i, first, last - i + 1);
      const void* b = first == firstLower ? nullptr : std::memchr(text.data() + i, firstLower, last - i + 1);
      if (!a && !b) return std::string_view::npos;
      const char* next = !a   ? static_cast<const char*>(b)
                         : !b ? static_cast<const char*>(a)
                              : std::min(static_cast<const char*>(a), static_cast<const char*>(b));
      // The candidate is compared in this same pass, from its second byte on, since its first is
      // known to match.
      i = static_cast<std::size_t>(next - text.data());
    }
    std::size_t k = 1;
    while (k < needle.size() &&
           kUpperTable[static_cast<std::uint8_t>(text[i + k])] == kUpperTable[static_cast<std::uint8_t>(needle[k])])
      ++k;
    if (k == needle.size()) return i;
  }
  return std::string_view::npos;
}

ShortString ReplaceText(std::string_view text, std::string_view search, std::string_view replacement) {
  ShortString out(text);
  if (search.empty()) return out;
  // A shorter replacement restarts from the front, so matches formed by the shortening are
  // replaced too: "aaaa" with "aa" to "a" ends as "a". Otherwise the search goes on behind the
  // inserted text, or replacing "a" with "aa" would never end.
  const bool restart = replacement.size() < search.size();
  std::size_t from = 0;
  for (;;) {
    const std::size_t at = FindNoCase(out.view(), search, from);
    if (at == std::string_view::npos) return out;
    out.Erase(at, search.size());
    out.Insert(at, replacement);
    from = restart ? 0 : at + replacement.size();
  }
}

// Accepts leading spaces, one sign and "$" for hexadecimal; anything else, trailing spaces
// included, fails and leaves value untouched.
bool TryStrToNum(std::string_view text, std::int32_t& value) {
  std::size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  const bool hex = i < text.size() && text[i] == '$';
  if (hex) ++i;
  // Rejects texts without digits, such as "", "-" and "$".
  if (i >= text.size()) return false;
  std::int64_t magnitude = 0;
  // The negative range reaches one further, so that "-2147483648" is accepted.
  const std::int64_t limit = negative ? 2147483648LL : 2147483647LL;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    int digit;
    if (c >= '0' && c <= '9')
      digit = c - '0';
    else if (hex && c >= 'A' && c <= 'F')
      digit = c - 'A' + 10;
    else if (hex && c >= 'a' && c <= 'f')
      digit = c - 'a' + 10;
    else
      return false;
    // The limit is checked after each digit, so the 64-bit magnitude cannot overflow however long
    // the text is.
    magnitude = magnitude * (hex ? 16 : 10) + digit;
    // Hexadecimal texts may spell the 32-bit pattern of a negative number.
    if (magnitude > (hex ? 0xFFFFFFFFLL : limit)) return false;
  }
  // "$FFFFFFFF" is 4294967295, less 4294967296 gives -1. A minus sign applies after this step, so
  // "-$FFFFFFFF" gives 1.
  if (hex && magnitude > 0x7FFFFFFFLL) magnitude -= 0x100000000LL;
  value = static_cast<std::int32_t>(negative ? -magnitude : magnitude);
  return true;
}

std::int32_t StrToNum(std::string_view text) {
  std::int32_t value = 0;
  // A text that spells kInvalidNumber itself looks like a failure here; TryStrToNum tells the two
  // apart.
  return TryStrToNum(text, value) ? value : kInvalidNumber;
}

ShortString Unscramble(std::string_view text) {
  // A generator of its own keeps the shared sequence undisturbed and gives the same key bytes on
  // every call. Changing the constants in KitRandom would make existing scrambled texts
  // unreadable.
  KitRandom gen(kScrambleSeed);
  ShortString out(text);
  for (std::size_t i = 0; i < out.size(); ++i) {
    const std::uint8_t r = static_cast<std::uint8_t>(gen.Next(128));
    // The key byte lies in 0x80-0xFF, so the top bit of each character always flips. XOR undoes
    // itself: a second call restores the text.
    out[i] = static_cast<char>(static_cast<std::uint8_t>(out[i]) ^ (r | 0x80));
  }
  return out;
}

char PathSeparatorOf(std::string_view path) {
  const bool drive =
      path.size() >= 2 && path[1] == ':' && ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'));
  // A drive letter decides even when the path uses slashes: "C:/games" gets a backslash. A path
  // with neither sign, or an empty one, gets "/".
  return drive || path.find('\\') != std::string_view::npos ? '\\' : '/';
}

ShortString EndWithSeparator(std::string_view directory) {
  ShortString out(directory);
  // An empty directory stays empty, since a lone separator would name the root.
  if (!out.empty() && out.back() != '/' && out.back() != '\\') out.Append(PathSeparatorOf(directory));
  return out;
}

ShortString AddBackslash(std::string_view directory) {
  ShortString out(directory);
  // Unlike EndWithSeparator, this turns an empty text into "\" and does not count a final "/" as a
  // separator.
  if (out.empty() || out.back() != '\\') out.Append('\\');
  return out;
}

}  // namespace dudazir
